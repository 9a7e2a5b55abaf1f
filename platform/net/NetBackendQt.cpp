// The network module: the sockets of NetSockets.h over Qt Network.

#include "platform/net/NetSockets.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>

#include <sys/socket.h>

namespace {

// Qt errors with no NetError counterpart, such as proxy or SSL errors, map to Other.
NetError FromQt(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return NetError::ConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
        return NetError::RemoteHostClosed;
    case QAbstractSocket::HostNotFoundError:
        return NetError::HostNotFound;
    case QAbstractSocket::SocketAccessError:
        return NetError::SocketAccess;
    case QAbstractSocket::SocketResourceError:
        return NetError::SocketResource;
    case QAbstractSocket::SocketTimeoutError:
        return NetError::SocketTimeout;
    case QAbstractSocket::NetworkError:
        return NetError::Network;
    case QAbstractSocket::AddressInUseError:
        return NetError::AddressInUse;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return NetError::AddressNotAvailable;
    case QAbstractSocket::UnknownSocketError:
        return NetError::Unknown;
    default:
        return NetError::Other;
    }
}

NetAddress FromQt(const QHostAddress& address)
{
    // Goes through text, so a Qt address that NetAddress's parser refuses becomes null.
    return address.isNull() ? NetAddress() : NetAddress(address.toString());
}

QHostAddress ToQt(const NetAddress& address)
{
    return address.isNull() ? QHostAddress() : QHostAddress(address.toString());
}

// One QTcpSocket, its signals turned into reports to the events.
class QtStream final : public QObject, public NetStream
{
public:
    // The socket becomes the stream's child and dies with it. Each signal is connected with the
    // stream as context, so no lambda runs after the stream is gone, and each reports only while
    // events are set.
    explicit QtStream(QTcpSocket* socket, QObject* owner) : QObject(owner), m_socket(socket)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] {
            if (m_events)
                m_events->netReadyRead();
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) {
            if (m_events)
                m_events->netBytesWritten(bytes);
        });
        connect(socket, &QTcpSocket::errorOccurred, this,
                [this](QAbstractSocket::SocketError error) {
                    // Qt reads a reset as an orderly end and has closed the descriptor by now;
                    // the failed read or write that ended it left its cause in errno.
                    if (error == QAbstractSocket::RemoteHostClosedError) {
                        // Read right after Qt's failed call, then cleared so a later error does
                        // not see a stale cause; set before netError so its handler can already
                        // ask peerReset.
                        m_reset = errno == ECONNRESET || errno == EPIPE;
                        errno = 0;
                    }
                    if (m_events)
                        m_events->netError(FromQt(error));
                });
        connect(socket, &QTcpSocket::connected, this, [this] {
            if (m_events)
                m_events->netConnected();
        });
        // Any way into Unconnected is reported as netClosed, a failed connection attempt included.
        connect(socket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
            if (s == QAbstractSocket::UnconnectedState && m_events)
                m_events->netClosed();
        });
    }

    // Reparenting moves ownership: the stream and its socket die with the new owner.
    void setOwner(QObject* owner) override { setParent(owner); }
    void setEvents(NetStreamEvents* events) override { m_events = events; }

    void connectToHost(const QString& host, quint16 port) override
    {
        m_socket->connectToHost(host, port);
    }
    bool isConnected() const override
    {
        return m_socket->state() == QAbstractSocket::ConnectedState;
    }

    qint64 read(char* into, qint64 max) override { return m_socket->read(into, max); }
    QByteArray readAll() override { return m_socket->readAll(); }
    qint64 write(const QByteArray& bytes) override { return m_socket->write(bytes); }
    qint64 writeNow(const QByteArray& bytes) override
    {
        // Bytes may bypass the queue only when it is empty and the socket connected, or they would
        // overtake queued ones.
        if (m_socket->bytesToWrite() > 0 || !isConnected())
            return m_socket->write(bytes);
        // Straight to the descriptor: the socket's own way queues the bytes, turns its write
        // notifier on (waking the event loop through a system call) and off again, and
        // reports them written.
        const ssize_t sent = ::send(int(m_socket->socketDescriptor()), bytes.constData(),
                                    size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        // MSG_DONTWAIT keeps send from blocking and MSG_NOSIGNAL keeps a closed peer from raising
        // SIGPIPE; when all went out, no bytesWritten follows for them.
        if (sent == bytes.size())
            return sent;
        // A full system buffer or an error: the socket writes the rest, and meets an error
        // its own way.
        const qint64 done = sent > 0 ? qint64(sent) : 0;
        // Of 10000 bytes, a send taking 6000 queues 4000 and returns 10000; a send of -1, as with
        // a full buffer, counts as none sent and queues all.
        const qint64 rest = m_socket->write(bytes.constData() + done, bytes.size() - done);
        // A failing write returns its error as is, even when part of the bytes went out already.
        return rest < 0 ? rest : done + rest;
    }
    qint64 bytesToWrite() const override { return m_socket->bytesToWrite(); }
    void flush() override { m_socket->flush(); }
    void abort() override { m_socket->abort(); }

    void setLowDelay(bool on) override
    {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, on ? 1 : 0);
    }
    void setReadBufferSize(qint64 bytes) override { m_socket->setReadBufferSize(bytes); }
    qintptr descriptor() const override { return m_socket->socketDescriptor(); }
    NetAddress peerAddress() const override { return FromQt(m_socket->peerAddress()); }
    quint16 peerPort() const override { return m_socket->peerPort(); }
    quint16 localPort() const override { return m_socket->localPort(); }
    QString errorString() const override { return m_socket->errorString(); }
    bool peerReset() const override { return m_reset; }

    void dispose() override
    {
        // Cleared first so nothing is reported while deletion waits; deleteLater defers it because
        // the caller may be inside a report.
        m_events = nullptr;
        deleteLater();
    }

    void closeGracefully(int lingerMs) override
    {
        m_events = nullptr;
        // Unparented so the owner's destruction cannot cut the close short; from here the stream
        // deletes itself.
        setParent(nullptr);
        // Unconnected is reached once disconnectFromHost has written the pending output.
        connect(m_socket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
            if (s == QAbstractSocket::UnconnectedState)
                deleteLater();
        });
        // The deadline: whatever is still unsent is dropped with abort.
        QTimer::singleShot(lingerMs, this, [this] {
            m_socket->abort();
            deleteLater();
        });
        // An already unconnected socket emits no state change, so deletion is asked for here.
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            deleteLater();
        else
            m_socket->disconnectFromHost();
    }

