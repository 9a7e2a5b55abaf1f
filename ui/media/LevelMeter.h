#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// A sound level meter 0..100: a rounded frame, then a lime bar up to 60, the whole yellow band
// from 61 and a red bar growing above 90. `unit` pixels stand for one level.
class TLevelMeter : public QWidget
{
    Q_OBJECT
public:
    struct Style
    {
        int unit = 1;
        int corner = 2; // corner ellipse of the frame
        QColor pen;
        QColor brush;
    };

    TLevelMeter(const Style& style, QWidget* parent = nullptr);

    int Level() const { return m_level; }
    // Shows the level at once; 0 shows the empty frame.
    void DrawLevel(int level);

    // The meter of `size` at `level`, on the painter.
    static void Paint(QPainter& painter, const QSize& size, int level, const Style& style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
    int m_level = 0;
};
