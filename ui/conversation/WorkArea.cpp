/*
 * Moves a window, and shrinks it where it is too big, so that its frame lies within its screen's
 * available geometry. The frame's size is taken as the difference between frameGeometry and
 * geometry.
 */
#include "ui/conversation/WorkArea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void FitIntoWorkArea(QWidget* window)
{
    if (!window)
        return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame around the client area, once the window manager has given it one.
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const int frameWidth = outer.width() - inner.width();
    const int frameHeight = outer.height() - inner.height();
    // The largest client size that fits is the work area less the frame, but never below the
    // window's minimum size.
    const QSize fits(std::max(window->minimumWidth(), area.width() - frameWidth),
                     std::max(window->minimumHeight(), area.height() - frameHeight));
    if (inner.width() > fits.width() || inner.height() > fits.height())
        window->resize(inner.size().boundedTo(fits));
    const QRect frame = window->frameGeometry();
    // QRect's right edge is inclusive, hence + 1. When the window is wider than the area, the
    // upper bound falls to area.left(), so the window is pinned to the left edge.
    const int x = std::clamp(frame.left(), area.left(),
                             std::max(area.left(), area.right() + 1 - frame.width()));
    const int y = std::clamp(frame.top(), area.top(),
                             std::max(area.top(), area.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top())
        window->move(x, y);
}
