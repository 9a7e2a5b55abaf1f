#pragma once

class QWidget;

// What a dialog's frame carries besides its title, system menu and close box.
enum class DialogFrame
{
    Plain,   // a dialog border
    Minimise // the windows that name a minimise box too
};

// The frame every dialog of a fixed size asks the window manager for: a title with the system
// menu and the close box, a minimise box only when named, never a maximise box. The window's
// type stays (a dialog, or a window with a taskbar button of its own), and so does a
// stay-on-top wish. Called before the window is first shown.
//   SetDialogFrame(this);                          // the About box, a message box
//   SetDialogFrame(this, DialogFrame::Minimise);   // a transfer window
void SetDialogFrame(QWidget* window, DialogFrame frame = DialogFrame::Plain);

// Keeps the window above the others, or stops that. A window that exists on the screen keeps
// its native window and stays shown: changing a window's flags the usual way hides it and
// makes it anew, which the desktop must then lay out and paint again. A hidden window stays
// hidden.
void SetStaysOnTop(QWidget* window, bool on);
