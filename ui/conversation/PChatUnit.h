#pragma once

#include "core/MemberContext.h"
#include "core/ParserModule.h"
#include "core/kivSocket.h"
#include "ui/conversation/ConversationHost.h"
#include "ui/conversation/ConversationView.h"
#include "ui/conversation/ConversationWindow.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

class QTimer;

// The window of one direct conversation: text with fonts, emoticons, sounds and typing notices
// on its own chat link to the partner's client. It frees itself when closed; the link is
// never reopened, a new conversation needs a new window.
//
// Listening side (the member invited; the peer listener read the partner's 3001):
//   auto* chat = new TfrmPChat(ctx, host, userName, mainWindow);
//   chat->FPartner = partner;
//   chat->AdoptSocket(socket);  // hooks the handlers before anything is sent
//   chat->AcceptSession();      // sends 3002
//   chat->show();
// Connecting side (the member accepted an invitation):
//   auto* chat = new TfrmPChat(ctx, host, userName, mainWindow);
//   chat->FPartner = inviter;
//   chat->show();
//   chat->StartConnecting(address, port); // answers the inviter's 3000 with 3001 itself
class TfrmPChat : public QMainWindow
{
    Q_OBJECT

public:
    // `userName` is the member's name (TfrmMain::FUserName); the window is a top-level
    // window of its own with `owner` as its parent.
    TfrmPChat(const MemberContext& ctx, PChatHost& host, const QString& userName,
              QWidget* owner = nullptr);
    ~TfrmPChat() override;

    QString FMyName;  // the member
    QString FPartner; // captions, lines and notices name the partner by this alone

    // --- Opening ---------------------------------------------------------------------------
    // Listening side: the accepted socket, connected. The window uses it until it closes and
    // releases it then; the socket may stay another object's child.
    void AdoptSocket(TkivSocket* socket);
    void AcceptSession();
    // Connecting side: a socket of the window's own, connected to the inviter.
    void StartConnecting(const QString& address, quint16 port);

    // --- Operations ------------------------------------------------------------------------
    void SetStatusText(const QString& text);
    QString StatusText() const;
    void AppendSystemLine(const QString& text);
    // False when the text was not sent because its frame would not fit one read of the
    // partner (a box says so). A text while the link is down shows "Connection was lost".
    bool SendText(const QString& text);
    void SendSound(int index);
    void NoteTyping();
    void NoteMessageReceived();
    void SessionAccepted();
    // The table of error texts; then the link closes after its pending output.
    void ReportSocketError(int code);
    void SetVoiceOffUI();

    // --- Socket handlers -------------------------------------------------------------------
    void SocketSessionConnected(int code);
    void SocketSessionClosed(int code);
    void SocketChangeState(LineSocket::State state);
    void SocketError(int code);
    void SocketDataAvailable(const QByteArray& piece);
    void ProcessPeerLine(const QString& line);
    // Throws std::invalid_argument for a line that cannot be handled.
    void HandlePeerCommand(int command, const QString& params);

    // --- Handlers --------------------------------------------------------------------------
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void ActionSendExecute();
    // Keeps the input within one frame and enables ActionSend while it holds any text.
    void MemoOutChange();
    void ComboSoundClick(int index);
    void TimeTypeTimer();
    void TimerTSentTimer();
    void TimeCloseTimer();
    void ActionExitExecute();
    void ActionProfileExecute();
    void ActionBlockExecute();
    void ActionHelpExecute();
    void ActionFriendExecute();
    void ActionFileExecute();
    void ActionMicExecute();
    void ActionSpeakersExecute();
    void ActionFontColorExecute();
    void PbMainPaint(QPainter& painter, const QRect& box);

    // True when the 3003 frame of the text fits one read, with the names and own font now.
    bool InputFits(const QString& text) const;

    bool Authorized() const { return FAuthorized; }
    TkivSocket* Socket() const { return FSocket; }
    bool LinkConnected() const { return FSocket && FSocket->isConnected(); }
    const QString& LastMessageText() const { return FLastMessageText; }

    TConversationView& View() const { return *MemoIn; }
    ConversationLooks& Looks() const { return MemoIn->Looks(); }

    // Widgets, timers and actions by their names.
    QWidget* PbMain = nullptr;
    QLabel* Stat = nullptr;
    QWidget* PMain = nullptr;
    QToolBar* TopBar = nullptr;
    QWidget* PMid = nullptr;
    TConversationView* MemoIn = nullptr;
    QWidget* PBot = nullptr;
    QWidget* Ptb = nullptr;
    QToolBar* TB = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolBFont = nullptr;
    QMenu* PopFont = nullptr;
    QComboBox* ComboSound = nullptr;
    QWidget* PMemoOut = nullptr;
    QPlainTextEdit* MemoOut = nullptr;
    QToolBar* TBSend = nullptr;
    QToolButton* SendButton = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QTimer* TimeType = nullptr;
    QTimer* TimerTSent = nullptr;
    QTimer* TimeClose = nullptr;

    QAction* ActionSend = nullptr;
    QAction* ActionExit = nullptr;
    QAction* ActionCam = nullptr;
    QAction* ActionVoice = nullptr;
    QAction* ActionFile = nullptr;
    QAction* ActionFriend = nullptr;
    QAction* ActionProfile = nullptr;
    QAction* ActionBlock = nullptr;
    QAction* ActionHelp = nullptr;
    QAction* ActionMic = nullptr;
    QAction* ActionSpeakers = nullptr;
    QAction* ActionFontColor = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildActions();
    void BuildForm();
    void BuildMenu();
    void HookSocket(TkivSocket* socket);
    // Ends the link at once without a line: input stops, pending output still goes.
    void CloseLink();
    void ReleaseSocket();
    void ReceiveText(const QString& params);
    void ReceiveSound(const QString& params);
    void ReceiveCamInvitation(const QString& params);
    void ReceiveVoiceInvitation(const QString& params);
    void SyncNames();
    void Log(const QString& text) const;
    // Cuts what was just typed or pasted back to what fits one frame; true when it cut.
    bool LimitInput();
    bool MemoOutKeyPress(QKeyEvent* event);
    bool MemoOutKeyUp(QKeyEvent* event);

    const MemberContext& m_ctx;
    PChatHost& m_host;
    TPar m_par;
    QPointer<TkivSocket> FSocket;
    bool FAuthorized = false;
    QString FLastMessageText;
    bool m_wasConnected = false; // the link was up: its end is a session closed
    bool m_closingLink = false;  // the window itself is ending the link
    ConversationWindow::InputLimit m_input;
    int m_closeTag = 0; // TimeClose's repeats
    // Kept from the partner's invitations (cam and voice are not offered by this window).
    QString FCamAddr, FCamPort, FVoiceAddr, FVoicePort;
    int FVoiceToken = 0;
};
