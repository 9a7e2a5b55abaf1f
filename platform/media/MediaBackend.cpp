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
        // Kept to the end: the sound system's own threads under what it made, too.
        QString error;
        bool retry = false;
        state.backend = qobject_cast<MediaBackend*>(
            LoadProgramModule(ModuleName, KivMediaBackend_iid,
                              QStringLiteral("no sound, camera or voice"), &error, &retry));
        // Short of descriptors for the moment: the next sound, camera or voice chat tries
        // again, rather than going without for the rest of the run.
        state.tried = state.backend || !retry;
    }
    return state.backend;
}

bool MediaBackendLoaded()
{
    return State().backend != nullptr;
}
