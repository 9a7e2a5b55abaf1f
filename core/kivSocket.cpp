#include "core/kivSocket.h"

#include "core/ParserModule.h"
#include "platform/net/OpenFiles.h"

#include <QMetaMethod>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// A closed socket may still flush its output; it is given up after this long.
constexpr int LingerMs = 30000;
// Consumed input is dropped from the front of the buffer only once it is this large.
constexpr qsizetype CompactAt = 65536;

} // namespace

LineSocket::LineSocket(QObject* parent) : QObject(parent) {}

LineSocket::~LineSocket()
{
    // The stream is a child and goes with this object, reporting nothing on the way.
    if (m_socket)
        m_socket->setEvents(nullptr);
}

void LineSocket::setReceiveSize(int bytes)
{
    m_receiveSize = std::max(1, bytes);
}

void LineSocket::setLineLimit(int bytes)
{
    m_lineLimit = std::max(1, bytes);
}

void LineSocket::setRawReadAhead(int bytes)
{
    m_rawReadAhead = std::max(1, bytes);
    if (m_socket)
        m_socket->setReadBufferSize(readAhead());
}

void LineSocket::setLineMode(bool on)
{
    if (m_lineMode == on)
        return;
    m_lineMode = on;
    if (m_socket)
        m_socket->setReadBufferSize(readAhead());
    m_lineEnd = -1;
    m_scanFrom = m_head;
    // The bound depends on the mode; Qt raises no new readyRead for bytes it already holds.
    takeInput();
    // Nor for bytes already taken in: hand them on from a queued call.
    if (rawAvailable() > 0)
        schedulePump();
}

void LineSocket::setLowDelay(bool on)
{
    m_lowDelay = on;
    if (m_socket)
        m_socket->setLowDelay(on);
}

void LineSocket::connectToHost(const QString& host, quint16 port)
{
    if (m_socket)
        abort();
    discardInput();
    NetBackend* net = LoadNetBackend();
    if (!net) {
        // Reported as a failed connect is, once the caller is back in the event loop.
        setState(State::Connecting);
        QTimer::singleShot(0, this, [this] {
            if (m_state != State::Connecting || m_socket)
                return;
            emit errorOccurred(0, WinsockDescription(0) + QStringLiteral(": ") + NetBackendError());
            setState(State::Closed);
        });
        return;
    }
    NetStream* socket = net->createStream(this);
    attach(socket);
    setState(State::Connecting);
    socket->connectToHost(host, port);
}

void LineSocket::adopt(QObject* tcpSocket)
{
    NetBackend* net = tcpSocket ? LoadNetBackend() : nullptr;
    if (NetStream* stream = net ? net->adoptTcpSocket(tcpSocket) : nullptr)
        adopt(stream);
}

void LineSocket::adopt(NetStream* socket)
{
    if (!socket)
        return;
    if (m_socket)
        abort();
    discardInput();
    socket->setOwner(this);
    attach(socket);
    if (socket->isConnected()) {
        m_peerAddress = socket->peerAddress();
        m_peerPort = socket->peerPort();
        m_localPort = socket->localPort();
        setState(State::Connected);
        takeInput();
    } else {
        socketGone();
    }
}

void LineSocket::attach(NetStream* socket)
{
    m_socket = socket;
    m_peerGone = false;
    m_closeError = 0;
    socket->setReadBufferSize(readAhead());
    // The option is kept only on a socket that has its connection.
    if (m_lowDelay && socket->isConnected())
        socket->setLowDelay(true);
    socket->setEvents(this);
}

void LineSocket::netConnected()
{
    if (m_lowDelay)
        m_socket->setLowDelay(true);
    m_peerAddress = m_socket->peerAddress();
    m_peerPort = m_socket->peerPort();
    m_localPort = m_socket->localPort();
    setState(State::Connected);
}

// We leave the socket; its deletion is deferred since we may be inside one of its reports.
void LineSocket::detach()
{
    if (!m_socket)
        return;
    m_socket->dispose();
    m_socket = nullptr;
}

void LineSocket::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

bool LineSocket::sendString(const QByteArray& bytes)
{
    return send(bytes, &NetStream::write);
}

bool LineSocket::sendNow(const QByteArray& bytes)
{
    return send(bytes, &NetStream::writeNow);
}

bool LineSocket::send(const QByteArray& bytes, qint64 (NetStream::*write)(const QByteArray&))
{
    if (!isConnected() || !m_socket)
        return false;
    // The peer has gone and its close is about to be reported: the bytes have nowhere to go.
    if (m_peerGone)
        return true;
    return (m_socket->*write)(bytes) == bytes.size();
}

qint64 LineSocket::bytesToWrite() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

void LineSocket::flush()
{
    if (m_socket)
        m_socket->flush();
}

void LineSocket::close()
{
    discardInput();
    if (NetStream* socket = m_socket) {
        // The socket leaves us and lives on until its pending output is written.
        m_socket = nullptr;
        socket->closeGracefully(LingerMs);
    }
    m_peerGone = false;
    if (m_state != State::Invalid)
        setState(State::Closed);
}

