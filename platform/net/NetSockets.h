#pragma once

#include <QByteArray>
#include <QString>
#include <QtPlugin>

#include <array>

class QObject;

// An IPv4 or IPv6 address, or none (null).
class NetAddress
{
public:
    NetAddress() = default;
    // Dotted IPv4 or IPv6 text, with an IPv6 scope after '%'; anything else reads as null.
    explicit NetAddress(const QString& text);
    static NetAddress AnyIPv4();
    static NetAddress LocalHost();

    bool isNull() const { return m_family == Family::None; }
    QString toString() const;

    // One host in either family: IPv4 and its IPv4-mapped or IPv4-compatible IPv6 form, the
    // two loopbacks (127.0.0.1 and ::1), the two unspecified addresses.
    bool isSameHost(const NetAddress& other) const;
    // The same address, written the same way.
    bool operator==(const NetAddress& other) const = default;

private:
    enum class Family : quint8
    {
        None,
        V4,
        V6
    };
    Family m_family = Family::None;
    std::array<quint8, 16> m_bytes{}; // IPv4 in the first four, network order
    QString m_scope;                  // IPv6 only
};

// Why a socket or server failed.
enum class NetError
{
    ConnectionRefused,
    RemoteHostClosed,
    HostNotFound,
    SocketAccess,
    SocketResource,
    SocketTimeout,
    Network,
    AddressInUse,
    AddressNotAvailable,
    Unknown,
    Other
};

// What a stream reports, synchronously, to the one who set itself as its events.
class NetStreamEvents
{
public:
    virtual void netConnected() = 0;
    virtual void netReadyRead() = 0;
    virtual void netBytesWritten(qint64 bytes) = 0;
    virtual void netError(NetError error) = 0;
    // The connection is closed now (it ended, failed, or was never made).
    virtual void netClosed() = 0;

protected:
    ~NetStreamEvents() = default;
};

// A TCP connection. It belongs to its owner QObject (setOwner) and dies with it, unless it is
// let go first with dispose or closeGracefully.
class NetStream
{
public:
    virtual void setOwner(QObject* owner) = 0;
    // nullptr: nothing is reported any more.
    virtual void setEvents(NetStreamEvents* events) = 0;

    virtual void connectToHost(const QString& host, quint16 port) = 0;
    virtual bool isConnected() const = 0;

    virtual qint64 read(char* into, qint64 max) = 0;
    virtual QByteArray readAll() = 0;
    virtual qint64 write(const QByteArray& bytes) = 0;
    // Writes to the system at once what it takes without waiting, when nothing is queued, and
    // queues the rest as write() does; what went at once is not reported as written.
    virtual qint64 writeNow(const QByteArray& bytes) = 0;
    virtual qint64 bytesToWrite() const = 0;
    virtual void flush() = 0;
    // Ends the connection at once, pending output dropped.
    virtual void abort() = 0;

    // Small writes go out at once; kept only while connected.
    virtual void setLowDelay(bool on) = 0;
    virtual void setReadBufferSize(qint64 bytes) = 0;
    virtual qintptr descriptor() const = 0;
    virtual NetAddress peerAddress() const = 0;
    virtual quint16 peerPort() const = 0;
    virtual quint16 localPort() const = 0;
    virtual QString errorString() const = 0;
    // The connection ended with the peer's reset rather than an orderly close.
    virtual bool peerReset() const = 0;

    // Lets go of the stream: it reports nothing more and is deleted from the event loop (the
    // caller may be inside one of its reports).
    virtual void dispose() = 0;
    // The same once its pending output is written, or after lingerMs at the latest.
    virtual void closeGracefully(int lingerMs) = 0;

protected:
    virtual ~NetStream() = default;
};

class NetServerEvents
{
public:
    virtual void netNewConnection() = 0;
    virtual void netAcceptError(NetError error) = 0;

protected:
    ~NetServerEvents() = default;
};

// A listening TCP server; it dies with its owner.
class NetServer
{
public:
    virtual bool listen(const NetAddress& address, quint16 port) = 0;
    virtual void close() = 0;
    virtual bool isListening() const = 0;
    virtual quint16 serverPort() const = 0;
    virtual NetError serverError() const = 0;
    virtual QString errorString() const = 0;
    // The next accepted connection, without an owner yet; nullptr when none waits.
    virtual NetStream* nextPendingConnection() = 0;

protected:
    virtual ~NetServer() = default;
};

// The sockets, made by the network module (plugins/libkivnetqt.so beside this library). The
// module is loaded on first use, so that Qt Network and the libraries under it stay off the
// program's start.
class NetBackend
{
public:
    virtual ~NetBackend() = default;
    virtual NetStream* createStream(QObject* owner) = 0;
    virtual NetServer* createServer(QObject* owner, NetServerEvents& events) = 0;
    // A connected QTcpSocket made elsewhere (a test's), taken over with its input.
    virtual NetStream* adoptTcpSocket(QObject* tcpSocket) = 0;
};

#define KivNetBackend_iid "net.kiv.NetBackend/1"
Q_DECLARE_INTERFACE(NetBackend, KivNetBackend_iid)

// The module, loaded on the first call and kept for the rest of the run; nullptr when it is
// missing or does not load (said once on stderr, with the loader's reason).
NetBackend* LoadNetBackend();
// Why the module could not be loaded; empty while it has not failed.
QString NetBackendError();
