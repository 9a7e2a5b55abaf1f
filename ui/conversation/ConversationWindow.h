#pragma once

#include "conversation/ColorText.h"
#include "core/FrameFit.h"
#include "core/MemberContext.h"
#include "core/ParserModule.h"
#include "ui/conversation/ConversationHost.h"
#include "ui/conversation/ConversationView.h"
#include "ui/platform/FirstShow.h"

#include <QMainWindow>
#include <QSize>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>

class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QPainter;
class QPlainTextEdit;
class QShowEvent;
class QToolBar;
class QToolButton;
class QVBoxLayout;

// What the conversation windows (the private message window, the private chat window, the
// room window) build and do alike: the form's frame, the view and its strips, the input box
// kept within one frame, the actions they share, the sound list, the own font and colour,
// placement, and the owner reached only through its host. Each window adds its own layout
// order, captions, keys, link and sending; the pieces below are called from its constructor.
//   class TfrmPM : public TConversationWindow { ... };
//   TfrmPM::TfrmPM(...) : TConversationWindow(ctx, host, userName, owner, PMForm)
//   { BuildSharedActions(...); BuildFrame(); ...; FinishBuilding(); }
class TConversationWindow : public FirstShow<QMainWindow>
{
    Q_OBJECT

public:
    // The window's names, designed sizes and help page.
    struct Form
    {
        QString name;      // objectName ("frmPM")
        QString className; // key of its saved size ("TfrmPM")
        QString title;
        QSize minimum;
        QSize size;
        QString helpPage; // on the network's web site ("help/pm.html")
    };

    ~TConversationWindow() override;

    QString FMyName; // the member

    // --- Sending, on the window's own link ---------------------------------------------------
    // False when the text was not sent because its frame would not fit (a box says so).
    virtual bool SendText(const QString& text) = 0;
    virtual void SendSound(int index) = 0;

    // True when the frame of the text fits one line, with the names and the own font now.
    bool InputFits(const QString& text) const;

    QString StatusText() const;
    void SetStatusText(const QString& text);
    // The status bar: "Last message received: " and the time of day.
    void NoteMessageReceived();
    const QString& LastMessageText() const { return FLastMessageText; }
    void AppendSystemLine(const QString& text);

    // --- Handlers ------------------------------------------------------------------------------
    // The window's own start, at its first show.
    void FormShow() override {}
    // Saves the own font and the window's size; always allows the close.
    virtual bool FormCloseQuery();
    void ActionSendExecute();
    // Keeps the input within one frame and enables ActionSend while it holds any text.
    void MemoOutChange();
    void ComboSoundClick(int index);
    void ActionExitExecute();
    // On the user the window's actions name (ActionUser); nothing when there is none.
    void ActionProfileExecute();
    void ActionFriendExecute();
    void ActionBlockExecute();
    void ActionHelpExecute();
    // The colour dialog for the own font; it knows plain colours only.
    void ActionFontColorExecute();
    void PbMainPaint(QPainter& painter, const QRect& box);

    TConversationView& View() const { return *MemoIn; }
    ConversationLooks& Looks() const { return MemoIn->Looks(); }

    // Widgets and actions by their names.
    QWidget* PbMain = nullptr;
    QWidget* PMain = nullptr;
    QLabel* Stat = nullptr;
    QWidget* PMid = nullptr;
    TConversationView* MemoIn = nullptr;
    QToolBar* TB = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolBFont = nullptr;
    QMenu* PopFont = nullptr;
    QComboBox* ComboSound = nullptr;
    QPlainTextEdit* MemoOut = nullptr;
    QToolBar* TBSend = nullptr;
    QToolButton* SendButton = nullptr;
    QMenuBar* MainMenu1 = nullptr;

    QAction* ActionSend = nullptr;
    QAction* ActionExit = nullptr;
    QAction* ActionProfile = nullptr;
    QAction* ActionFriend = nullptr;
    QAction* ActionBlock = nullptr;
    QAction* ActionHelp = nullptr;
    QAction* ActionFontColor = nullptr;

protected:
    // A top-level window of its own with `owner` as its parent; it frees itself when closed.
    TConversationWindow(const MemberContext& ctx, ConversationHost& host, const QString& userName,
                        QWidget* owner, Form form);

