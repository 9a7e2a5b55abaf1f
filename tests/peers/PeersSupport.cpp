/*
 * Test doubles for the peer tests. RawPeer is a plain TCP client on loopback that keeps every byte
 * it reads in one growing buffer, so waits check the end of that buffer and clear() throws away
 * what has arrived. FakePeerHost records each socket handed to it, one list per kind, with a text
 * detail and the lines received after adoption, and answers every adoption with the chat-accepted
 * command.
 */
#include "PeersSupport.h"

#include "core/kivSocket.h"
#include "fakes/TestMain.h"

RawPeer::RawPeer(quint16 port)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
}

void RawPeer::sendBytes(const QByteArray& bytes)
{
    // connectToHost is asynchronous, so writing waits for the connection first.
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        kivWaitFor([&] { return m_socket.state() == QAbstractSocket::ConnectedState; });
    m_socket.write(bytes);
    m_socket.flush();
}

QByteArray RawPeer::received()
{
    m_in += m_socket.readAll();
    return m_in;
}

void RawPeer::clear()
{
    received();
    m_in.clear();
}

bool RawPeer::waitForBytes(const QByteArray& tail, int timeoutMs)
{
    // Checks the end of everything read since the last clear, not only the newest bytes.
    return kivWaitFor([&] { return received().endsWith(tail); }, timeoutMs);
}

bool RawPeer::waitClosed(int timeoutMs)
{
    const bool closed = kivWaitFor(
        [&] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    // Reads what arrived before the close, so received() holds it.
    received();
    return closed;
}

bool FakePeerHost::OpenChatWindow(TkivSocket* socket, const QString& partner)
{
    return adopt(chats, socket, partner);
}

bool FakePeerHost::OpenFileSendWindow(TkivSocket* socket, const QString& params, const FileOffer&)
{
    return adopt(files, socket, params);
}

bool FakePeerHost::AttachVoiceLink(TkivSocket* socket, int token, PeerVoiceLink link)
{
    // Tokens not in voiceTokens are refused.
    if (!voiceTokens.contains(token))
        return false;
    return adopt(voices, socket,
                 (link == PeerVoiceLink::Out ? QStringLiteral("out ") : QStringLiteral("in ")) +
                     QString::number(token));
}

bool FakePeerHost::adopt(QList<Adopted>& into, TkivSocket* socket, const QString& detail)
{
    into.append({socket, detail, {}});
    const qsizetype at = into.size() - 1;
    // The handler captures the list and an index rather than the element, since appending may move
    // elements; the list has to outlive the socket.
    QObject::connect(socket, &LineSocket::lineReceived, socket,
                     [&into, at](const QByteArray& line) { into[at].lines << line; });
    socket->SendCommand(PEER_CHAT_ACCEPTED, QString());
    return true;
}
