#pragma once

class QWidget;

// Moves a top-level window (and shrinks it, down to its minimum size, where it is larger) so
// that it lies wholly on its screen's work area, the desktop's panels left free.
void FitIntoWorkArea(QWidget* window);
