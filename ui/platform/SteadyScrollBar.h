#pragma once

#include <QRect>
#include <QScrollBar>
#include <QStyle>

#include <optional>

// A scroll bar repainted only when what it draws changes. A view that gains a line or a row
// among hundreds moves the range (and maybe the value) while the handle keeps its place and
// size to the pixel: drawing the same pixels again per change costs several times what the
// view's own change costs.
class SteadyScrollBar : public QScrollBar
{
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    // A change of the range is often followed by one of the value (a view that follows its
    // newest line moves on the next turn of the event loop); the look is judged once both are
    // done, as late as the repaint itself is.
    void sliderChange(SliderChange change) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the style draws: the numbers count only through the handle's place and through
    // being at an end (the arrows show it).
    struct Look
    {
        QRect rect;
        QRect handle;
        QStyle::State state;
        QStyle::SubControls active;
        qint64 palette = 0;
        bool atStart = false;
        bool atEnd = false;
        bool empty = false;
        friend bool operator==(const Look&, const Look&) = default;
    };

    Look CurrentLook() const;

    std::optional<Look> m_painted;
    bool m_checkPending = false;
};
