#pragma once

#include "testnet/Accounts.h"
#include "testnet/FrameLog.h"
#include "testnet/NetFrame.h"
#include "testnet/RoomBook.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CamServer;
class MainServer;
class RoomService;

// The test network in one object: the main server on 127.0.0.1 with the room service on its
// port, and the cam server; its accounts and rooms, and the hooks a test needs: a log of the
// frames received and of what was sent (kept once a test asks for it), waits that spin the
// event loop, and ways to hold replies, send raw bytes and drop a member.
class KivNet : public QObject
{
    Q_OBJECT
public:
    explicit KivNet(QObject* parent = nullptr);
    ~KivNet() override;

    // The main server on `port`, the cam server on `camPort`; 0: a free port.
    bool start(quint16 port = 0, quint16 camPort = 0);
    void stop();
    quint16 port() const;
    quint16 camPort() const;

    void addAccount(const QString& name, const QString& password, const QString& auth,
                    bool isOperator = false);
    bool loadAccounts(const QString& path, QString* error = nullptr);
    // The demo accounts of the README; their names and passwords pass the logon wizard's own
    // checks (at least 6 letters, digits or underscores).
    struct DemoAccount
    {
        QString name, password, code;
        bool isOperator = false;
    };
    static QList<DemoAccount> demoAccounts();
    void addDemo(); // the demo accounts and rooms
    // A room of the network; the greeting as members joining it read it (a default when
    // empty).
    void addRoom(const QString& name, int rating, const QString& greeting = {});
    // Where the main server says a member chats, whatever the room service saw.
    void setMemberRoom(const QString& user, const QString& room);
    // Who is in the room (its listed name) on the room service, in the order they came in.
    QStringList roomMembers(const QString& room) const;
    QString roomOf(const QString& user) const { return m_rooms.roomOf(user); }
    int roomLinkCount() const;
    // Raw bytes to the member's room link.
    bool sendRawToRoom(const QString& user, const QByteArray& bytes);

    void setLatestBuild(int build);
    void setUpdateAddress(const QString& address);
    void setHoldReplies(bool hold); // replies to logon and refresh wait until released
    void delayReplies(int ms);
    // Above MainServer::ClientFrameLimit only to test a client with long lines.
    void setMaxFrameBytes(int bytes);

    bool sendRaw(const QString& user, const QByteArray& bytes);
    bool closeSession(const QString& user);
    int sessionCount() const;
    QStringList onlineUsers() const;
    QString camStatus(const QString& user) const; // empty when not online

    // The logs below, and the cam server's, are kept only from this call on: the newest
    // frames up to `bytes` each, far more than any test's. 0 stops them and forgets them.
    static constexpr qsizetype DefaultLogBytes = 64 << 20;
    void keepLogs(qsizetype bytes = DefaultLogBytes);

    // Received frames, oldest first.
    const QList<NetFrame>& frames() const { return m_frames.frames("KivNet"); }
    // The first frame from index `from` on that matches, waiting up to timeoutMs for it.
    std::optional<NetFrame> waitForFrame(const std::function<bool(const NetFrame&)>& match,
                                         int timeoutMs = 5000, qsizetype from = 0);
    std::optional<NetFrame> waitForFrame(int command, int timeoutMs = 5000, qsizetype from = 0);
    // Spins the event loop until the condition holds or the time is up.
    static bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

    // Everything written to any session, oldest first, and per member: all bytes written to
    // the latest session that logged on as that user, its greeting included.
    const QList<SentFrame>& sentLog() const { return m_sent.frames("KivNet"); }
    QList<QByteArray> sentTo(const QString& user) const;
    void clearLogs();

    int reloadCount() const { return m_reloads; }
    MainServer& mainServer() { return *m_main; }
    RoomService& roomService() { return *m_roomService; }
    CamServer& camServer() { return *m_cam; }

signals:
    void frameReceived(const NetFrame& frame);
    void frameSent(const SentFrame& frame);

private:
    AccountBook m_accounts;
    RoomBook m_rooms;
    MainServer* m_main;
    RoomService* m_roomService;
    CamServer* m_cam;
    FrameLog<NetFrame> m_frames;
    FrameLog<SentFrame> m_sent;
    QHash<QString, int> m_lastSession; // user → latest session that logged on as it
    int m_reloads = 0;
};
