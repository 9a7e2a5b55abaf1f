/*
 * Locates modules in a plugins folder beside the shared library holding this code and loads them
 * with QPluginLoader. On failure it writes the reason to stderr and to the optional log set
 * through SetProgramModuleLog, which a function-local static keeps.
 */
#include "platform/net/ProgramModule.h"

#include "platform/net/OpenFiles.h"

#include <QFileInfo>
#include <QPluginLoader>
#include <QTextStream>

#include <dlfcn.h>

namespace {

std::function<void(const QString&)>& ModuleLog()
{
    static std::function<void(const QString&)> log;
    return log;
}

} // namespace

void SetProgramModuleLog(std::function<void(const QString&)> log)
{
    ModuleLog() = std::move(log);
}

QString ProgramModuleFile(const QString& fileName)
{
    // Beside this library, which sits in the program folder, whichever program loaded it.
    Dl_info info{};
    // dladdr on this function's own address names the shared object containing it, whichever
    // program loaded it; no answer gives an empty path.
    if (dladdr(reinterpret_cast<void*>(&ProgramModuleFile), &info) == 0 || !info.dli_fname)
        return {};
    const QString library = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return library + QStringLiteral("/plugins/") + fileName;
}

QObject* LoadProgramModule(const QString& fileName, const char* iid, const QString& missing,
                           QString* error, bool* retry)
{
    const QString file = ProgramModuleFile(fileName);
    QPluginLoader loader(file);
    // Keeps the module loaded after the loader is destroyed on return.
    loader.setLoadHints(QLibrary::PreventUnloadHint);
    QObject* instance = loader.instance();
    // An instance without the interface counts as a failure.
    if (instance && instance->qt_metacast(iid))
        return instance;
    *error =
        QStringLiteral("cannot load \"") + file + QStringLiteral("\": ") +
        (instance ? QStringLiteral("it is not the module it should be") : loader.errorString());
    if (retry)
        *retry = OutOfDescriptors();
    QTextStream(stderr) << "KIV Messenger: " << missing << ": " << *error << '\n';
    if (ModuleLog())
        ModuleLog()(missing + QStringLiteral(": ") + *error);
    return nullptr;
}
