#pragma once

#include "core/MemberContext.h"
#include "core/kivSocket.h"
#include "media/CamMod.h"
#include "media/VoiceMod.h"
#include "ui/conversation/ConversationHost.h"
#include "ui/conversation/ConversationWindow.h"

#include <QPointer>
#include <QString>

class QCheckBox;
class QFrame;
class QLabel;
class QPainter;
class QSlider;
class QTimer;
class QToolButton;
class TLevelMeter;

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
//
// Voice: "Voice On" invites the partner (3051 with a random token); the partner's Accept makes
// its voice module open two voice links to the member's listener, which hands them to this
// window's module by the token (AttachVoiceOut, AttachVoiceIn). The module calls back through
// VoiceOwner and is released with deleteLater, never inside its own events.
//
// Cam: "Webcam" opens the member's private cam for the partner (from the chat link's address
// only) and sends 3050 with the cam listen port; the partner's Accept shows the member's cam
// in the partner's cam panel through an in-chat viewer (TCamView), released the same way.
class TfrmPChat : public TConversationWindow, public VoiceOwner, public CamViewHost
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

    // --- Voice -----------------------------------------------------------------------------
    int FPendingInvitation = -1; // what the invitation panel asks: 0 cam, 1 voice
    QString FVoiceAddr;          // the chat link's remote address at the last 3051
    QString FVoicePort;          // its listen port
    int FVoiceToken = 0;         // its token
    int Tag = 0;                 // the token of this window's last voice invitation
    TVoice* Voice() const { return FVoice; }

    void ActionVoiceExecute(bool checked);
    void InviteToVoice();
    // A new module (a running one of this window is released); false when this computer
    // cannot do voice.
    bool CreateVoice();
    void ShowInvitationPanel(int kind);
    void AcceptVoice();
    void ButAcceptClick();
    void ButDeclineClick();
    void TimeReqTimer();
    void TalkButtonMouseDown();
    void TalkButtonMouseUp();
    void CheckHFreeClick();
    void VoiceBarChange();
    void SetVoiceVolume(int position);
    void SetVoiceOnUI();
    void SetVoiceOffUI();
    void DrawOutLevel(int level) override;
    void DrawInLevel(int level) override;
    // The peer listener's hand-off of a voice link: false (the socket is closed by the
    // caller) when no module waits for that direction.
    bool AttachVoiceOut(TkivSocket* socket);
    bool AttachVoiceIn(TkivSocket* socket);

    // --- Cam -------------------------------------------------------------------------------
    QString FCamAddr; // the chat link's remote address at the last 3050
    QString FCamPort; // the partner's cam listen port from it
    TCamView* CamView() const { return FCamView; }

    void ActionCamExecute();
    void InviteToCam();
    // Watches the owner's cam at the address and port in the cam panel (medium); a running
    // view is replaced. Nothing for an empty owner.
    void StartCamView(const QString& owner, const QString& address, const QString& port);
    // 0 hides the cam panel; 1, 2, 3 show it small, medium, large; anything else does nothing.
    void SetCamPanelSize(int size);
    void PopCamPopup();
    void ActionCamSmExecute() { SetCamPanelSize(1); }
    void ActionCamMedExecute() { SetCamPanelSize(2); }
    void ActionCamLrgExecute() { SetCamPanelSize(3); }
    void ActionCloseCamExecute();
    // The viewer ended (Close Cam, the window's close, its link's end): the panel hides and
    // the viewer goes once its own event has returned.
    void CamViewClosed() override;
    void PbCamPaint(QPainter& painter, const QRect& box);

    // --- Socket handlers -------------------------------------------------------------------
    void SocketSessionConnected(int code);
    void SocketSessionClosed(int code);
    void SocketChangeState(LineSocket::State state);
    void SocketError(int code);
    // A failure inside one of the handlers above: logged, and the link ends.
    void SocketBgException(const QString& message);
    void SocketDataAvailable(const QByteArray& piece);
    void ProcessPeerLine(const QString& line);
    // Throws std::invalid_argument for a line that cannot be handled.
    void HandlePeerCommand(int command, const QString& params);

    // --- Handlers --------------------------------------------------------------------------
    void FormShow() override;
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

    QFrame* PReq = nullptr; // the invitation panel over the view
    QLabel* LabReq = nullptr;
    QToolButton* ButAccept = nullptr;
    QToolButton* ButDecline = nullptr;
    QTimer* TimeReq = nullptr;
    QWidget* PVoice = nullptr; // the voice controls at the right of the input row
    QToolButton* TalkButton = nullptr;
    QSlider* VoiceBar = nullptr;
    TLevelMeter* PBOut = nullptr; // sound recorded here
    TLevelMeter* PBIn = nullptr;  // sound received
    QCheckBox* CheckHFree = nullptr;

    QWidget* PCam = nullptr; // the cam panel at the right of the view
    QWidget* PbCam = nullptr;
    QWidget* PCamCont = nullptr;
    QLabel* CamImage = nullptr;
    QLabel* LabCamInfo = nullptr;
    QToolButton* CamSzButton = nullptr;
    QMenu* PopCam = nullptr;
    QAction* ActionCamSm = nullptr;
    QAction* ActionCamMed = nullptr;
    QAction* ActionCamLrg = nullptr;
    QAction* ActionCloseCam = nullptr;

protected:
    // FormShow at every show but one from the task bar, not only at the first.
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
    void SocketErrorEvent(int code, const QString& description);
    // Ends the link at once without a line: input stops, pending output still goes.
    void CloseLink();
    void ReleaseSocket();
    void ReceiveText(const QString& params);
    void ReceiveSound(const QString& params);
    void ReceiveCamInvitation(const QString& params);
    void ReceiveVoiceInvitation(const QString& params);
    void SyncNames();
    void BuildVoiceControls();
    void BuildInvitationPanel();
    // Releases the module without a word from it: deleteLater, after its own event returned.
    void ReleaseVoice();
    // A voice module of the member runs, in this window or another.
    bool VoiceBusyElsewhere() const;
    // The same, the module of the voice invitation the panel asks about left out.
    bool VoiceBusyButTheAskedOne() const;
    bool VoiceInvitationAsked() const;
    void BuildCamPanel();
    // Lets go of the viewer without a word from it (deleteLater).
    void ReleaseCamView();

    // VoiceOwner
    void ShowStatus(const QString& text) override { SetStatusText(text); }
    void ShowLine(const QString& text) override { AppendSystemLine(text); }
    void VoiceStarted() override { SetVoiceOnUI(); }
    void VoiceEnded() override { SetVoiceOffUI(); }
    bool HandsFree() const override;
    // VoiceOwner and CamViewHost
    void LogError(const QString& text) override { Log(text); }
    // CamViewHost
    QString OwnUserName() const override { return FMyName; }
    void SetCamInfo(const QString& text) override;
    void ShowCamImage(const QImage& picture) override;

    PChatHost& m_chatHost;
    QPointer<TkivSocket> FSocket;
    QPointer<TVoice> FVoice;
    QPointer<TCamView> FCamView;
    bool FAuthorized = false;
    bool m_wasConnected = false; // the link was up: its end is a session closed
    bool m_closingLink = false;  // the window itself is ending the link
    int m_closeTag = 0;          // TimeClose's repeats
};
