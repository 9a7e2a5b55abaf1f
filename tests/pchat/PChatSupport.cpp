/*
 * Helpers that drive chat windows over loopback. ChatMember holds one member's context and makes
 * windows for partners. TestListener accepts connections, greets each with 3000, records every
 * line, and hands a socket to onChatOpen on its first 3001 line. ChatPair joins two members
 * through such a listener, with a WireTap recording each side's received lines. RawPeer is a plain
 * TCP client that splits what it receives into CR LF lines, and ViewLines and FormatOf read the
 * conversation back.
 */
#include "PChatSupport.h"

#include "core/ParserModule.h"
#include "core/RegDataUnit.h"
#include "fakes/TestMain.h"
#include "ui/conversation/ConversationView.h"

#include <QTextBlock>
#include <QTextDocument>

ChatMember::ChatMember(const QString& memberName, int typingMs) : name(memberName)
{
    // The typing interval goes into the context before any window is made, since each window is
    // built from that context.
    m.ctx.timings.typingMs = typingMs;
    // The theme setting is written as 0 before any window reads it.
    TReg(m.ctx).WriteInteger(QStringLiteral("Fonts"), QStringLiteral("DefaultTheme"), 0);
}

TfrmPChat* ChatMember::makeWindow(const QString& partner)
{
    // The caller owns the returned window and must delete it.
    auto* w = new TfrmPChat(m.ctx, *this, name);
    w->FPartner = partner;
    return w;
}

QStringList ViewLines(const TfrmPChat* w)
{
    // The view's plain text is split at CR LF, and trailing empty entries are dropped, so
    // "a\r\nb\r\n" gives {"a", "b"}.
    QStringList lines =
        ConversationPlainText(w->View().View()->document()).split(QStringLiteral("\r\n"));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QTextCharFormat FormatOf(const TfrmPChat* w, const QString& text)
{
    const QTextDocument* doc = w->View().View()->document();
    // The search runs backward from the end, so the last occurrence of the text is the one found;
    // if there is none, a default format is returned.
    const QTextCursor found = doc->find(text, doc->characterCount(), QTextDocument::FindBackward);
    if (found.isNull())
        return {};
    QTextCursor at(const_cast<QTextDocument*>(doc));
    // A cursor's charFormat is that of the character before it, so start + 1 gives the format of
    // the match's first character.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

// --- The listener ----------------------------------------------------------------------------

TestListener::TestListener()
{
    // Port 0 lets the system pick a free port, which port() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Each signal takes every pending connection, not just one.
        while (QTcpSocket* connection = m_server.nextPendingConnection()) {
            auto* socket = new TkivSocket(this);
            socket->setLineMode(true);
            waiting << socket;
            // Every line is recorded in firstLines. A socket is handed on only for a 3001 line and
            // only if onChatOpen is set. Its links to the listener are cut first, so later lines
            // go to the window alone, and the line's parameters are passed as the partner's name.
            // Without onChatOpen the socket stays in waiting.
            connect(socket, &LineSocket::lineReceived, this, [this, socket](const QByteArray& l) {
                firstLines << l;
                const TPar::Line line = TPar::ParseLine(l);
                if (line.command != 3001 || !onChatOpen)
                    return;
                disconnect(socket, nullptr, this, nullptr);
                waiting.removeAll(socket);
                onChatOpen(socket, line.params);
            });
            // The handler is connected before the connection is adopted and the greeting is sent,
            // so the reply to 3000 cannot be missed.
            socket->adopt(connection);
            socket->SendCommand(3000, QString());
        }
    });
}

WireTap::WireTap(LineSocket* socket)
{
    connect(socket, &LineSocket::lineReceived, this, [this](const QByteArray& l) { lines << l; });
}

int WireTap::count(int command) const
{
    int n = 0;
    for (const QByteArray& l : lines)
        n += TPar::ParseLine(l).command == command ? 1 : 0;
    return n;
}

// --- Two windows -----------------------------------------------------------------------------

ChatPair::ChatPair(int typingMs)
{
    ann.m.ctx.timings.typingMs = typingMs;
    bob.m.ctx.timings.typingMs = typingMs;
    listener.onChatOpen = [this](TkivSocket* socket, const QString& partner) {
        TfrmPChat* w = ann.makeWindow(partner);
        annWin = w;
        w->AdoptSocket(socket);
        // The tap records every line Ann's socket receives from the moment of the handoff.
        annWire = std::make_unique<WireTap>(socket);
        w->AcceptSession();
        w->show();
    };
}

ChatPair::~ChatPair()
{
    // Taps go first, then the windows; a window that is already gone leaves a null QPointer, and
    // deleting null does nothing.
    annWire.reset();
    bobWire.reset();
    delete annWin.data();
    delete bobWin.data();
}

bool ChatPair::open()
{
    TfrmPChat* w = bob.makeWindow(ann.name);
    bobWin = w;
    w->show();
    w->StartConnecting(QStringLiteral("127.0.0.1"), listener.port());
    // Socket() may be null if connecting failed at once, so a tap is added only when there is a
    // socket.
    if (w->Socket())
        bobWire = std::make_unique<WireTap>(w->Socket());
    // open succeeds only once Ann's window exists and Bob's window is authorized.
    return kivWaitFor([this] { return annWin && bobWin && bobWin->Authorized(); });
}

// --- A raw partner ---------------------------------------------------------------------------

void RawPeer::connectTo(quint16 port)
{
    QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { read(); });
    m_socket.connectToHost(QHostAddress::LocalHost, port);
}

void RawPeer::read()
{
    // Bytes may arrive in any chunks. An unfinished line stays in m_in until its CR LF arrives.
    // Lines keep their CR LF so they compare equal to wire strings such as "  3002<{pe>\r\n".
    m_in += m_socket.readAll();
    qsizetype end;
    while ((end = m_in.indexOf("\r\n")) >= 0) {
        m_lines << m_in.left(end + 2);
        m_in.remove(0, end + 2);
    }
}

void RawPeer::sendBytes(const QByteArray& bytes)
{
    m_socket.write(bytes);
    // flush pushes the bytes out at once instead of waiting for the event loop.
    m_socket.flush();
}

QList<QByteArray> RawPeer::lines()
{
    return m_lines;
}

bool RawPeer::waitForLine(const QByteArray& line, int timeoutMs)
{
    // Waits until this exact line, CR LF included, has been received; lines that arrived earlier
    // count too.
    return kivWaitFor([&] { return m_lines.contains(line); }, timeoutMs);
}

bool RawPeer::waitClosed(int timeoutMs)
{
    // The peer counts as closed once the socket is back in UnconnectedState, whichever side ended
    // it.
    return kivWaitFor([&] { return m_socket.state() == QAbstractSocket::UnconnectedState; },
                      timeoutMs);
}
