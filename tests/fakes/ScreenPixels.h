#pragma once

// What a widget shows on the screen, for the tests that hold it against a fresh paint.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

// The widget's pixels as the screen holds them.
inline QImage OnScreen(QWidget* widget)
{
    QWidget* window = widget->window();
    const QRect rect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->screen()
        ->grabWindow(window->winId(), rect.x(), rect.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// How many pixels differ; more than all of them when the sizes differ.
inline int DifferentPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// Lets the posted layouts, repaints and zero timers run before a grab: for 30 ms and for at
// least 20 passes, as under load one pass may take the 30 ms alone and a move that pass posts
// must still get its turn.
inline void LetPaintsRun()
{
    QElapsedTimer t;
    t.start();
    for (int passes = 0; passes < 20 || t.elapsed() < 30; ++passes)
        QCoreApplication::processEvents();
}
