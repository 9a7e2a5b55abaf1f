#pragma once

#include <QPainter>
#include <QWidget>

#include <functional>

// A widget its window paints: the window's paint handler draws it over its whole rectangle.
//   auto* box = new PaintBox([this](QPainter& p, const QRect& r) { PbMainPaint(p, r); }, this);
class PaintBox : public QWidget
{
public:
    PaintBox(std::function<void(QPainter&, const QRect&)> paint, QWidget* parent)
        : QWidget(parent), m_paint(std::move(paint))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_paint(painter, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> m_paint;
};
