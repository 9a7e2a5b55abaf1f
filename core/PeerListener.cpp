#include "core/PeerListener.h"

#include "core/ParserModule.h"
#include "core/kivSocket.h"
#include "platform/Prompts.h"

namespace {

// Deletion is deferred: the close may be reported from inside one of the socket's own
// signals, or from inside the adopting window's handler.
void releaseWhenClosed(TkivSocket* socket)
{
    QObject::connect(socket, &LineSocket::stateChanged, socket, [socket](LineSocket::State s) {
        if (s == LineSocket::State::Closed)
            socket->deleteLater();
    });
}

} // namespace

PeerListener::PeerListener(const MemberContext& ctx, PeerHost& host, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_host(host)
{
}

PeerListener::~PeerListener() = default;

QString PeerListener::SocketErrorLine(int code)
{
    return QStringLiteral("gSocket Error ") + QString::number(code) + QStringLiteral(" : ") +
           (code == 0 ? QStringLiteral("Undetermined Winsock Error")
                      : LineSocket::WinsockDescription(code));
}

bool PeerListener::StartListener(const QString& port)
{
    if (IsListening())
        return true;
    // Without the network module (its loader says why on stderr) this is a listen that
    // failed for an unknown reason.
    if (!m_server) {
        if (NetBackend* net = LoadNetBackend())
            m_server = net->createServer(this, *this);
    }
    if (m_server)
        m_server->close();
    bool ok = false;
    const uint number = port.trimmed().toUInt(&ok);
    int code = 0;
    if (m_server && ok && number <= 65535) {
        if (m_server->listen(m_address, quint16(number))) {
            m_listenError = 0;
            return true;
        }
        // Qt's own error names the cause; errno may have changed on the way back from it.
        code = LineSocket::WinsockCode(m_server->serverError(), 0, m_server->errorString());
    }
    m_listenError = code;
    // Every listing calls this again, so a port taken now is tried once a minute.
    m_host.LogError(QStringLiteral("Starting Listener"));
    gSocketErrorHandler(code);
    return false;
}

bool PeerListener::IsListening() const
{
    return m_server && m_server->isListening();
}

quint16 PeerListener::ServerPort() const
{
    return IsListening() ? m_server->serverPort() : 0;
}

void PeerListener::CloseListener()
{
    if (m_server)
        m_server->close();
}

int PeerListener::WaitingCount() const
{
    int n = 0;
    for (const QPointer<TkivSocket>& s : m_waiting)
        n += s ? 1 : 0;
    return n;
}

void PeerListener::gSocketErrorHandler(int code)
{
    m_host.LogError(SocketErrorLine(code));
    CloseListener();
}

void PeerListener::ListenerAcceptError()
{
    const int code = LineSocket::WinsockCode(m_server->serverError(), 0, m_server->errorString());
    m_host.LogError(QStringLiteral("Incoming Session Error"));
    gSocketErrorHandler(code);
}

void PeerListener::ListenerSessionAvailable()
{
    while (NetStream* connection = m_server->nextPendingConnection()) {
        auto* socket = new TkivSocket(this);
        // One line read before the hand-off: a first command never needs more.
        socket->setReceiveSize(MaxFrameBytes);
        socket->setLineMode(true);
        releaseWhenClosed(socket);
        connect(socket, &LineSocket::lineReceived, this,
                [this, socket](const QByteArray& piece) { gSocketDataAvailable(socket, piece); });
        // An error before the hand-off only ends that connection.
        connect(socket, &LineSocket::errorOccurred, this, [socket] { socket->close(); });
        connect(socket, &LineSocket::stateChanged, this, [this, socket](LineSocket::State s) {
            if (s == LineSocket::State::Closed)
                m_waiting.removeAll(socket);
        });
        m_waiting.removeAll(nullptr);
        while (m_waiting.size() >= MaxWaiting) {
            const QPointer<TkivSocket> oldest = m_waiting.takeFirst();
            if (oldest)
                oldest->close();
        }
        m_waiting << socket;
        socket->adopt(connection);
        if (!socket->SendCommand(PEER_HELLO, QString()))
            m_host.LogError(QStringLiteral("Incoming Socket Exception"));
    }
}

void PeerListener::gSocketDataAvailable(TkivSocket* socket, const QByteArray& piece)
{
    if (piece.isEmpty())
        return;
    ProcessPeerLine(piece, socket);
}

void PeerListener::ProcessPeerLine(const QByteArray& piece, TkivSocket* socket)
{
    const TPar::Line line = TPar::ParseLine(piece);
    // While the server connection is down the line is dropped; the peer's next one is routed
    // once it is back.
    if (!m_host.ServerConnected())
        return;
    DispatchPeerCommand(line.command, line.params, socket);
}

void PeerListener::DispatchPeerCommand(int command, const QString& params, TkivSocket* socket)
{
    if (!socket->isConnected()) {
        socket->close();
        return;
    }
    switch (command) {
    case PEER_CHAT_OPEN:
        AcceptPrivateChat(params, socket);
        return;
    case PEER_FILE_REQUEST:
        AcceptFileSession(params, socket);
        return;
    case PEER_VOICE_OUT:
        AttachVoice(params, socket, PeerVoiceLink::Out);
        return;
    case PEER_VOICE_IN:
        AttachVoice(params, socket, PeerVoiceLink::In);
        return;
    default:
        socket->close();
        return;
    }
}

void PeerListener::HandOff(TkivSocket* socket)
{
    disconnect(socket, nullptr, this, nullptr);
    m_waiting.removeAll(socket);
}

bool PeerListener::ConnectionLost(TkivSocket* socket, const QString& text)
{
    if (socket->isConnected())
        return false;
    if (m_ctx.prompts)
        m_ctx.prompts->message(m_host.DialogParent(), QStringLiteral("Connection Closed"), text,
                               Prompts::Icon::Information, Prompts::Buttons::Ok);
    socket->close();
    return true;
}

void PeerListener::AcceptPrivateChat(const QString& params, TkivSocket* socket)
{
    // The whole parameter text is the connector's name, shown as it wrote it.
    const QString partner = params;
    if (!m_invitees.Take(partner)) {
        socket->close();
        return;
    }
    HandOff(socket);
    if (ConnectionLost(socket, QStringLiteral("Could not establish a connection for chat.")))
        return;
    if (!m_host.OpenChatWindow(socket, partner))
        socket->close();
}

void PeerListener::AcceptFileSession(const QString& params, TkivSocket* socket)
{
    const QStringList p = TPar::SplitParams(params);
    if (p.size() < 2) {
        m_host.LogError(QStringLiteral("Processing gSocket Command"));
        socket->close();
        return;
    }
    const FileOffer* offer = m_offers.Find(p[0], p[1]);
    if (!offer) {
        // Nothing was offered to that user under that path: refused without a window.
        socket->SendCommand(PEER_FILE_REFUSED, QString());
        socket->close();
        return;
    }
    HandOff(socket);
    if (ConnectionLost(socket,
                       QStringLiteral("Could not establish a connection for file transfer.")))
        return;
    if (!m_host.OpenFileSendWindow(socket, params, *offer))
        socket->close();
}

void PeerListener::AttachVoice(const QString& params, TkivSocket* socket, PeerVoiceLink link)
{
    bool ok = false;
    const int token = TPar::SplitParams(params).value(0).trimmed().toInt(&ok);
    if (!ok) {
        m_host.LogError(QStringLiteral("Processing gSocket Command"));
        socket->close();
        return;
    }
    // A guessed or stale token, or a link from anywhere but the partner's address, would let a
    // third party listen to the member's microphone or speak into the chat.
    const auto expected = m_voice.constFind(token);
    if (expected == m_voice.constEnd() || !expected->isSameHost(socket->peerAddress())) {
        socket->close();
        return;
    }
    HandOff(socket);
    if (!m_host.AttachVoiceLink(socket, token, link))
        socket->close();
}

// --- Connecting side -----------------------------------------------------------------------

PeerDialer::PeerDialer(TkivSocket* socket, int openCommand, QString openParams)
    : QObject(socket), m_socket(socket), m_openCommand(openCommand),
      m_openParams(std::move(openParams))
{
    socket->setLineMode(true);
    connect(socket, &LineSocket::lineReceived, this, &PeerDialer::LineReceived);
}

quint16 PeerDialer::PortOf(const QString& port)
{
    const QString text = port.trimmed();
    if (text.isEmpty())
        return DefaultPeerPort;
    bool ok = false;
    const uint number = text.toUInt(&ok);
    return ok && number >= 1 && number <= 65535 ? quint16(number) : 0;
}

bool PeerDialer::Dial(const QString& address, const QString& port)
{
    const quint16 number = PortOf(port);
    if (number == 0)
        return false;
    m_socket->connectToHost(address, number);
    return true;
}

void PeerDialer::LineReceived(const QByteArray& piece)
{
    if (TPar::ParseLine(piece).command != PEER_HELLO)
        return;
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->SendCommand(m_openCommand, m_openParams);
    emit opened();
}
