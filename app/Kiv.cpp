// Start-up of the messenger: one running copy per user, then the member's main window.

#include "core/MemberContext.h"
#include "platform/ProtectorSodium.h"
#include "platform/RegistryFile.h"
#include "platform/SingleInstance.h"
#include "platform/media/WaveAudio.h"
#include "platform/net/OpenFiles.h"
#include "platform/net/ProgramModule.h"
#include "ui/main/Main.h"
#include "ui/main/MainApp.h"
#include "ui/platform/KnownPictures.h"
#include "ui/platform/PromptsWidgets.h"
#include "ui/platform/ShellDesktop.h"
#include "ui/platform/SoundsQt.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QSessionManager>
#include <QStandardPaths>
#include <QStyle>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <functional>

namespace {

QString withSlash(QString folder)
{
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

// Folders may be moved by the environment, so that copies can run side by side in tests.
QString folderFromEnvironment(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString() : QDir(value).absolutePath();
}

QString dataFolder(const QString& programDir)
{
    const QString fromEnv = folderFromEnvironment("KIV_DATA_DIR");
    if (!fromEnv.isEmpty())
        return withSlash(fromEnv);
    // Beside the program when it may write there, else in the user's data folder.
    if (QFileInfo(programDir).isWritable())
        return programDir;
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

// Prints "painted after N ms" once the first paint of the named window is done (the
// queued call runs after the whole paint pass), then calls `done`. "listing" names the
// online tree once it lists a user: the member logged on and the server's listing shown.
class FirstPaintReport : public QObject
{
public:
    FirstPaintReport(QString window, const QElapsedTimer& started, std::function<void()> done)
        : m_window(std::move(window)), m_started(started), m_done(std::move(done))
    {
    }
    bool active() const { return !m_window.isEmpty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && watched->isWidgetType() &&
            (m_window == QLatin1String("listing")
                 ? ListsAUser(watched)
                 : static_cast<QWidget*>(watched)->window()->objectName() == m_window)) {
            m_seen = true;
            QTimer::singleShot(0, this, [this] {
                QTextStream(stdout) << "painted after " << m_started.elapsed() << " ms" << Qt::endl;
                m_done();
            });
        }
        return false;
    }

private:
    // The online tree's items, painted while one of its roots holds a user.
    static bool ListsAUser(QObject* watched)
    {
        const auto* tree = qobject_cast<const QTreeWidget*>(watched->parent());
        if (!tree || tree->objectName() != QLatin1String("OnTree") || tree->viewport() != watched)
            return false;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->childCount() > 0)
                return true;
        }
        return false;
    }

    QString m_window;
    const QElapsedTimer& m_started;
    std::function<void()> m_done;
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer started;
    started.start();
    // Every peer, file, sound and camera takes a descriptor: the whole allowance, from the
    // start.
    RaiseOpenFileLimit();
    KivApplication app(argc, argv);
    app.setApplicationName("KIV Messenger");
    app.setQuitOnLastWindowClosed(false);

    // A second copy only brings the first one back and ends, having made nothing.
    SingleInstance instance("kivcli.exe", "KIV Messenger",
                            folderFromEnvironment("KIV_RUNTIME_DIR"));
    if (!instance.acquire()) {
        if (!instance.error().isEmpty()) {
            QTextStream(stderr) << "KIV Messenger: " << instance.error() << '\n';
            return 1;
        }
        if (instance.sendToRunning("restore"))
            return 0;
        QTextStream(stderr) << "KIV Messenger: another copy holds " << instance.lockPath()
                            << " but does not answer\n";
        return 1;
    }

    // Before any widget: the first menu bar would otherwise load every picture plugin.
    app.setStyle(new KnownPictureStyle(app.style()->name()));
    QIcon icon(QPixmap::fromImage(BuiltInPicture(":/kiv/kiv.argb")));
    icon.addPixmap(QPixmap::fromImage(BuiltInPicture(":/kiv/kiv16.argb")));
    app.setWindowIcon(icon);

    QString configDir = folderFromEnvironment("KIV_CONFIG_DIR");
    if (configDir.isEmpty())
        configDir = QFileInfo(RegistryFile::defaultPath()).absolutePath();
    RegistryFile registry(configDir + "/registry.json");
    ProtectorSodium protector(configDir + "/protector.key");
    ShellDesktop shell;
    PromptsWidgets prompts;
    SoundsQt sounds;
    const std::unique_ptr<WaveAudio> waveAudio = CreateWaveAudio();

    MemberContext ctx;
    ctx.registry = &registry;
    ctx.protector = &protector;
    ctx.shell = &shell;
    ctx.prompts = &prompts;
    ctx.sounds = &sounds;
    ctx.waveAudio = waveAudio.get();
    ctx.programDir = withSlash(QCoreApplication::applicationDirPath());
    ctx.dataDir = dataFolder(ctx.programDir);

    TfrmMain frmMain(ctx);
    app.SetErrorSink([&frmMain](const QString& line) { frmMain.LogError(line); });
    SetProgramModuleLog([&frmMain](const QString& line) { frmMain.LogError(line); });
    // A settings file or key file that could not be used was set aside: the log says where.
    if (const QString note = registry.startNote(); !note.isEmpty())
        frmMain.LogError(note);
    protector.setLog([&frmMain](const QString& line) { frmMain.LogError(line); });
    QObject::connect(&instance, &SingleInstance::restoreRequested, &frmMain,
                     [&frmMain] { GuardSlot([&] { frmMain.AppEventsRestore(); }); });
    QObject::connect(&instance, &SingleInstance::closeRequested, &frmMain,
                     [&frmMain] { GuardSlot([&] { frmMain.CloseForReal(); }); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &frmMain,
                     [&frmMain](QSessionManager&) { frmMain.QueryEndSession(); });
    QObject::connect(&frmMain, &TfrmMain::closedForReal, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    // For the start-up benchmark: the first paint of the window it names ("frmMain", or
    // "frmRegInfo" for the logon wizard of a first start), or of the first listing
    // ("listing"), is reported, then the run ends without saving anything.
    FirstPaintReport report(qEnvironmentVariable("KIV_BENCH_EXIT_ON_PAINT"), started, [&] {
        frmMain.QueryEndSession();
        QCoreApplication::exit(0);
    });
    if (report.active())
        app.installEventFilter(&report);

    // Started from the event loop, so that a first start's logon wizard, which comes before
    // the window, runs inside it: an end of the program while it is open ends the run.
    QTimer::singleShot(0, &frmMain, [&frmMain] { frmMain.Start(); });
    const int code = app.exec();
    protector.setLog({});
    SetProgramModuleLog({});
    app.SetErrorSink({});
    return code;
}
