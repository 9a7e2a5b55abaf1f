/*
 * Builds and places the notice popup: a frameless, stay-on-top tool window holding one centred,
 * word-wrapped label inside a raised panel. The constructor starts a single-shot timer whose
 * timeout closes the window, and WA_DeleteOnClose makes that close also delete it. Callers
 * therefore create it through PopInfo and need not keep the pointer. PopInfo chooses a screen and
 * its work area, one of the two position functions computes the top-left, and ShowAt sets the
 * text, moves and shows. An event filter on the label closes the popup early on a left click.
 */
#include "ui/main/Popinfo.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>

// m_ctx is held by reference, so the context must outlive the popup.
TfrmPopInfo::TfrmPopInfo(const MemberContext& ctx, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmPopInfo"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The popup appears without taking activation, so keyboard focus stays in whatever window had
    // it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(PopWidth, PopHeight);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, PopWidth, PopHeight);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setAutoFillBackground(true);

    LabInfo = new QLabel(Panel1);
    LabInfo->setObjectName(QStringLiteral("LabInfo"));
    // Plain text, so markup characters in a notice show as typed.
    LabInfo->setTextFormat(Qt::PlainText);
    // In the 200 x 80 panel this leaves 5-pixel margins at the sides and 10-pixel margins above
    // and below. A click in these margins reaches the panel, not the label.
    LabInfo->setGeometry(5, 10, 190, 60);
    LabInfo->setAlignment(Qt::AlignCenter);
    LabInfo->setWordWrap(true);
    LabInfo->installEventFilter(this);

    Timer1.setSingleShot(true);
    // The countdown starts here, when the popup is built, not when it is shown.
    Timer1.setInterval(m_ctx.timings.popupMs);
    connect(&Timer1, &QTimer::timeout, this, &QWidget::close);
    Timer1.start();
}

// Example: a work area of (0, 0, 1920 x 1040) has right 1919 and bottom 1039, which gives a
// top-left of (1720, 960).
QPoint TfrmPopInfo::ScreenCornerPos(const QRect& workArea)
{
    // right() and bottom() are the last pixels inside the area.
    return {workArea.right() + 1 - PopWidth, workArea.bottom() + 1 - PopHeight};
}

QPoint TfrmPopInfo::NearMainWindowPos(const QRect& mainFrame, const QRect& workArea)
{
    // Example: a frame whose top-left is (100, 300) gives (120, 220).
    QPoint p(mainFrame.left() + 20, mainFrame.top() - PopHeight);
    // An invalid, empty work area leaves the position unclamped. Each std::max keeps the upper
    // bound at or above the lower one when the area is smaller than the popup, as std::clamp
    // requires.
    if (workArea.isValid()) {
        // A main window at the top of the screen would put the notice above it.
        p.setX(std::clamp(p.x(), workArea.left(),
                          std::max(workArea.left(), workArea.right() + 1 - PopWidth)));
        // Example: a main window whose top is at y = 10 gives y = -70, which is raised to the
        // area's top, such as 0.
        p.setY(std::clamp(p.y(), workArea.top(),
                          std::max(workArea.top(), workArea.bottom() + 1 - PopHeight)));
    }
    return p;
}

void TfrmPopInfo::ShowNearMainWindow(const QString& text, const QRect& mainFrame,
                                     const QRect& workArea)
{
    ShowAt(text, NearMainWindowPos(mainFrame, workArea));
}

void TfrmPopInfo::ShowAtScreenCorner(const QString& text, const QRect& workArea)
{
    ShowAt(text, ScreenCornerPos(workArea));
}

void TfrmPopInfo::ShowAt(const QString& text, const QPoint& topLeft)
{
    LabInfo->setText(text);
    move(topLeft);
    show();
}

TfrmPopInfo* TfrmPopInfo::PopInfo(const MemberContext& ctx, QWidget* mainWindow,
                                  const QString& text)
{
    auto* pop = new TfrmPopInfo(ctx, mainWindow);
    // Without a main window, or without its screen, the primary screen is used. With no screen at
    // all the area is an empty QRect.
    QScreen* screen = mainWindow && mainWindow->screen() ? mainWindow->screen()
                                                         : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    if (!mainWindow || mainWindow->isMinimized() || !mainWindow->isVisible())
        pop->ShowAtScreenCorner(text, area);
    else
        pop->ShowNearMainWindow(text, mainWindow->frameGeometry(), area);
    // The popup deletes itself when it closes, so the returned pointer is only usable until then.
    return pop;
}

void TfrmPopInfo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown while the owner is hidden in the tray too.
    if (QWindow* w = windowHandle())
        w->setTransientParent(nullptr);
    // Raising after each show puts the newest notice above earlier ones placed at the same spot.
    raise();
}

bool TfrmPopInfo::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the text closes the notice; one on the margin around it does not.
    if (watched == LabInfo && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        close();
        return true;
    }
    // Every other event, and every event of other objects, goes through the base class unchanged.
    return QWidget::eventFilter(watched, event);
}