void LineSocket::abort()
{
    discardInput();
    if (NetStream* socket = m_socket) {
        socket->setEvents(nullptr);
        socket->abort();
        detach();
    }
    m_peerGone = false;
    if (m_state != State::Invalid)
        setState(State::Closed);
}

QByteArray LineSocket::readRaw(qint64 max)
{
    const qsizetype n = qsizetype(std::clamp<qint64>(max, 0, rawAvailable()));
    QByteArray bytes = m_buffer.mid(m_head, n);
    consume(n);
    takeInput();
    return bytes;
}

void LineSocket::discardRaw(qint64 bytes)
{
    consume(qsizetype(std::clamp<qint64>(bytes, 0, rawAvailable())));
    takeInput();
}

// What may still be taken from the socket. In line mode, while no line end has come, exactly
// up to the line limit, so that what is given up there is the run without a line end and
// never the start of the line behind it. Otherwise up to ReadAhead bytes waiting here, taken
// only once half of them have been handed on: topping up after every line would read the
// socket a line's worth at a time.
qint64 LineSocket::roomForInput()
{
    if (m_lineMode && findLineEnd() < 0)
        return m_lineLimit - rawAvailable();
    if (rawAvailable() > readAhead() / 2)
        return 0;
    return readAhead() - rawAvailable();
}

void LineSocket::takeInput()
{
    if (!m_socket)
        return;
    for (;;) {
        // Asking for the whole room, more than the socket may hold, is what lets a socket
        // whose bounded buffer had filled read from the system again.
        const qint64 take = roomForInput();
        if (take <= 0)
            break;
        compact();
        const qsizetype at = m_buffer.size();
        m_buffer.resize(at + qsizetype(take));
        const qint64 got = m_socket->read(m_buffer.data() + at, take);
        m_buffer.resize(at + qsizetype(std::max<qint64>(got, 0)));
        if (got <= 0)
            break;
        // That many bytes without a line end are given up, and reading goes on behind them.
        if (m_lineMode && findLineEnd() < 0 && rawAvailable() >= m_lineLimit)
            discardInput();
    }
    if (rawAvailable() > 0)
        schedulePump();
}

void LineSocket::schedulePump()
{
    if (m_pumpQueued)
        return;
    m_pumpQueued = true;
    QMetaObject::invokeMethod(this, &LineSocket::pump, Qt::QueuedConnection);
}

// Hands on the lines that are here, up to LinesPerCall of them (or the raw bytes once); the
// next call is queued before each handler runs, so a handler that opens a nested event loop
// sees the following input arrive. This call goes on only while nothing changed under it: a
// nested call handed on what came next, the mode, the subscriber or the connection changed.
void LineSocket::pump()
{
    m_pumpQueued = false;
    const quint64 call = ++m_pumpCalls;
    if (m_state != State::Connected && !m_peerGone)
        return;
    if (m_lineMode) {
        const QMetaMethod lines = QMetaMethod::fromSignal(&LineSocket::lineReceived);
        QPointer<LineSocket> self(this);
        for (int handed = 0; isSignalConnected(lines) && findLineEnd() >= 0; ++handed) {
            if (handed == LinesPerCall)
                return; // the queued call goes on
            const qsizetype size = std::min<qsizetype>(m_lineEnd - m_head, m_receiveSize);
            const QByteArray piece = m_buffer.mid(m_head, size);
            consume(size);
            if (findLineEnd() < 0 && rawAvailable() >= m_lineLimit)
                discardInput();
            takeInput();
            schedulePump();
            emit lineReceived(piece);
            if (!self || m_pumpCalls != call || !m_lineMode ||
                (m_state != State::Connected && !m_peerGone))
                return;
        }
    } else if (rawAvailable() > 0 &&
               isSignalConnected(QMetaMethod::fromSignal(&LineSocket::rawDataAvailable))) {
        const qint64 before = m_consumed;
        QPointer<LineSocket> self(this);
        emit rawDataAvailable();
        if (!self)
            return;
        // A reader that took only part is called again for the rest.
        if (m_lineMode || (rawAvailable() > 0 && m_consumed > before)) {
            schedulePump();
            return;
        }
    }
    if (m_peerGone) {
        m_peerGone = false;
        detach();
        setState(State::Closed);
    }
}

qsizetype LineSocket::findLineEnd()
{
    if (m_lineEnd >= 0)
        return m_lineEnd;
    const char* data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    qsizetype from = std::max(m_scanFrom, m_head);
    while (from < size) {
        const void* lf = std::memchr(data + from, '\n', size_t(size - from));
        if (!lf)
            break;
        const qsizetype i = static_cast<const char*>(lf) - data;
        if (i > m_head && data[i - 1] == '\r') {
            m_lineEnd = i + 1;
            m_scanFrom = m_lineEnd;
            return m_lineEnd;
        }
        from = i + 1;
    }
    m_scanFrom = size;
    return -1;
}

void LineSocket::consume(qsizetype bytes)
{
    m_head += bytes;
    m_consumed += bytes;
    if (m_lineEnd >= 0 && m_head >= m_lineEnd)
        m_lineEnd = -1;
    if (m_head >= m_buffer.size())
        discardInput();
}

