/*
 * Builds the parts the cam windows share. CamStatusBar makes one plain-text sunken label per given
 * width, places them by hand on every resize and turns mouse press and release into signals. The
 * position helpers load or store a WindowPlacement through a TReg made per call, and report any
 * TRegError to the caller's log callback instead of letting it escape. SaveCamLog joins the log
 * lines into UTF-8 text and passes it to the prompts' save path.
 */
#include "ui/media/CamWidgets.h"

#include "core/RegDataUnit.h"
#include "media/CamPipeline.h"
#include "platform/Prompts.h"
#include "platform/SaveText.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <algorithm>

CamStatusBar::CamStatusBar(const QList<int>& widths, QWidget* parent)
    : QWidget(parent), m_widths(widths)
{
    for (qsizetype i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setTextFormat(Qt::PlainText); // user names and server texts
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        m_panels << panel;
    }
    // Font height plus room for the sunken frames, which resizeEvent draws 2 pixels down from the
    // top.
    setFixedHeight(fontMetrics().height() + 8);
}

void CamStatusBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Each panel its width, the last one the rest; a text longer than its panel is cut.
    int left = 0;
    for (qsizetype i = 0; i < m_panels.size(); ++i) {
        const bool last = i + 1 == m_panels.size();
        // Only the last panel ignores its stored width. For widths {100, 80, 0} in a bar 400 wide:
        // panel 0 is at 0 and 100 wide, panel 1 at 102 and 80 wide, and the last at 184 with 400 -
        // 184 = 216. std::max keeps the last panel from getting a negative width when the bar is
        // narrow.
        const int w = last ? std::max(0, width() - left) : m_widths[i];
        m_panels[i]->setGeometry(left, 2, w, height() - 2);
        left += w + 2;
    }
}

void CamStatusBar::setPanelText(int panel, const QString& text)
{
    // A panel number out of range is ignored, so callers need not check panelCount first.
    if (panel >= 0 && panel < m_panels.size())
        m_panels[panel]->setText(text);
}

QString CamStatusBar::panelText(int panel) const
{
    // A panel number out of range gives an empty string.
    return panel >= 0 && panel < m_panels.size() ? m_panels[panel]->text() : QString();
}

void CamStatusBar::mousePressEvent(QMouseEvent* event)
{
    // The base handler runs before the signal; the cam windows bring their log to the front on
    // pressed.
    QWidget::mousePressEvent(event);
    emit pressed();
}

void CamStatusBar::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    emit released();
}

void RestoreCamWindowPosition(const MemberContext& ctx, QWidget* window, const QString& className,
                              const std::function<void(const QString&)>& log)
{
    WindowPlacement p;
    try {
        // If the read fails, the error is logged and the window is not moved at all.
        p = TReg(ctx).LoadFormPosition(className);
    } catch (const TRegError& e) {
        log(QStringLiteral("Settings: %1: %2").arg(className, QString::fromUtf8(e.what())));
        return;
    }
    // With no primary screen there is no area to keep the window in, so it stays where it is.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = window->frameGeometry().size();
    // The frame size is used, so the whole frame, title bar included, is centred in the free area.
    if (p.centered) {
        window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        return;
    }
    // Neither coordinate stored: the place the desktop chose is kept.
    if (!p.left && !p.top)
        return;
    // A place stored on a screen that is gone, or beyond this one, is brought back onto it.
    const int left = std::clamp(p.left.value_or(window->x()), area.left(),
                                std::max(area.left(), area.right() - size.width()));
    // A missing coordinate falls back to the current one. The upper bound is raised to at least
    // the lower, so clamp never gets hi < lo when the window is larger than the screen. For
    // example, with an area 1920 wide at x 0 and a window 400 wide, a stored left of 3000 becomes
    // 1919 - 400 = 1519.
    const int top = std::clamp(p.top.value_or(window->y()), area.top(),
                               std::max(area.top(), area.bottom() - size.height()));
    window->move(left, top);
}

void SaveCamWindowPosition(const MemberContext& ctx, QWidget* window, const QString& className,
                           const std::function<void(const QString&)>& log)
{
    WindowPlacement p;
    // The state is stored together with the position, so the loader can tell a minimised window
    // from a normal one.
    p.state =
        window->isMinimized() ? WindowPlacement::State::Minimised : WindowPlacement::State::Normal;
    p.left = window->x();
    p.top = window->y();
    try {
        // A failed write is logged and never thrown back into the close path.
        TReg(ctx).SaveFormPosition(className, p);
    } catch (const TRegError& e) {
        log(QStringLiteral("Saving Settings: %1").arg(QString::fromUtf8(e.what())));
    }
}

bool SaveCamLog(const MemberContext& ctx, QWidget* parent, const QString& folder,
                const QStringList& lines)
{
    // Without prompts no dialog can be shown, so nothing is written and the result is false.
    if (!ctx.prompts)
        return false;
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + '\n';
    return SaveTextThroughPrompts(*ctx.prompts, parent, QStringLiteral("Save Log"), folder,
                                  QStringLiteral("Text Files (*.txt)"), bytes);
}

QString CamLogLine(const QString& text)
{
    // The time first, so log lines read in the order they were written.
    return CamTimeText(QTime::currentTime()) + QStringLiteral(" - ") + text;
}
