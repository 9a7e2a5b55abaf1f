#pragma once

// What the private message window and the private chat window build and do alike: the form's
// frame, its strips and menus, the placement, the colour dialog and the input box's limit.
// Each window keeps its own layout order, captions, keys and sending; it calls these pieces.

#include "core/MemberContext.h"
#include "ui/conversation/ConversationView.h"

#include <QAction>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

class QComboBox;
class QEvent;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPainter;
class QPlainTextEdit;
class QRect;
class QToolBar;
class QToolButton;
class QVBoxLayout;
struct WindowPlacement;

namespace ConversationWindow {

QColor ColorOf(const QString& colorText);
void FillWith(QWidget* w, const QString& colorText);
// The help page `page` (e.g. "help/pm.html") on the program's web site.
QString HelpUrl(const QString& page);

// Name, title, the dialog font and the designed sizes; the window frees itself when closed.
void SetUpWindow(QMainWindow& window, const QString& name, const QString& title, QSize minimum,
                 QSize size);
// Its own task bar button: the window is not kept above the main window.
void DetachFromOwner(QMainWindow& window);

// An action by its object name; a hint becomes its tool tip.
QAction* MakeAction(QObject* owner, const QString& name, const QString& caption,
                    const QString& hint);
// The same, triggering `slot` unless it is null.
template <typename Window>
QAction* MakeAction(Window* window, const QString& name, const QString& caption,
                    const QString& hint, void (Window::*slot)())
{
    QAction* action = MakeAction(static_cast<QObject*>(window), name, caption, hint);
    if (slot)
        QObject::connect(action, &QAction::triggered, window, slot);
    return action;
}

// The paint box as the central widget, inset by 5 pixels, and the main panel's column in it.
struct Frame
{
    QWidget* paintBox = nullptr;
    QWidget* main = nullptr;
    QVBoxLayout* column = nullptr;
};
Frame BuildFrame(QMainWindow& window, std::function<void(QPainter&, const QRect&)> paint);
// The rounded background under everything.
void PaintBackground(QPainter& painter, const QRect& box, const QString& penColor,
                     const QString& brushColor);

// The tool bar along the top: text-only buttons of one width, filled when `fill` is set.
QToolBar* BuildTopBar(QWidget* parent, const QString& name, std::initializer_list<QAction*> actions,
                      int buttonWidth, const QString& fill = QString());
// The panel holding the conversation view.
void BuildViewPanel(QWidget* parent, const MemberContext& ctx, ConversationKind kind,
                    QWidget*& panel, TConversationView*& view);

// The strip above the input box: emoticons, the font menu and the sound list, then a stretch.
struct ToolStrip
{
    QWidget* panel = nullptr;
    QToolBar* bar = nullptr;
    QToolButton* icons = nullptr;
    QMenu* fontMenu = nullptr;
    QToolButton* fontButton = nullptr;
    QComboBox* sounds = nullptr;
};
// `iconSize` is applied before the buttons come when it is valid.
ToolStrip BuildToolStrip(QWidget* parent, const QString& name, QMainWindow& window,
                         TConversationView& view, QAction* fontColor, QSize iconSize = QSize());

// The input box with the send button beside it, in a row of `panel`; `keyFilter` sees its keys.
struct InputStrip
{
    QPlainTextEdit* box = nullptr;
    QToolBar* sendBar = nullptr;
    QToolButton* sendButton = nullptr;
};
InputStrip BuildInputStrip(QWidget* panel, QObject* keyFilter, QAction* send);

QLabel* BuildStatusLabel(QMainWindow& window);
// The window's menu bar with its Files menu (save, close).
QMenuBar* BuildMenuBar(QMainWindow& window, TConversationView& view, QAction* exit);
void AddHelpMenu(QMenuBar* bar, QAction* help);

// A saved size, never under the minimum, and a saved maximised state.
void ApplySavedSize(QMainWindow& window, const WindowPlacement& p);
// The window's size and state as they are saved.
WindowPlacement SizeToSave(const QMainWindow& window);

// The status text after a message came in.
QString LastMessageReceivedText();
// The box that refuses a text whose frame would not fit.
void WarnTooLong(const MemberContext& ctx, QWidget* parent);
// The colour dialog for the own font; it knows plain colours only.
void ChooseOwnColor(const MemberContext& ctx, QWidget* parent, TConversationView& view);

// Key presses and releases of the input box to the window's handlers; true when one took it.
bool FilterKeys(QEvent* event, const std::function<bool(QKeyEvent*)>& press,
                const std::function<bool(QKeyEvent*)>& release);
bool IsEnter(int key);
// Four spaces in place of the selection.
void InsertTab(QPlainTextEdit* box);

// Remembers where the input box last changed and cuts it back to what fits one frame.
class InputLimit
{
public:
    // Hooks the box's document; `context` ends the hook.
    void Watch(QPlainTextEdit* box, QObject* context);
    // True while a cut is under way: the box's change handler does nothing then.
    bool Busy() const { return m_limiting; }
    // Where the last change is and how much came in, when that lies within `textSize`.
    std::optional<std::pair<qsizetype, qsizetype>> Change(qsizetype textSize) const;
    // Removes [from, to) from the box and forgets the change.
    void Cut(qsizetype from, qsizetype to);

private:
    QPlainTextEdit* m_box = nullptr;
    bool m_limiting = false;
    int m_changeAt = -1;   // where the input box last changed
    int m_changeAdded = 0; // and how many characters came in there
};

// After a change of the input box: a beep when `cut`, and `send` enabled while it holds text.
void AfterInputChange(bool cut, const MemberContext& ctx, QAction* send, const QPlainTextEdit& box);

} // namespace ConversationWindow