    // The user that the profile, friend and block actions name; empty for none.
    virtual QString ActionUser() const = 0;
    // Bytes the input text may take once escaped, with the names and the own font now.
    virtual qsizetype InputRoom() const = 0;
    // What a line break of the input box costs in the frame (FrameFit::LineFeedBytes unless
    // the window sends it as CR LF).
    virtual qsizetype LineBreakBytes() const { return FrameFit::LineFeedBytes; }
    // Keys of the input box; true when the key was taken.
    virtual bool MemoOutKeyPress(QKeyEvent* event) = 0;
    virtual bool MemoOutKeyUp(QKeyEvent* event) = 0;
    // After ActionSend sent the input and emptied the box.
    virtual void InputSent() {}

    // --- Building, in the window's own order -----------------------------------------------------
    // An action by its object name; a hint becomes its tool tip; `slot` runs on triggered.
    template <typename Window>
    QAction* MakeAction(const QString& name, const QString& caption, const QString& hint,
                        void (Window::*slot)())
    {
        QAction* action = MakeAction(name, caption, hint);
        if (slot)
            connect(action, &QAction::triggered, static_cast<Window*>(this), slot);
        return action;
    }
    QAction* MakeAction(const QString& name, const QString& caption, const QString& hint);
    // ActionSend, ActionExit, ActionProfile, ActionFriend, ActionBlock, ActionHelp and
    // ActionFontColor.
    void BuildSharedActions(const QString& exitCaption, const QString& helpHint);
    // The paint box as the central widget, inset by 5 pixels, the main panel in it; returns
    // the main panel's column.
    QVBoxLayout* BuildFrame();
    // A tool bar of text-only buttons of one width, filled with `fill` when given.
    QToolBar* BuildTopBar(const QString& name, std::initializer_list<QAction*> actions,
                          int buttonWidth, std::optional<TColor> fill = std::nullopt);
    // The banner strip in the main panel ("PTop", 40 pixels high), its banner into `banner`.
    QWidget* BuildBannerPanel(TBanner*& banner);
    // PMid holding the view MemoIn.
    void BuildViewPanel(ConversationKind kind);
    // The strip above the input box (emoticons, the font menu, the sound list); `iconSize`
    // is applied before the buttons come when it is valid.
    QWidget* BuildToolStrip(QWidget* parent, const QString& name, QSize iconSize = QSize());
    // The input box with the send button beside it, in a row of `panel`.
    void BuildInputStrip(QWidget* panel);
    void BuildStatusLabel();
    // The menu bar with its Files menu (save, close); AddHelpMenu adds the last one.
    void BuildMenuBar();
    void AddHelpMenu();
    // The names into the view, the focus into the input box, and a task bar button of its own.
    void FinishBuilding();
    static void FillWith(QWidget* w, TColor color);
    // `w`'s disabled caption in a grey that stands out from the light `ground` it lies on: the
    // style's own grey all but vanishes there.
    static void DimDisabledTextOn(QWidget* w, TColor ground);

    // --- Showing and sending -------------------------------------------------------------------
    // The saved size and state; a value that cannot be read is logged.
    void RestorePlacement();
    // Refuses a text whose frame would not fit with a box; else `send` writes it with the own
    // FontSpec and it is shown as the own line. While LinkUp() is false nothing is written
    // and the own line is followed by NotSentLine: a failure must not look like success.
    bool SendOwnText(const QString& text, const std::function<void(const QString&)>& send);
    // Whether what is typed can go out now; a window whose link can be down says so.
    virtual bool LinkUp() const { return true; }
    // The system line after a text that could not go out.
    void ReportNotSent();
    static const QString NotSentLine; // Your message was not sent.
    // A text as the view shows it: a line end added, typed emoticons made tokens.
    static QString DisplayText(const QString& text);
    void Log(const QString& text) const;

    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    const MemberContext& m_ctx;
    ConversationHost& m_host;
    TPar m_par;

private:
    // Cuts what was just typed or pasted back to what fits one frame; true when it cut.
    bool LimitInput();

    Form m_form;
    QString FLastMessageText;
    bool m_limiting = false;                  // a cut is under way: the change handler waits
    std::optional<FrameFit::Change> m_change; // where the input box last changed
};

// The box that refuses a text whose frame would not fit.
void WarnTooLong(const MemberContext& ctx, QWidget* parent);
// Four spaces in place of the selection of the input box.
void InsertTab(QPlainTextEdit* box);
// Characters [cut.from, cut.to) out of a text box, the caret where they were.
void RemoveText(QPlainTextEdit* box, const FrameFit::Cut& cut);
bool IsEnter(int key);
