#include "ui/main/Main.h"

#include "ui/conversation/WorkArea.h"
#include "ui/main/MainWidgets.h"
#include "ui/platform/WindowFrame.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

namespace {

QString withSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith('/'))
        folder += '/';
    return folder;
}

} // namespace

TfrmMain::TfrmMain(MemberContext& ctx, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      m_ctx(ctx), m_reg(ctx), m_trayAvailable(QSystemTrayIcon::isSystemTrayAvailable())
{
    setObjectName("frmMain");
    // Every settings fault of this member, wherever met, goes to this window's error log.
    m_ctx.log = [this](const QString& text) { LogError(text); };
    BuildForm();
    InitPaths();
    Stat->setImage(FStatusImage);
}

TfrmMain::~TfrmMain()
{
    RemoveTrayIcon();
    m_ctx.log = nullptr;
    // The session calls back into this window; it goes first.
    m_session.reset();
    // The windows made here call back into it too: they go before the members they use,
    // then the invitations before the listener whose invitees they record.
    const QList<QPointer<QWidget>> forms = m_forms;
    for (const QPointer<QWidget>& form : forms)
        delete form.data();
    m_invitations.reset();
    m_listener.reset();
}

void TfrmMain::InitPaths()
{
    FAppDir = withSlash(m_ctx.programDir);
    const QString data = withSlash(m_ctx.dataDir.isEmpty() ? FAppDir : m_ctx.dataDir);
    FDataDir = data + "Data/";
    FIconsDir = data + "Icons/";
    FFilesDir = data + "Files/";
    FImagesDir = data + "Images/";
    FSoundsDir = data + "Sounds/";
    FCamsDir = data + "Cams/";
    FThemesDir = data + "Themes/";
    FSnapShotDir = data + "SnapShot/";
    FErrorLogFile = data + "errorlog.txt";

    // The lines of earlier runs come first; what this run logs follows them.
    m_errorLog = ErrorLog(FErrorLogFile);
    const bool loaded = m_errorLog.load();
    if (!loaded)
        LogError("Error log: cannot read \"" + FErrorLogFile + "\"");

    // Cams is made when the first cam picture is saved.
    for (const QString& folder :
         {FDataDir, FIconsDir, FFilesDir, FImagesDir, FSoundsDir, FThemesDir, FSnapShotDir}) {
        if (!QDir().mkpath(folder))
            LogError("Folders: cannot create \"" + folder + "\"");
    }

    MakeContactTrees();
    LoadSettings();
    m_session = std::make_unique<ServerSession>(m_ctx, m_settings, *this);
    MakePeerLinks();
    LoadLook();
    ShowMessagePolicy();
}

void TfrmMain::LogError(const QString& text)
{
    if (m_closed)
        return;
    m_errorLog.add(text);
}

void TfrmMain::LoadSettings()
{
    const LogFunction log = [this](const QString& text) { LogError(text); };
    ApplyPlacement(m_reg.LoadMainPlacement());

    LoadMainSettings(m_reg, m_settings, log);
    PMain->setCaption("Logon as " + m_settings.FUserName);
    SetStaysOnTop(this, m_settings.FStayOnTop);
}

void TfrmMain::ApplyPlacement(const WindowPlacement& p)
{
    if (p.height)
        resize(width(), qMax(minimumHeight(), *p.height));
    QScreen* screen = QGuiApplication::primaryScreen();
    QPoint at = pos();
    if (p.centered && screen)
        at = screen->availableGeometry().center() - QPoint(width() / 2, height() / 2);
    if (p.left)
        at.setX(*p.left);
    if (p.top)
        at.setY(*p.top);
    move(at);
    // Coordinates from another screen or a larger desktop still open the window on this one.
    FitIntoWorkArea(this);
}

void TfrmMain::ShowMessagePolicy()
{
    switch (m_settings.FMsgStatus) {
    case 1:
        ActionMsg1->setChecked(true);
        break;
    case 2:
        ActionMsg2->setChecked(true);
        break;
    default:
        ActionMsg0->setChecked(true);
        break;
    }
}

void TfrmMain::SaveSettings()
{
    // A value that cannot be stored is logged by the store; the close goes on.
    SaveMainSettings(m_reg, m_settings);
    WindowPlacement p;
    p.state = isMinimized() ? WindowPlacement::State::Minimised : WindowPlacement::State::Normal;
    p.left = x();
    p.top = y();
    p.height = height();
    m_reg.SaveMainPlacement(p);
}

QPixmap TfrmMain::TreeImage(int index) const
{
    return index >= 0 && index < m_treeImgs.size() ? m_treeImgs[index] : QPixmap();
}

QString TfrmMain::StatusText(int panel) const
{
    return Stat->panelText(panel);
}
