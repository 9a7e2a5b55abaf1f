#include "ui/platform/DialogFrame.h"

#include <QWidget>

void SetDialogFrame(QWidget* window, DialogFrame frame)
{
    // Without the customize hint a plain window gets every button the platform offers.
    Qt::WindowFlags flags =
        window->windowFlags() & (Qt::WindowType_Mask | Qt::WindowStaysOnTopHint);
    if ((flags & Qt::WindowType_Mask) == Qt::Widget)
        flags |= Qt::Dialog;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    if (frame == DialogFrame::Minimise)
        flags |= Qt::WindowMinimizeButtonHint;
    window->setWindowFlags(flags);
}
