// The private chat window's link: opening on either side, the socket's events, the
// dispatcher, text, sounds, typing notices and the keys of the input box.

#include "ui/conversation/PChatUnit.h"

#include "core/MessageParams.h"
#include "core/PeerChatLink.h"
#include "core/protocol/Commands.h"
#include "platform/Sounds.h"

#include <QAction>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <stdexcept>

namespace {

const QString ConnectionLost = QStringLiteral("Connection was lost");

} // namespace

// --- Opening ---------------------------------------------------------------------------------

void TfrmPChat::HookSocket(TkivSocket* socket)
{
    FSocket = socket;
    m_wasConnected = socket->isConnected();
    socket->setReceiveSize(PChat::ReceiveSize);
    socket->setLineMode(true);
    // A failure inside a handler of the link's own events must not unwind through the
    // socket's call: it is logged and the link ends.
    const auto guarded = [this](auto handler) {
        return [this, handler](auto&&... args) {
            try {
                (this->*handler)(args...);
            } catch (const std::exception& e) {
                SocketBgException(QString::fromUtf8(e.what()));
            }
        };
    };
    connect(socket, &LineSocket::stateChanged, this, guarded(&TfrmPChat::SocketChangeState));
    connect(socket, &LineSocket::errorOccurred, this, guarded(&TfrmPChat::SocketErrorEvent));
    // Lines that reached the socket before the hand-off follow now, in order.
    connect(socket, &LineSocket::lineReceived, this, guarded(&TfrmPChat::SocketDataAvailable));
}

void TfrmPChat::SocketErrorEvent(int code, const QString&)
{
    // Before the link was up an error is the end of the attempt to connect.
    if (m_wasConnected)
        SocketError(code);
    else
        SocketSessionConnected(code);
}

void TfrmPChat::SocketBgException(const QString& message)
{
    Log(QStringLiteral("PChat Socket Exception: ") + message);
    CloseLink();
}

void TfrmPChat::AdoptSocket(TkivSocket* socket)
{
    if (!socket || FSocket || m_closingLink)
        return;
    HookSocket(socket);
}

void TfrmPChat::AcceptSession()
{
    if (FSocket)
        FSocket->SendCommand(PEER_CHAT_ACCEPTED, QString());
    setWindowTitle(FPartner + QStringLiteral(" - Private Chat"));
    AppendSystemLine(QStringLiteral("Chatting with ") + FPartner);
    FAuthorized = true;
}

void TfrmPChat::StartConnecting(const QString& address, quint16 port)
{
    // A link is never reopened: a new conversation needs a new window.
    if (FSocket || m_closingLink || m_wasConnected)
        return;
    AppendSystemLine(QStringLiteral("Connecting to ") + FPartner);
    auto* socket = new TkivSocket(this);
    HookSocket(socket);
    socket->connectToHost(address, port);
}

void TfrmPChat::SessionAccepted()
{
    setWindowTitle(FPartner + QStringLiteral(" - Private Chat"));
    FAuthorized = true;
    SetStatusText(QString());
    AppendSystemLine(QStringLiteral("Chatting with ") + FPartner);
}

// --- Socket events ---------------------------------------------------------------------------

void TfrmPChat::SocketSessionConnected(int code)
{
    if (code == 0) {
        setWindowTitle(QStringLiteral("Initiating Private Chat"));
        AppendSystemLine(QStringLiteral("Connected to ") + FPartner +
                         QStringLiteral(" waiting for authorization..."));
        return;
    }
    setWindowTitle(QStringLiteral("Could not establish Private Chat"));
    AppendSystemLine(QStringLiteral("Could not establish connection to ") + FPartner);
    ReportSocketError(code);
}

void TfrmPChat::SocketSessionClosed(int code)
{
    // The window stays open with its conversation; nothing reconnects.
    AppendSystemLine(code != 0 ? QStringLiteral("The User is not online...")
                               : QStringLiteral("Connection Closed"));
}

void TfrmPChat::SocketChangeState(LineSocket::State state)
{
    switch (state) {
    case LineSocket::State::Invalid:
        FAuthorized = false;
        break;
    case LineSocket::State::Connecting:
        FAuthorized = false;
        SetStatusText(QStringLiteral("Connecting..."));
        break;
    case LineSocket::State::Connected:
        if (!m_wasConnected) {
            m_wasConnected = true;
            SocketSessionConnected(0);
        }
        FAuthorized = false;
        SetStatusText(QStringLiteral("Connected..."));
        break;
    case LineSocket::State::Closed:
        FAuthorized = false;
        SetStatusText(QStringLiteral("Connection Closed..."));
        // A link the window ended itself closes without a line; a partner who reset it (a
        // crash, a cable pulled) ends it with an error code.
        if (m_wasConnected && !m_closingLink)
            SocketSessionClosed(FSocket ? FSocket->closeError() : 0);
        ReleaseSocket();
        break;
    }
}

void TfrmPChat::SocketError(int code)
{
    ReportSocketError(code);
}

void TfrmPChat::ReportSocketError(int code)
{
    AppendSystemLine(PChat::ErrorText(code));
    Log(PChat::ErrorLogLine(code));
    CloseLink();
    if (m_ctx.sounds)
        m_ctx.sounds->beep();
}

void TfrmPChat::CloseLink()
{
    m_closingLink = true;
    if (FSocket)
        FSocket->close(); // reports Closed at once, which releases the socket
    ReleaseSocket();
}

void TfrmPChat::ReleaseSocket()
{
    TkivSocket* socket = FSocket;
    if (!socket)
        return;
    FSocket = nullptr;
    disconnect(socket, nullptr, this, nullptr);
    if (socket->state() == LineSocket::State::Connected ||
        socket->state() == LineSocket::State::Connecting)
        socket->close();
    // Deferred: the close is reported from inside the socket's own call.
    socket->deleteLater();
}

