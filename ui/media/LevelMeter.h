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

    // The level drawn last: 0 once the meter has been repainted without a new one.
    int Level() const { return m_level; }
    // Shows the level; 0 shows the empty frame. Like a drawing on a paint box the level is
    // not kept: a repaint for any other cause (the window uncovered, shown again) shows the
    // empty frame until the next level arrives.
    void DrawLevel(int level);

    // The meter of `size` at `level`, on the painter.
    static void Paint(QPainter& painter, const QSize& size, int level, const Style& style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
    int m_level = 0;
    bool m_levelPending = false; // DrawLevel asked for the paint to come
};
