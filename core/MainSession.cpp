// The main window's side of the server session: the show that connects, the log-on and
// log-off actions, the message policy, and the host operations the session calls.

#include "core/Main.h"
#include "core/MainWidgets.h"
#include "kivversion.h"
#include "platform/Shell.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTimer>

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The start-up connect runs once, after the window is on screen, so that a dialog it opens
    // has the window behind it. Restoring from the tray shows the window again without it.
    if (m_shown)
        return;
    m_shown = true;
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TfrmMain::FormShow()
{
    if (m_closed)
        return;
    const int tab = m_settings.FOpenTab;
    PageControl1->setCurrentIndex(tab >= 0 && tab < PageControl1->count() ? tab : 0);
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
    if (m_ctx.shell)
        m_ctx.shell->openUrl(QStringLiteral(KIV_WEB_SITE));
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ImgUrl && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ImgUrlClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::LoadLists(const QString&, const QString&)
{
    // The trees are filled by the listing readers; until then a listing changes nothing.
}

void TfrmMain::StartListener() {}

bool TfrmMain::RunLogonWizard()
{
    return false;
}

void TfrmMain::HandleServerCommand(int, const QString&) {}
