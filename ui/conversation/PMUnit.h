#pragma once

#include "core/MemberContext.h"
#include "core/ParserModule.h"
#include "ui/conversation/ConversationHost.h"
#include "ui/conversation/ConversationView.h"
#include "ui/conversation/ConversationWindow.h"

#include <QMainWindow>
#include <QString>

// The private message window: messages and sounds with one partner through its host's
// server connection. It has no connection, timer or socket of its own. The main window makes
// it (owner and host), sets FPartner before showing it and hands it what the server relays
// for that partner; it frees itself when closed.
//   auto* pm = new TfrmPM(ctx, host, userName, mainWindow);
//   pm->FPartner = "anna";
//   pm->show();
class TfrmPM : public QMainWindow
{
    Q_OBJECT

public:
    // `userName` is the member's name (TfrmMain::FUserName); the window is a top-level
    // window of its own with `owner` as its parent.
    TfrmPM(const MemberContext& ctx, PMHost& host, const QString& userName,
           QWidget* owner = nullptr);
    ~TfrmPM() override;

    QString FMyName;  // the member
    QString FPartner; // set once, before the window is shown

    // --- What the main window hands on (the whole parameter text of the command) ------------
    // Each throws std::invalid_argument when a parameter it reads is missing or not a number;
    // the main window logs that and drops the command.
    // 1051: the line in the sender's font (unless the override is on), the text-in alert
    // when not in front (`alert`), the status time.
    void ShowIncomingMessage(const QString& params, bool alert = true);
    // 1054: a system line and the sound; an index outside 0..50 plays nothing.
    void ShowIncomingSound(const QString& params);
    // 1052 (the user name): to the front and the offline box.
    void ShowPartnerOffline(const QString& user);
    void ShowBlockedNotice(const QString& params); // 1056
    void ShowRefusedNotice(const QString& params); // 1058

    // --- Sending ---------------------------------------------------------------------------
    // Builds 1050 and hands it to the host (sent only while connected); the own line is
    // shown either way. A text whose frame would not fit a line is refused with a box, and
    // false is returned: nothing is sent or shown.
    bool SendText(const QString& text);
    // Builds 1053 and hands it to the host; the sound plays here in any case.
    void SendSound(int index);
    // The status bar: "Last message received: " and the time of day.
    void NoteMessageReceived();

    // --- Handlers --------------------------------------------------------------------------
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void ActionSendExecute();
    // Keeps the input within one frame and enables ActionSend while it holds any text.
    void MemoOutChange();
    void ComboSoundClick(int index);
    void ActionExitExecute();
    void ActionCamExecute();
    void ActionPChatExecute();
    void ActionProfileExecute();
    void ActionFriendExecute();
    void ActionBlockExecute();
    void ActionHelpExecute();
    void ActionFontColorExecute();
    void PbMainPaint(QPainter& painter, const QRect& box);

    // True when the 1050 frame of the text fits one line, with the names and the own font now.
    bool InputFits(const QString& text) const;
    QString StatusText() const;

    TConversationView& View() const { return *MemoIn; }
    ConversationLooks& Looks() const { return MemoIn->Looks(); }

    // Widgets and actions by their names.
    QWidget* PbMain = nullptr;
    QLabel* Stat = nullptr;
    QWidget* PMain = nullptr;
    QToolBar* TBMain = nullptr;
    QWidget* PTop = nullptr;
    TBanner* ImgUrl = nullptr;
    QWidget* PMid = nullptr;
    TConversationView* MemoIn = nullptr;
    QWidget* PTB = nullptr;
    QToolBar* TB = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolBFont = nullptr;
    QMenu* PopFont = nullptr;
    QComboBox* ComboSound = nullptr;
    QWidget* PBot = nullptr;
    QPlainTextEdit* MemoOut = nullptr;
    QToolBar* TBSend = nullptr;
    QToolButton* SendButton = nullptr;
    QMenuBar* MainMenu1 = nullptr;

    QAction* ActionSend = nullptr;
    QAction* ActionExit = nullptr;
    QAction* ActionCam = nullptr;
    QAction* ActionPChat = nullptr;
    QAction* ActionProfile = nullptr;
    QAction* ActionFriend = nullptr;
    QAction* ActionBlock = nullptr;
    QAction* ActionHelp = nullptr;
    QAction* ActionFontColor = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildActions();
    void BuildForm();
    void BuildMenu();
    // Cuts what was just typed or pasted back to what fits one frame; true when it cut.
    bool LimitInput();
    bool MemoOutKeyPress(QKeyEvent* event);
    bool MemoOutKeyUp(QKeyEvent* event);

    const MemberContext& m_ctx;
    PMHost& m_host;
    TPar m_par;
    bool m_shown = false;
    ConversationWindow::InputLimit m_input;
};
