#include "ui/media/LevelMeter.h"

#include <QPainter>

#include <algorithm>

namespace {

const QColor Lime(0, 255, 0);
const QColor Yellow(255, 255, 0);
const QColor Red(255, 0, 0);

} // namespace

TLevelMeter::TLevelMeter(const Style& style, QWidget* parent) : QWidget(parent), m_style(style) {}

void TLevelMeter::DrawLevel(int level)
{
    m_level = std::clamp(level, 0, 100);
    m_levelPending = true;
    // Many levels may come at once (one every 32 bytes); the last one is drawn.
    update();
}

void TLevelMeter::Paint(QPainter& painter, const QSize& size, int level, const Style& style)
{
    const int w = size.width();
    const int h = size.height();
    painter.setPen(QPen(style.pen, 1));
    painter.setBrush(style.brush);
    painter.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), style.corner / 2.0, style.corner / 2.0);
    if (level <= 0)
        return;
    const int u = style.unit;
    // A bar covers its left edge and stops before its right one, from y = 2 to y = h - 2.
    auto bar = [&](int from, int to, const QColor& colour) {
        if (to > from)
            painter.fillRect(QRect(from, 2, to - from, h - 4), colour);
    };
    if (level <= 60) {
        bar(2, u * level + 2, Lime);
        return;
    }
    bar(2, u * 60 + 2, Lime);
    bar(u * 60 + 2, u * 90 + 2, Yellow);
    if (level > 90)
        bar(u * 90 + 2, u * level + 2, Red);
}

void TLevelMeter::paintEvent(QPaintEvent*)
{
    // Only the paint a level asked for draws it; any later one clears the meter to its frame.
    if (!m_levelPending)
        m_level = 0;
    m_levelPending = false;
    QPainter painter(this);
    Paint(painter, size(), m_level, m_style);
}