void TfrmPChat::SocketDataAvailable(const QByteArray& piece)
{
    if (piece.isEmpty() || !LinkConnected())
        return;
    ProcessPeerLine(TPar::PreparedLine(piece));
}

void TfrmPChat::ProcessPeerLine(const QString& line)
{
    if (line.isEmpty())
        return;
    try {
        const int command = TPar::CommandOf(line);
        const QString params = TPar::ParamsOf(line);
        if (LinkConnected())
            HandlePeerCommand(command, params);
    } catch (const std::exception&) {
        CloseLink();
        Log(QStringLiteral("Process PChat Command: ") + line);
    }
}

void TfrmPChat::HandlePeerCommand(int command, const QString& params)
{
    if (!LinkConnected())
        return;
    switch (command) {
    case PEER_HELLO:
        FSocket->SendCommand(PEER_CHAT_OPEN, FMyName);
        break;
    case PEER_CHAT_ACCEPTED:
        SessionAccepted();
        break;
    case PEER_TEXT:
        ReceiveText(params);
        break;
    case PEER_SOUND:
        ReceiveSound(params);
        break;
    case PEER_TYPING:
        // A running notice is not restarted: it ends 5 seconds after the first one.
        if (!TimeType->isActive())
            TimeType->start();
        SetStatusText(FPartner + QStringLiteral(" is typing a message"));
        break;
    case PEER_CAM_INVITE:
        ReceiveCamInvitation(params);
        break;
    case PEER_VOICE_INVITE:
        ReceiveVoiceInvitation(params);
        break;
    case PEER_CAM_DECLINED:
        AppendSystemLine(FPartner + QStringLiteral(" has declined your cam invitation."));
        break;
    case PEER_VOICE_DECLINED:
        AppendSystemLine(FPartner + QStringLiteral(" has declined your voice chat invitation."));
        SetVoiceOffUI();
        break;
    case PEER_VOICE_UNABLE:
        SetVoiceOffUI();
        AppendSystemLine(FPartner + QStringLiteral(" is unable to do voice chat."));
        break;
    default:
        // 3001, 9999 and anything else end the link without a word.
        CloseLink();
        break;
    }
}

// --- Text and sounds -------------------------------------------------------------------------

void TfrmPChat::ReceiveText(const QString& params)
{
    const std::optional<TextMessage> text = ReadTextMessage(params);
    if (!text)
        throw std::invalid_argument("chat text: missing parameter");
    // A font the window must read (its override off) whose size or style is no number ends
    // the link like any other line the window cannot take apart.
    if (!Looks().TakeReadableIncomingFont(text->fontSpec))
        throw std::invalid_argument("chat text: unreadable font");
    SyncNames();
    // Shown under the partner's name, whoever the sender field names.
    MemoIn->ShowIncomingLine(FPartner, DisplayText(text->text));
    NoteMessageReceived();
}

void TfrmPChat::ReceiveSound(const QString& params)
{
    const std::optional<SoundMessage> sound = ReadSoundMessage(params);
    if (!sound)
        throw std::invalid_argument("chat sound: missing parameter or index");
    AppendSystemLine(FPartner + QStringLiteral(" sent a sound"));
    m_par.PlaySoundNamed(sound->index); // an index outside the table plays nothing
}

qsizetype TfrmPChat::InputRoom() const
{
    return PChat::ReceiveSize -
           PChat::TextFrameBytes(FPartner, FMyName, QString(), Looks().OutgoingFontSpec());
}

bool TfrmPChat::SendText(const QString& text)
{
    if (!LinkConnected()) {
        AppendSystemLine(ConnectionLost);
        ReportNotSent();
        return true;
    }
    SyncNames();
    return SendOwnText(text, [&](const QString& fontSpec) {
        FSocket->SendCommand(PEER_TEXT, TextMessageParams(FPartner, FMyName, text, fontSpec));
    });
}

void TfrmPChat::SendSound(int index)
{
    if (!LinkConnected()) {
        AppendSystemLine(ConnectionLost);
        return;
    }
    FSocket->SendCommand(PEER_SOUND, SoundMessageParams(FPartner, FMyName, index));
    m_par.PlaySoundNamed(index);
}

void TfrmPChat::InputSent()
{
    TimerTSent->stop();
}

// --- Typing notices --------------------------------------------------------------------------

void TfrmPChat::NoteTyping()
{
    // At most two notices in each period: one now, one when the timer expires.
    if (TimerTSent->isActive())
        return;
    TimerTSent->start();
    if (LinkConnected() && FAuthorized)
        FSocket->SendCommand(PEER_TYPING, QString());
}

void TfrmPChat::TimerTSentTimer()
{
    TimerTSent->stop();
    if (LinkConnected() && FAuthorized)
        FSocket->SendCommand(PEER_TYPING, QString());
}

void TfrmPChat::TimeTypeTimer()
{
    SetStatusText(LastMessageText());
    TimeType->stop();
}

// --- The input box ---------------------------------------------------------------------------

bool TfrmPChat::MemoOutKeyPress(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        InsertTab(MemoOut);
        return true;
    }
    // The input box takes no line break from the keyboard, Ctrl or not; Enter sends on release.
    return IsEnter(key);
}

bool TfrmPChat::MemoOutKeyUp(QKeyEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier)
        return true;
    if (IsEnter(event->key())) {
        if (!event->isAutoRepeat())
            ActionSend->trigger(); // does nothing while the input box is empty
        return true;
    }
    NoteTyping();
    return false;
}
