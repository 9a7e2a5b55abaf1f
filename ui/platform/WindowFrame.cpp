/*
 * Sets the window flags that give a window a dialog frame, and switches stay-on-top on or off
 * without recreating a window that is already shown.
 */
#include "ui/platform/WindowFrame.h"

#include <QWidget>
#include <QWindow>

void SetDialogFrame(QWidget* window, DialogFrame frame)
{
    // Without the customize hint a plain window gets every button the platform offers.
    Qt::WindowFlags flags =
        window->windowFlags() & (Qt::WindowType_Mask | Qt::WindowStaysOnTopHint);
    // A plain widget becomes a Dialog, and any other window type is kept.
    if ((flags & Qt::WindowType_Mask) == Qt::Widget)
        flags |= Qt::Dialog;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    if (frame == DialogFrame::Minimise)
        flags |= Qt::WindowMinimizeButtonHint;
    window->setWindowFlags(flags);
}

void SetStaysOnTop(QWidget* window, bool on)
{
    const Qt::WindowFlags flags = window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, on);
    if (flags == window->windowFlags())
        return;
    QWindow* native = window->windowHandle();
    if (!native) {
        window->setWindowFlags(flags);
        return;
    }
    // With a native window, overrideWindowFlags plus setFlags change the flags in place;
    // setWindowFlags would hide a shown window.
    window->overrideWindowFlags(flags);
    native->setFlags(flags);
}