private:
    // Private, so only deleteLater or a parent deletes a stream.
    ~QtStream() override = default;

    QTcpSocket* m_socket;
    NetStreamEvents* m_events = nullptr;
    bool m_reset = false;
};

class QtServer final : public QObject, public NetServer
{
public:
    // The events are held by reference and must outlive the server; the QTcpServer is its child.
    QtServer(QObject* owner, NetServerEvents& events)
        : QObject(owner), m_server(new QTcpServer(this)), m_events(events)
    {
        connect(m_server, &QTcpServer::newConnection, this,
                [this] { m_events.netNewConnection(); });
        connect(
            m_server, &QTcpServer::acceptError, this,
            [this](QAbstractSocket::SocketError error) { m_events.netAcceptError(FromQt(error)); });
    }

    bool listen(const NetAddress& address, quint16 port) override
    {
        return m_server->listen(ToQt(address), port);
    }
    void close() override { m_server->close(); }
    bool isListening() const override { return m_server->isListening(); }
    quint16 serverPort() const override { return m_server->serverPort(); }
    NetError serverError() const override { return FromQt(m_server->serverError()); }
    QString errorString() const override { return m_server->errorString(); }
    NetStream* nextPendingConnection() override
    {
        QTcpSocket* socket = m_server->nextPendingConnection();
        // The accepted socket leaves the server for the stream, so the stream can outlive the
        // server; it has no owner until the caller sets one.
        return socket ? new QtStream(socket, nullptr) : nullptr;
    }

private:
    QTcpServer* m_server;
    NetServerEvents& m_events;
};

} // namespace

class NetBackendQt final : public QObject, public NetBackend
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KivNetBackend_iid)
    Q_INTERFACES(NetBackend)
public:
    // The new socket has no parent; the stream takes it as its child.
    NetStream* createStream(QObject* owner) override { return new QtStream(new QTcpSocket, owner); }
    NetServer* createServer(QObject* owner, NetServerEvents& events) override
    {
        return new QtServer(owner, events);
    }
    NetStream* adoptTcpSocket(QObject* tcpSocket) override
    {
        auto* socket = qobject_cast<QTcpSocket*>(tcpSocket);
        // Any object that is not a QTcpSocket gives nullptr.
        return socket ? new QtStream(socket, nullptr) : nullptr;
    }
};

#include "NetBackendQt.moc"
