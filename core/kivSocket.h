#pragma once

#include "core/protocol/CommandFrame.h"
#include "platform/net/NetSockets.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// A TCP connection that hands its input on as CR LF lines (line mode) or as raw bytes.
// Input is handed to subscribers from queued calls, up to LinesPerCall lines a call (a burst
// of lines is handled, laid out and drawn together), with the next call queued before each
// line goes out, so a handler that runs a nested event loop (a modal box) does not stop later
// input, and bytes buffered before a mode switch or a change of subscriber are not lost. Input is
// taken from the socket only as it is handed on: at most ReadAhead bytes (or, for a line still
// without its end, up to the line limit) wait here, and the system's buffers behind them make TCP
// hold the sender back.
class LineSocket : public QObject, private NetStreamEvents
{
    Q_OBJECT
public:
    enum class State
    {
        Invalid,
        Closed,
        Connecting,
        Connected
    };
    Q_ENUM(State)

    static constexpr int DefaultReceiveSize = MaxFrameBytes;
    static constexpr int DefaultLineLimit = 65536;
    // Bytes taken from the connection ahead of the reader, and the size of the socket's own
    // read buffer behind them.
    static constexpr int ReadAhead = 65536;
    // Lines handed on by one call at most, so that a flood leaves room to the other events.
    static constexpr int LinesPerCall = 64;

    explicit LineSocket(QObject* parent = nullptr);
    ~LineSocket() override;

    // A line is handed on in pieces of at most this many bytes.
    void setReceiveSize(int bytes);
    int receiveSize() const { return m_receiveSize; }
    // That many bytes without a line end are discarded.
    void setLineLimit(int bytes);
    int lineLimit() const { return m_lineLimit; }
    void setLineMode(bool on);
    bool lineMode() const { return m_lineMode; }
    // Bytes taken ahead of a reader out of line mode (ReadAhead unless set): a reader that
    // moves a file's data takes it in larger pieces.
    void setRawReadAhead(int bytes);
    // Small writes go out at once instead of waiting for the peer's acknowledgement (sound).
    void setLowDelay(bool on);

    // Without the network module the attempt fails at once, as an error.
    void connectToHost(const QString& host, quint16 port);
    // Takes over an accepted connection, with any input it already holds.
    void adopt(NetStream* stream);
    // The same for a connected QTcpSocket made elsewhere (a test's).
    void adopt(QObject* tcpSocket);

    State state() const { return m_state; }
    bool isConnected() const { return m_state == State::Connected; }

    // Queues the bytes for sending; false when not connected or they could not be queued.
    bool sendString(const QByteArray& bytes);
    // The same, handing the system at once what it takes while nothing waits before it and
    // queuing only the rest: no turn through the queue, its notifier and its bytesWritten for
    // output that goes out whole, as a picture to a viewer that reads does.
    bool sendNow(const QByteArray& bytes);
    // Bytes queued and not yet handed to the system (bytesWritten reports them as they go).
    qint64 bytesToWrite() const;
    // Hands queued output to the system now, as much as it takes without waiting.
    void flush();
    // Stops input at once; pending output is still written before the connection ends.
    void close();
    // Ends the connection at once, pending output dropped.
    void abort();

    // Input buffered and not yet handed on (raw mode: what readRaw can take).
    qint64 rawAvailable() const { return m_buffer.size() - m_head; }
    QByteArray readRaw(qint64 max);
    // The same input in place, without a copy, until discardRaw or the next call into this
    // socket; discardRaw(n) then takes its first n bytes as read.
    QByteArrayView rawView() const { return QByteArrayView(m_buffer).sliced(m_head); }
    void discardRaw(qint64 bytes);

    // How the connection last ended: 10054 when the peer reset it, 0 for an orderly close.
    int closeError() const { return m_closeError; }

    NetAddress peerAddress() const { return m_peerAddress; }
    quint16 peerPort() const { return m_peerPort; }
    quint16 localPort() const { return m_localPort; }

    // Winsock numbers, so that logs and texts read the same on every platform.
    static int WinsockCode(NetError error, int sysErrno = 0, const QString& qtText = {});
    static int WinsockCodeFromErrno(int sysErrno);
    static QString WinsockDescription(int code);

signals:
    void lineReceived(const QByteArray& piece);
    void rawDataAvailable();
    void stateChanged(LineSocket::State state);
    void errorOccurred(int winsockCode, const QString& description);
    // Queued bytes were handed to the system; not after close() or abort().
    void bytesWritten(qint64 bytes);

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    void netConnected() override;
    void netReadyRead() override { takeInput(); }
    void netBytesWritten(qint64 bytes) override { emit bytesWritten(bytes); }
    void netError(NetError error) override { socketError(error); }
    void netClosed() override { socketGone(); }

    void attach(NetStream* socket);
    void detach();
    void setState(State state);
    // sendString and sendNow, by the stream's write or writeNow.
    bool send(const QByteArray& bytes, qint64 (NetStream::*write)(const QByteArray&));
    int readAhead() const { return m_lineMode ? ReadAhead : m_rawReadAhead; }
    void takeInput();
    qint64 roomForInput();
    void schedulePump();
    void pump();
    qsizetype findLineEnd();
    void consume(qsizetype bytes);
    void compact();
    void discardInput();
    void socketError(NetError error);
    void socketGone();

    NetStream* m_socket = nullptr; // a child of this socket while attached
    State m_state = State::Invalid;
    int m_receiveSize = DefaultReceiveSize;
    int m_lineLimit = DefaultLineLimit;
    int m_rawReadAhead = ReadAhead;
    bool m_lineMode = false;
    bool m_lowDelay = false;
    bool m_pumpQueued = false;
    quint64 m_pumpCalls = 0; // calls of pump() so far, to see a nested one
    bool m_peerGone = false; // the connection ended; close once buffered lines are handed on
    int m_closeError = 0;
    qint64 m_consumed = 0; // bytes handed on so far, to see whether a raw reader took any

    // Input not yet handed on: m_buffer from m_head. m_lineEnd is the absolute index just past
    // the first CR LF (or -1); m_scanFrom is where the search for it goes on.
    QByteArray m_buffer;
    qsizetype m_head = 0;
    qsizetype m_lineEnd = -1;
    qsizetype m_scanFrom = 0;

    NetAddress m_peerAddress;
    quint16 m_peerPort = 0;
    quint16 m_localPort = 0;
};

// The peer socket: a line socket that writes command frames.
class TkivSocket : public LineSocket
{
    Q_OBJECT
public:
    explicit TkivSocket(QObject* parent = nullptr) : LineSocket(parent) {}

    // Writes one frame while connected; when it cannot be queued, the invalid frame goes
    // instead, once. False when that failed too.
    bool SendCommand(int command, const QString& params);
};
