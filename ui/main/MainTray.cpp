// Minimising to the tray, restoring, and the close rules of the main window.

#include "ui/main/Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// Windows belong to a member when the main window is among their owners.
bool ownedBy(const QWidget* w, const QWidget* owner)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p == owner)
            return true;
    }
    return false;
}

} // namespace

void TfrmMain::AddTrayIcon()
{
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(windowIcon(), this);
        m_tray->setToolTip("KIV Messenger");
        // The desktop shows the menu itself; some trays report no right click otherwise.
        m_tray->setContextMenu(PopMain);
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) { TrayActivated(reason); });
    }
    m_tray->show();
}

void TfrmMain::RemoveTrayIcon()
{
    if (m_tray)
        m_tray->hide();
}

bool TfrmMain::TrayIconShown() const
{
    return m_tray && m_tray->isVisible();
}

void TfrmMain::AppEventsMinimize()
{
    // Without a notification area a hidden window could not be reached again.
    if (!m_trayAvailable) {
        if (!isMinimized())
            showMinimized();
        return;
    }
    AddTrayIcon();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    hide();
}

void TfrmMain::AppEventsRestore()
{
    // The member is back: a session end that has not come was cancelled.
    m_sessionEnding = false;
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    ShowSessionLook(m_session->State(), true);
    RemoveTrayIcon();
}

void TfrmMain::TrayActivated(int reason)
{
    const bool showing = isVisible() && !isMinimized();
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        if (showing)
            AppEventsMinimize();
        else
            AppEventsRestore();
        break;
    case QSystemTrayIcon::Context:
        // The tray shows PopMain itself; a showing window only comes to the front.
        if (showing) {
            raise();
            activateWindow();
        }
        break;
    default:
        break;
    }
}

void TfrmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || !m_trayAvailable)
        return;
    // Hide after the window system has finished minimising.
    QTimer::singleShot(0, this, [this] {
        if (isMinimized() && !m_closed)
            AppEventsMinimize();
    });
}

void TfrmMain::CloseForReal()
{
    m_settings.FQuickClose = true;
    close();
}

void TfrmMain::QueryEndSession()
{
    m_sessionEnding = true;
    if (!m_sessionEndTimer) {
        m_sessionEndTimer = new QTimer(this);
        m_sessionEndTimer->setSingleShot(true);
        connect(m_sessionEndTimer, &QTimer::timeout, this, [this] { m_sessionEnding = false; });
    }
    m_sessionEndTimer->start(m_ctx.timings.endSessionMs);
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    // The desktop session is ending: agree and write nothing.
    if (m_sessionEnding) {
        m_closed = true;
        event->accept();
        emit closedForReal();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
    emit closedForReal();
}

bool TfrmMain::FormCloseQuery()
{
    if (!m_settings.FQuickClose) {
        AppEventsMinimize();
        return false;
    }
    CloseOwnedWindows();
    SaveSettings();
    RemoveTrayIcon();
    return true;
}

void TfrmMain::FormClose()
{
    m_session->CloseServer();
    // The log is finished with the window.
    m_closed = true;
}

void TfrmMain::CloseOwnedWindows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w != this && w->isVisible() && ownedBy(w, this))
            w->close();
    }
}
