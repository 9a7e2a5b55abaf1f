#pragma once

#include "core/protocol/CommandFrame.h"
#include "testnet/Listings.h"
#include "testnet/NetFrame.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class AccountBook;
class LineConnection;
class RoomBook;
class QTcpServer;

// The network's main server on 127.0.0.1: greets every connection, logs members on against
// the account book, sends the listings and relays messages, sounds, invitations and requests
// between the members online. A sender's name always comes from its logged-on session.
class MainServer : public QObject
{
    Q_OBJECT
public:
    // The longest frame, CR LF included, that a client's server session takes whole.
    static constexpr int ClientFrameLimit = MaxFrameBytes;

    MainServer(AccountBook& accounts, RoomBook& rooms, QObject* parent = nullptr);
    ~MainServer() override;

    bool listen(quint16 port); // 0 picks a free port
    quint16 port() const;
    void close();

    void setLatestBuild(int build) { m_latestBuild = build; }
    void setUpdateAddress(const QString& address) { m_updateAddress = address; }
    // Withholds the replies to logon and refresh until released, or sends them late.
    void setHoldReplies(bool hold);
    void setReplyDelay(int ms) { m_replyDelayMs = ms; }
    // Frames longer than this are never sent; listings are cut to fit.
    void setMaxFrameBytes(int bytes) { m_maxFrame = bytes; }

    // A room of the network; its greeting as the room service shows it, escaped.
    void addRoom(const QString& name, int rating, const QString& greeting = {});
    const QList<ListedRoom>& rooms() const;
    // Where a member chats, for SRV_FIND_USER and the rooms' user counts; empty: nowhere.
    void setMemberRoom(const QString& user, const QString& room);

    QStringList onlineUsers() const; // in logon order
    int sessionCount() const;        // open connections of the main server
    std::optional<ListedMember> member(const QString& user) const;
    int sessionOf(const QString& user) const; // 0 when not online
    // The address the member's session comes from; empty when not online.
    QString addressOf(const QString& user) const;
    bool sendRaw(const QString& user, const QByteArray& bytes);
    bool closeSession(const QString& user);

    // A connection whose first command is not SRV_LOGON may belong to another service on
    // the same port; the hand-off takes the connection over (and should reparent it) when it
    // returns true. The frame has been reported by frameReceived already.
    using HandOff = std::function<bool(LineConnection*, const NetFrame&)>;
    void setHandOff(HandOff handOff) { m_handOff = std::move(handOff); }

signals:
    void frameReceived(const NetFrame& frame);
    void frameSent(const SentFrame& frame);
    void sessionOpened(int session);
    void sessionClosed(int session);
    void loggedOn(int session, const QString& user);
    void reloaded(bool ok, const QString& error);
    void booted(const QString& user);

private:
    struct Session
    {
        LineConnection* conn = nullptr;
        bool loggedOn = false;
        bool closed = false;
        quint64 logonSeq = 0;
        ListedMember member;
    };

    void acceptConnections();
    void onLine(int id, const QByteArray& line);
    void onClosed(int id);
    void dispatch(Session& s, const NetFrame& f);

    void logon(Session& s, const QStringList& p);
    void refresh(Session& s, const QStringList& p);
    void createRoom(Session& s, const QStringList& p);
    void findUser(Session& s, const QStringList& p);
    void relay(Session& s, const NetFrame& f);
    void operatorCommand(Session& s, const NetFrame& f);

    QByteArray listsFrame(const Session& s) const;
    QString roomListing(qsizetype budget) const;
    // Sends a frame of the client's vocabulary that fits the limit; false when dropped.
    bool send(Session& s, int command, const QStringList& params);
    void write(Session& s, const QByteArray& bytes);
    // Logon and refresh answers: held, delayed or sent at once.
    void reply(Session& s, const QByteArray& frame);
    void deliver(int id, const QByteArray& frame);
    bool fits(const QByteArray& frame) const;

    Session* find(int id);
    Session* online(const QString& user);
    const Session* online(const QString& user) const;
    QList<const Session*> onlineSessions() const;

    AccountBook& m_accounts;
    QTcpServer* m_server;
    std::map<int, std::unique_ptr<Session>> m_sessions;
    HandOff m_handOff;

    int m_latestBuild = 0;
    QString m_updateAddress;
    bool m_hold = false;
    QList<std::pair<int, QByteArray>> m_held;
    int m_replyDelayMs = 0;
    int m_maxFrame = ClientFrameLimit;
    quint64 m_logonCounter = 0;

    RoomBook& m_rooms;
    QSet<std::pair<QString, QString>> m_viewRequests; // (cam owner, requester)
};
