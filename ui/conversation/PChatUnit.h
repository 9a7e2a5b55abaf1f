#pragma once

#include "core/MemberContext.h"
#include "core/kivSocket.h"
#include "ui/conversation/ConversationHost.h"
#include "ui/conversation/ConversationWindow.h"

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
class TfrmPChat : public TConversationWindow
{
    Q_OBJECT

public:
    // `userName` is the member's name (TfrmMain::FUserName); the window is a top-level
    // window of its own with `owner` as its parent.
    TfrmPChat(const MemberContext& ctx, PChatHost& host, const QString& userName,
              QWidget* owner = nullptr);
    ~TfrmPChat() override;

    QString FPartner; // captions, lines and notices name the partner by this alone

    // --- Opening ---------------------------------------------------------------------------
    // Listening side: the accepted socket, connected. The window uses it until it closes and
    // releases it then; the socket may stay another object's child.
    void AdoptSocket(TkivSocket* socket);
    void AcceptSession();
    // Connecting side: a socket of the window's own, connected to the inviter.
    void StartConnecting(const QString& address, quint16 port);

    // --- Operations ------------------------------------------------------------------------
    // False when the text was not sent because its frame would not fit one read of the
    // partner (a box says so). A text while the link is down shows "Connection was lost".
    bool SendText(const QString& text) override;
    void SendSound(int index) override;
    void NoteTyping();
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
    // Saves as every conversation window does, then ends the link.
    bool FormCloseQuery() override;
    void TimeTypeTimer();
    void TimerTSentTimer();
    void TimeCloseTimer();
    void ActionFileExecute();
    void ActionMicExecute();
    void ActionSpeakersExecute();

    bool Authorized() const { return FAuthorized; }
    TkivSocket* Socket() const { return FSocket; }
    bool LinkConnected() const { return FSocket && FSocket->isConnected(); }

    // Widgets, timers and actions of this window's own.
    QToolBar* TopBar = nullptr;
    QWidget* PBot = nullptr;
    QWidget* Ptb = nullptr;
    QWidget* PMemoOut = nullptr;
    QTimer* TimeType = nullptr;
    QTimer* TimerTSent = nullptr;
    QTimer* TimeClose = nullptr;

    QAction* ActionCam = nullptr;
    QAction* ActionVoice = nullptr;
    QAction* ActionFile = nullptr;
    QAction* ActionMic = nullptr;
    QAction* ActionSpeakers = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    QString ActionUser() const override { return FPartner; }
    qsizetype InputRoom() const override;
    bool MemoOutKeyPress(QKeyEvent* event) override;
    bool MemoOutKeyUp(QKeyEvent* event) override;
    // No typing notice follows a sent message.
    void InputSent() override;

private:
    // The actions, the form and the menus.
    void BuildForm();
    void BuildActions();
    void BuildMenu();
    void HookSocket(TkivSocket* socket);
    // Ends the link at once without a line: input stops, pending output still goes.
    void CloseLink();
    void ReleaseSocket();
    void ReceiveText(const QString& params);
    void ReceiveSound(const QString& params);
    void ReceiveCamInvitation();
    void ReceiveVoiceInvitation();
    void SyncNames();

    PChatHost& m_chatHost;
    QPointer<TkivSocket> FSocket;
    bool FAuthorized = false;
    bool m_wasConnected = false; // the link was up: its end is a session closed
    bool m_closingLink = false;  // the window itself is ending the link
    int m_closeTag = 0;          // TimeClose's repeats
};
