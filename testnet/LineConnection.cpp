/*
 * Wraps one accepted socket, which it owns. It gathers incoming bytes into CR LF lines and emits
 * each one through lineReceived. It reports the socket's disconnect through closed, at most once.
 * closeAfterOutput sets m_closing, which stops line reporting and makes isOpen false. The
 * destructor detaches the socket from this object and aborts it.
 */
#include "testnet/LineConnection.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {
// Pre-incremented in the constructor, so the first id is 1 and no connection gets 0, the value
// sessionOf uses for "not online".
int lastId = 0; // one GUI thread
} // namespace

LineConnection::LineConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent), m_socket(socket), m_id(++lastId)
{
    // Reparenting makes the socket die with this object.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &LineConnection::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_closing = true;
        // Guards the signal to one emission per connection.
        if (!m_closedSignalled) {
            m_closedSignalled = true;
            emit closed();
        }
    });
}

LineConnection::~LineConnection()
{
    // The owner is going; its handlers must not hear of the socket's last moments.
    m_socket->disconnect(this);
    // abort drops any unsent output and closes at once, unlike closeAfterOutput.
    m_socket->abort();
}

QString LineConnection::peerAddress() const
{
    const QHostAddress address = m_socket->peerAddress();
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

bool LineConnection::isOpen() const
{
    return !m_closing && m_socket->state() == QAbstractSocket::ConnectedState;
}

void LineConnection::write(const QByteArray& bytes)
{
    if (isOpen())
        m_socket->write(bytes);
}

void LineConnection::closeAfterOutput()
{
    if (m_closing)
        return;
    m_closing = true;
    m_socket->disconnectFromHost();
}

void LineConnection::readAvailable()
{
    m_buffer += m_socket->readAll();
    qsizetype start = 0;
    // Stops early once a handler closes the connection; the lines not yet reported stay in the
    // buffer. Example: buffer "A\r\nB" emits "A", start becomes 3, and "B" is kept for the next
    // read.
    while (!m_closing) {
        const qsizetype end = m_buffer.indexOf("\r\n", start);
        if (end < 0)
            break;
        const QByteArray line = m_buffer.mid(start, end - start);
        start = end + 2;
        emit lineReceived(line);
    }
    m_buffer.remove(0, start);
    // A partial line longer than LineLimit is thrown away whole rather than kept growing.
    if (m_buffer.size() > LineLimit)
        m_buffer.clear();
}
