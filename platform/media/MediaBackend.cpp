#include "platform/media/MediaBackend.h"

#include <QFileInfo>
#include <QPluginLoader>
#include <QTextStream>

#include <dlfcn.h>

namespace {

const QString ModuleFolder = QStringLiteral("plugins");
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
    // Beside this library, which sits in the program folder, whichever program loaded it.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&MediaBackendFile), &info) == 0 || !info.dli_fname)
        return {};
    const QString library = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return library + u'/' + ModuleFolder + u'/' + ModuleName;
}

MediaBackend* LoadMediaBackend()
{
    Loaded& state = State();
    if (state.tried)
        return state.backend;
    state.tried = true;
    const QString file = MediaBackendFile();
    // Never unloaded, not even at exit: the objects it made, and the sound system's own
    // threads under them, may live until the program's last static destructor.
    QPluginLoader loader(file);
    loader.setLoadHints(QLibrary::PreventUnloadHint);
    QObject* instance = loader.instance();
    state.backend = qobject_cast<MediaBackend*>(instance);
    if (!state.backend)
        QTextStream(stderr) << "KIV Messenger: no sound, camera or voice: cannot load \"" << file
                            << "\": " << loader.errorString() << '\n';
    return state.backend;
}

bool MediaBackendLoaded()
{
    return State().backend != nullptr;
}
