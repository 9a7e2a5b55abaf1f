#include "platform/media/MediaBackend.h"

#include "platform/net/ProgramModule.h"

namespace {

const QString ModuleName = QStringLiteral("libkivmediaqt.so");

struct Loaded
{
    bool tried = false;
    MediaBackend* backend = nullptr;
};

Loaded& State()
{
    static Loaded state;
    return state;
}

} // namespace

QString MediaBackendFile()
{
    return ProgramModuleFile(ModuleName);
}

MediaBackend* LoadMediaBackend()
{
    Loaded& state = State();
    if (!state.tried) {
        state.tried = true;
        // Kept to the end: the sound system's own threads under what it made, too.
        QString error;
        state.backend = qobject_cast<MediaBackend*>(LoadProgramModule(
            ModuleName, KivMediaBackend_iid, QStringLiteral("no sound, camera or voice"), &error));
    }
    return state.backend;
}

bool MediaBackendLoaded()
{
    return State().backend != nullptr;
}
