/*
 * A bare protocol client for tests. It sends parameter lists as command frames over a loopback TCP
 * socket and reads replies one CR LF-terminated line at a time, keeping surplus bytes in m_buffer
 * for the next read. Every wait polls through KivNet::waitUntil, so each call blocks until its
 * condition holds or the timeout passes. logOn chains the connect, the greeting check, the log-on
 * frame and the reading of the answer.
 */
#include "RawClient.h"

#include "testnet/KivNet.h"

#include <QHostAddress>

bool RawClient::connectTo(quint16 port, int timeoutMs)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return KivNet::waitUntil([&] { return m_socket.state() == QAbstractSocket::ConnectedState; },
                             timeoutMs);
}

QString RawClient::params(const QStringList& items)
{
    QString text;
    // Every item, the last one included, is followed by "{p}", so {"a","b"} gives "a{p}b{p}" and
    // an empty list gives an empty string.
    for (const QString& item : items)
        text += item + QStringLiteral("{p}");
    return text;
}

void RawClient::send(int command, const QStringList& items)
{
    sendBytes(CommandFrame::BuildFrame(command, params(items)));
}

void RawClient::sendBytes(const QByteArray& bytes)
{
    m_socket.write(bytes);
    // flush pushes the bytes to the socket now instead of at the next event-loop turn.
    m_socket.flush();
}

QByteArray RawClient::nextLine(int timeoutMs)
{
    qsizetype end = -1;
    KivNet::waitUntil(
        [&] {
            // Bytes are appended, so several lines that came in one packet are handed out over
            // successive calls.
            m_buffer += m_socket.readAll();
            end = m_buffer.indexOf("\r\n");
            return end >= 0;
        },
        timeoutMs);
    if (end < 0)
        return {};
    // The line keeps its CR LF. On a timeout nothing is removed, and a partial line stays
    // buffered.
    const QByteArray line = m_buffer.left(end + 2);
    m_buffer.remove(0, end + 2);
    return line;
}

bool RawClient::waitClosed(int timeoutMs)
{
    return KivNet::waitUntil([&] { return m_socket.state() == QAbstractSocket::UnconnectedState; },
                             timeoutMs);
}

QByteArray RawClient::logOn(quint16 port, const QString& name, const QString& password,
                            const QString& auth, const QString& rating, const QString& gender)
{
    // The greeting must be command 1000 before the log-on frame is sent; otherwise the answer is
    // empty.
    if (!connectTo(port) || next().command != 1000)
        return {};
    send(1001, {name, password, rating, gender, auth});
    return nextLine();
}
