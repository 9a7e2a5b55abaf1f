#pragma once

#include "core/kivSocket.h"
#include "fakes/TestMember.h"
#include "ui/conversation/PChatUnit.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <ostream>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// One member with the chat window's seams recorded: it is the windows' host. Theme "None" is
// stored, so a partner's font is taken as sent.
struct ChatMember : PChatHost
{
    explicit ChatMember(const QString& name, int typingMs = 5000);
    void LogError(const QString& text) override { log << text; }
    void ViewProfile(const QString& user) override { asked << QStringLiteral("profile ") + user; }
    void AddFriend(const QString& user) override { asked << QStringLiteral("friend ") + user; }
    void StartFileWizard(const QString& user) override { asked << QStringLiteral("file ") + user; }
    void Block(const QString& user) override { asked << QStringLiteral("block ") + user; }
    void OpenUrl(const QString& url) override { asked << QStringLiteral("url ") + url; }
    QString ShareCamWith(const QString& user, const NetAddress& from) override
    {
        asked << QStringLiteral("cam ") + user +
                     (from.isNull() ? QString() : QStringLiteral(" ") + from.toString());
        if (onShareCam)
            onShareCam();
        return QStringLiteral("3961");
    }
    // A window of this member with the partner set, not shown.
    TfrmPChat* makeWindow(const QString& partner);

    std::function<void()> onShareCam; // as the member is asked about the cam meanwhile
    QString name;
    TestMember m;
    QStringList log;
    // "profile <user>", "friend <user>", "file <user>", "block <user>", "url <u>",
    // "cam <user>[ <address>]"
    QStringList asked;
};

// The lines of a window's view, as shown.
QStringList ViewLines(const TfrmPChat* w);
// The character format that draws the first character of `text` in the view (last match).
QTextCharFormat FormatOf(const TfrmPChat* w, const QString& text);

// Stands in for the member's peer listener on 127.0.0.1: greets every connection with 3000
// and hands a socket whose first line is 3001 to `onChatOpen`; other first lines are kept.
class TestListener : public QObject
{
public:
    TestListener();
    quint16 port() const { return m_server.serverPort(); }

    // Called with the socket, its handlers off, and the 3001 parameter text.
    std::function<void(TkivSocket*, const QString&)> onChatOpen;
    QList<QByteArray> firstLines; // every first line as it arrived
    // Sockets greeted and not handed over (their lines are kept in firstLines).
    QList<QPointer<TkivSocket>> waiting;

private:
    QTcpServer m_server;
};

// Records the exact lines a socket receives, without taking them from its window.
class WireTap : public QObject
{
public:
    explicit WireTap(LineSocket* socket);
    QList<QByteArray> lines;
    int count(int command) const;
};

// Ann invited Bob: Ann's window is the listening side, Bob's window connects to Ann's
// listener by itself.
struct ChatPair
{
    explicit ChatPair(int typingMs = 5000);
    ~ChatPair();
    // Both windows open and authorised; false after the time-out.
    bool open();

    ChatMember ann{QStringLiteral("Ann")};
    ChatMember bob{QStringLiteral("Bob")};
    TestListener listener;
    QPointer<TfrmPChat> annWin; // partner Bob
    QPointer<TfrmPChat> bobWin; // partner Ann
    std::unique_ptr<WireTap> annWire; // what Ann's window receives
    std::unique_ptr<WireTap> bobWire; // what Bob's window receives
};

// A partner without a window: a plain TCP client on the test's side of a link.
class RawPeer
{
public:
    void connectTo(quint16 port);
    void sendBytes(const QByteArray& bytes);
    // Lines read so far, each with its CR LF.
    QList<QByteArray> lines();
    bool waitForLine(const QByteArray& line, int timeoutMs = 5000);
    bool waitClosed(int timeoutMs = 5000);
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    void read();
    QTcpSocket m_socket;
    QByteArray m_in;
    QList<QByteArray> m_lines;
};
