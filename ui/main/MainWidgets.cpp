/*
 * Implements the main window's small self-drawn widgets: a clickable captioned panel, a two-part
 * status strip, fixed-size tab buttons with the tab widget that uses them, a rounded background,
 * and a helper that centres a window on a screen. Each widget keeps its look in members whose
 * setters call update(), and paintEvent draws from those members. ClickPanel turns a left press
 * followed by a left release inside it into one clicked() signal, carrying the press across the
 * two events in m_pressed. StatusPanels gets its image from a function the caller supplies, which
 * maps an index to a pixmap.
 */
#include "ui/main/MainWidgets.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

// The colours and font start as the palette's and the widget's own, so a panel painted before any
// setter is called looks like a plain frame.
ClickPanel::ClickPanel(QWidget* parent)
    : QFrame(parent), m_colour(palette().window().color()), m_captionFont(font()),
      m_captionColour(palette().windowText().color())
{
}

void ClickPanel::setCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

void ClickPanel::setColour(const QColor& colour)
{
    // An unchanged colour skips the repaint.
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void ClickPanel::setCaptionFont(const QFont& font, const QColor& colour)
{
    m_captionFont = font;
    m_captionColour = colour;
    update();
}

void ClickPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_colour);
    p.setFont(m_captionFont);
    p.setPen(m_captionColour);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_caption);
}

void ClickPanel::mousePressEvent(QMouseEvent* event)
{
    // A press of any other button clears the flag, so only a release that follows a left press can
    // count as a click.
    m_pressed = event->button() == Qt::LeftButton;
}

void ClickPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // A click is a press and a release inside the panel, as a button counts it.
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    // Cleared on every release, so the next click needs a fresh press.
    m_pressed = false;
    if (click)
        emit clicked();
}

StatusPanels::StatusPanels(std::function<QPixmap(int)> images, QWidget* parent)
    : QWidget(parent), m_images(std::move(images))
{
    // The height is fixed from the hint. A 15-pixel font line gives max(19, 19) = 19; a 20-pixel
    // line gives 24. The width is left to the layout.
    setFixedHeight(sizeHint().height());
}

void StatusPanels::setPanelText(int panel, const QString& text)
{
    // Only panels 0 and 1 exist; any other index is ignored.
    if (panel < 0 || panel > 1)
        return;
    m_text[panel] = text;
    update();
}

QString StatusPanels::panelText(int panel) const
{
    return panel == 0 || panel == 1 ? m_text[panel] : QString();
}

void StatusPanels::setImage(int index)
{
    m_image = index;
    update();
}

QSize StatusPanels::sizeHint() const
{
    // The width is the two panels side by side: 218 + 16 = 234.
    return {kTextWidth + kImageWidth, qMax(19, fontMetrics().height() + 4)};
}

void StatusPanels::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().windowText().color());
    const QRect text(0, 0, kTextWidth, height());
    const QRect image(kTextWidth, 0, kImageWidth, height());
    p.drawText(text.adjusted(1, 1, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text[0]);
    // The second panel's text and its image share the same 16-pixel rectangle, so the image is
    // drawn over the text.
    p.drawText(image.adjusted(1, 1, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text[1]);
    if (m_images) {
        // The function is also called with -1 (no image set); a null pixmap draws nothing.
        const QPixmap pixmap = m_images(m_image);
        if (!pixmap.isNull())
            p.drawPixmap(image.topLeft() + QPoint(0, (height() - pixmap.height()) / 2), pixmap);
    }
}

TabButtons::TabButtons(const QColor& selected, const QColor& other, QWidget* parent)
    : QTabBar(parent), m_selected(selected), m_other(other)
{
    // Tabs keep their 53 x 18 hint instead of stretching across the bar, and no base line is drawn
    // under them.
    setExpanding(false);
    setDrawBase(false);
}

QSize TabButtons::tabSizeHint(int) const
{
    return {kTabWidth, kTabHeight};
}

QSize TabButtons::minimumTabSizeHint(int index) const
{
    // The minimum equals the hint, so the bar does not shrink or elide a tab below 53 x 18.
    return tabSizeHint(index);
}

void TabButtons::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        const bool selected = i == currentIndex();
        p.fillRect(r, selected ? m_selected : m_other);
        p.setPen(selected ? Qt::black : Qt::white);
        p.drawText(r.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   tabText(i));
    }
}

PageTabs::PageTabs(const QColor& selected, const QColor& other, QWidget* parent)
    : QTabWidget(parent), m_buttons(new TabButtons(selected, other, this))
{
    // The tab widget takes this bar in place of its own; m_buttons keeps it reachable through
    // buttons().
    setTabBar(m_buttons);
}

RoundedBackground::RoundedBackground(const QColor& fill, QWidget* parent)
    : QWidget(parent), m_fill(fill)
{
    // The automatic fill paints the window colour first, and that colour is what shows outside the
    // rounded corners.
    setAutoFillBackground(true);
}

void RoundedBackground::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // With antialiasing off, the 1-pixel outline stays one solid pixel wide.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(m_fill);
    // The outline's pixels lie inside the widget, as the corner ellipse's 7 x 7 box asks.
    p.drawRoundedRect(QRectF(0, 0, width() - 1, height() - 1), 3.5, 3.5);
}

void CentreOnDesktop(QWidget* window, const QWidget* owner)
{
    // With no owner, or when the owner's screen is unknown, the primary screen is used; with no
    // screen at all, the window stays where it is.
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame geometry includes the title bar, so the whole window, not only its client area,
    // ends up centred in the work area.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}
