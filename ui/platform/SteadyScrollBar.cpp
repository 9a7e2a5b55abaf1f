/*
 * Defers the base class's handling of range and value changes to one low-priority posted event,
 * then repaints only when the look computed by CurrentLook differs from the look saved at the last
 * paint.
 */
#include "ui/platform/SteadyScrollBar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStyleOptionSlider>

namespace {

QEvent::Type LookCheck()
{
    // Registered once, on the first call; every later call returns the same type.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    // A scroll bar that shows itself on a change must hear of every change.
    const bool transient = style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
    // Orientation changes, transient bars and a bar not yet painted go straight to the base class.
    // Every other change skips the base handling and relies on the posted check to repaint.
    if (change == SliderOrientationChange || transient || !m_painted) {
        QScrollBar::sliderChange(change);
        return;
    }
    // One pending check covers any number of changes made before it runs.
    if (m_checkPending)
        return;
    m_checkPending = true;
    QCoreApplication::postEvent(this, new QEvent(LookCheck()), Qt::LowEventPriority);
}

bool SteadyScrollBar::event(QEvent* event)
{
    if (event->type() != LookCheck())
        return QScrollBar::event(event);
    m_checkPending = false;
    // Repaints only when nothing has been painted yet or the current look differs from the painted
    // one.
    if (!m_painted || !(*m_painted == CurrentLook()))
        update();
    return true;
}

void SteadyScrollBar::paintEvent(QPaintEvent* event)
{
    // The look is saved before painting, so the next check compares against what this paint draws.
    m_painted = CurrentLook();
    QScrollBar::paintEvent(event);
}

SteadyScrollBar::Look SteadyScrollBar::CurrentLook() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look look;
    look.rect = option.rect;
    look.handle =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    look.state = option.state;
    look.active = option.activeSubControls;
    look.palette = option.palette.cacheKey();
    look.atStart = option.sliderPosition <= option.minimum;
    look.atEnd = option.sliderPosition >= option.maximum;
    look.empty = option.minimum >= option.maximum;
    return look;
}
