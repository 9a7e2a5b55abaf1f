// The main window's side of the server session: the show that connects, the log-on and
// log-off actions, the message policy, and the host operations the session calls.

#include "core/kivSocket.h"
#include "core/protocol/Commands.h"
#include "kivversion.h"
#include "platform/Shell.h"
#include "ui/main/Main.h"
#include "ui/main/MainWidgets.h"
#include "ui/main/regInfo.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTimer>

namespace {

// A window the desktop never lets paint (covered, on another screen) still connects.
constexpr int FormShowAtTheLatestMs = 1000;

} // namespace

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The start-up connect runs once, after the window's first paint, so that a dialog it
    // opens has the window behind it, and the member sees the window before the network is
    // loaded. Restoring from the tray shows the window again without it.
    if (m_shown)
        return;
    m_shown = true;
    m_formShowPending = true;
    QTimer::singleShot(FormShowAtTheLatestMs, this, [this] { FormShow(); });
}

bool TfrmMain::event(QEvent* event)
{
    // The window is painted before its children, in one pass: the queued call runs after it.
    if (event->type() == QEvent::Paint && m_formShowPending)
        QTimer::singleShot(0, this, [this] { FormShow(); });
    return QMainWindow::event(event);
}

void TfrmMain::Start()
{
    if (m_shown || m_closed)
        return;
    if (m_settings.FUserName.isEmpty()) {
        m_askedAtStart = true;
        const bool confirmed = RunLogonWizard();
        // The program was told to end while the wizard was open.
        if (m_closed)
            return;
        // A restore while the wizard was open showed the window, and its show found nothing
        // to connect with: the new name connects now.
        if (m_shown && !m_formShowPending) {
            if (confirmed)
                m_session->ConnectServer();
            return;
        }
    }
    show();
    // Every widget shown posts an update of itself, and the first paint comes before those
    // are delivered: delivered now, they join that paint instead of repainting the whole
    // window once more after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

void TfrmMain::FormShow()
{
    if (!m_formShowPending || m_closed)
        return;
    m_formShowPending = false;
    m_startTab = m_settings.FOpenTab;
    if (m_lists.tabs)
        ShowStartTab();
    // The start's wizard was cancelled: there is nothing to connect with, and the member
    // was asked once already.
    if (m_askedAtStart && m_settings.FUserName.isEmpty())
        return;
    m_session->ConnectServer();
}

void TfrmMain::ActionConnectExecute()
{
    m_session->LogOn();
}

void TfrmMain::ActionLogOffExecute()
{
    m_session->LogOff();
}

void TfrmMain::ActionExitExecute()
{
    CloseForReal();
}

void TfrmMain::ActionMsgExecute(int status)
{
    m_settings.FMsgStatus = status;
    ShowMessagePolicy();
}

void TfrmMain::ImgUrlClick()
{
    OpenUrl(QStringLiteral(KIV_WEB_SITE));
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivated(watched);
    if (watched == ImgUrl && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ImgUrlClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::StartListener()
{
    // Every listing calls this: a listener that failed or was closed is tried again, and the
    // error log has each try. The member is told once, until the listener listens again.
    m_listenerPort = m_settings.FListenPort;
    const bool listening = m_listener->StartListener(m_listenerPort);
    if (listening == !m_unreachable)
        return;
    m_unreachable = !listening;
    ShowSessionLook(m_session->State(), false);
    if (m_unreachable)
        PopInfo(UnreachableNotice(m_listenerPort, m_listener->ListenError()));
}

// Short enough for the notice popup; the socket's own description goes to the error log.
QString TfrmMain::UnreachableNotice(const QString& port, int error)
{
    const QString cause =
        error == 10048 ? QStringLiteral("is in use") : QStringLiteral("cannot be opened");
    return QStringLiteral("Port %1 %2: members cannot reach you. See My Preferences, Listening "
                          "Ports.")
        .arg(port, cause);
}

void TfrmMain::MoveListener()
{
    if (m_settings.FListenPort == m_listenerPort)
        return;
    if (!m_listener->IsListening() && m_session->State() != SessionState::LoggedOn)
        return;
    // Sessions already handed to their windows keep their own sockets.
    m_listener->CloseListener();
    m_unreachable = false;
    StartListener();
}

QString TfrmMain::ListeningPort() const
{
    return m_listener->IsListening() ? QString::number(m_listener->ServerPort())
                                     : m_settings.FListenPort;
}

bool TfrmMain::ServerConnected()
{
    return m_session && m_session->IsConnected();
}

bool TfrmMain::RunLogonWizard()
{
    // A timer of the session may fire inside the modal run; one wizard at a time.
    if (m_wizardOpen)
        return false;
    m_wizardOpen = true;
    bool confirmed = false;
    {
        TfrmRegInfo wizard(m_ctx, m_settings, this, [this](const QString& t) { LogError(t); });
        wizard.exec();
        confirmed = !wizard.FCancelled;
    }
    m_wizardOpen = false;
    // Finish leaves a valid user name; Cancel leaves the old one, so "confirmed" also tells
    // the first connect whether there is a name now. The offline caption is the log-on link:
    // it names the new member at once.
    if (confirmed)
        PMain->setCaption("Logon as " + m_settings.FUserName);
    return confirmed;
}

void TfrmMain::EditLogonInfo()
{
    m_session->EditLogonInfo();
}

void TfrmMain::HandleServerCommand(int code, const QString& params)
{
    // Invitations and requests log and drop what they cannot read themselves.
    if (m_invitations->HandleServerCommand(code, params))
        return;
    if (ServerCommandReader(code) == ServerReader::Rooms) {
        HandleRoomReply(code, params);
        return;
    }
    switch (code) {
    case SRV_PM:
        ReceivePrivateMessage(params);
        return;
    case SRV_PM_OFFLINE:
        PartnerOffline(params);
        return;
    case SRV_SOUND:
        ReceiveSound(params);
        return;
    case SRV_BLOCKED_NOTICE:
        BlockedNotice(params);
        return;
    case SRV_REFUSED_NOTICE:
        RefusedNotice(params);
        return;
    default:
        return;
    }
}