// Drops what was handed on from the front once it outweighs what waits.
void LineSocket::compact()
{
    if (m_head < CompactAt || m_head * 2 < m_buffer.size())
        return;
    m_buffer.remove(0, m_head);
    m_scanFrom = std::max<qsizetype>(0, m_scanFrom - m_head);
    if (m_lineEnd >= 0)
        m_lineEnd -= m_head;
    m_head = 0;
}

void LineSocket::discardInput()
{
    m_buffer.clear();
    m_head = 0;
    m_lineEnd = -1;
    m_scanFrom = 0;
}

void LineSocket::socketError(NetError error)
{
    // A remote close is not an error: the state change reports it, with the reset's code
    // when the peer reset the connection.
    if (error == NetError::RemoteHostClosed || !m_socket) {
        if (m_socket && m_socket->peerReset())
            m_closeError = 10054;
        return;
    }
    // errno is long gone here: Qt's own error and text tell the cause.
    const int code = WinsockCode(error, 0, m_socket->errorString());
    QString description = WinsockDescription(code);
    if (code == 0)
        description += QStringLiteral(": ") + m_socket->errorString();
    emit errorOccurred(code, description);
}

// The connection ended or failed; the close is reported once buffered lines are handed on.
void LineSocket::socketGone()
{
    if (m_peerGone)
        return;
    m_peerGone = true;
    // What the socket still holds is at most its bounded read buffer.
    if (m_socket)
        m_buffer.append(m_socket->readAll());
    schedulePump();
}

void LineSocket::connectNotify(const QMetaMethod& signal)
{
    // A new subscriber gets the input that was waiting for one.
    if ((signal == QMetaMethod::fromSignal(&LineSocket::lineReceived) ||
         signal == QMetaMethod::fromSignal(&LineSocket::rawDataAvailable)) &&
        (rawAvailable() > 0 || m_peerGone))
        schedulePump();
}

int LineSocket::WinsockCodeFromErrno(int sysErrno)
{
    switch (sysErrno) {
    case EACCES:
    case EPERM:
        return 10013;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ECONNABORTED:
        return 10053;
    case ECONNRESET:
    case EPIPE:
        return 10054;
    case EMFILE:
    case ENFILE:
        return 10024;
    case ENOBUFS:
        return 10055;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return 10065;
    default:
        return 0;
    }
}

int LineSocket::WinsockCode(NetError error, int sysErrno, const QString& qtText)
{
    switch (error) {
    case NetError::ConnectionRefused:
        return 10061;
    case NetError::HostNotFound:
        return 11001;
    case NetError::SocketTimeout:
        return 10060;
    case NetError::SocketAccess:
        return 10013;
    case NetError::SocketResource:
        // Qt says "insufficient resources" for every cause; the one a member can mend is
        // the descriptors.
        return OutOfDescriptors() ? 10024 : 10055;
    case NetError::AddressInUse:
        return 10048;
    case NetError::AddressNotAvailable:
        return 10049;
    case NetError::RemoteHostClosed:
        return sysErrno == ECONNRESET || sysErrno == EPIPE ? 10054 : 10053;
    case NetError::Network:
    case NetError::Unknown:
        break;
    case NetError::Other:
        return 0;
    }
    // Qt folds several system errors into these two; its text tells them apart.
    if (qtText.contains(QLatin1String("Host unreachable"), Qt::CaseInsensitive))
        return 10065;
    if (qtText.contains(QLatin1String("Network unreachable"), Qt::CaseInsensitive))
        return 10051;
    if (qtText.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
        return 10060;
    if (const int code = WinsockCodeFromErrno(sysErrno))
        return code;
    return error == NetError::Network ? 10050 : 0;
}

QString LineSocket::WinsockDescription(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("Unknown socket error");
    case 10013:
        return QStringLiteral("Permission denied");
    case 10024:
        return QStringLiteral("Too many open files");
    case 10048:
        return QStringLiteral("Address already in use");
    case 10049:
        return QStringLiteral("Address not available");
    case 10050:
        return QStringLiteral("Network is down");
    case 10051:
        return QStringLiteral("Network is unreachable");
    case 10053:
        return QStringLiteral("Connection aborted");
    case 10054:
        return QStringLiteral("Connection reset by peer");
    case 10055:
        return QStringLiteral("No buffer space available");
    case 10060:
        return QStringLiteral("Connection timed out");
    case 10061:
        return QStringLiteral("Connection refused");
    case 10064:
        return QStringLiteral("Host is down");
    case 10065:
        return QStringLiteral("No route to host");
    case 11001:
        return QStringLiteral("Host not found");
    default:
        return QStringLiteral("Socket error %1").arg(code);
    }
}

bool TkivSocket::SendCommand(int command, const QString& params)
{
    if (!isConnected())
        return true;
    if (sendString(TPar::BuildFrame(command, params)))
        return true;
    return sendString(TPar::BuildFrame(CMD_INVALID, QString()));
}
