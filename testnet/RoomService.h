#pragma once

#include "core/protocol/CommandFrame.h"
#include "testnet/NetFrame.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class LineConnection;
class MainServer;
class RoomBook;

// The room service on the main server's port: a connection whose first command is ROOM_JOIN
// is handed over by the main server (which greeted it already) and becomes a member's room
// link. It lets a member in only under a name that is logged on at the main server from the
// same address, one room link per name; it relays what members say and send to the others
// of their room, tells arrivals and departures, and takes warnings and boots only from the
// room's owner as the link's own name shows.
class RoomService : public QObject
{
    Q_OBJECT
public:
    RoomService(RoomBook& rooms, MainServer& main, QObject* parent = nullptr);
    ~RoomService() override;

    // The main server's hand-off: takes the connection (and becomes its parent) when its first
    // frame is ROOM_JOIN; false leaves it to the main server.
    bool take(LineConnection* conn, const NetFrame& first);
    void close();

    // Members in the room (its name as listed), in the order they came in.
    QStringList members(const QString& room) const;
    int linkCount() const;
    // Raw bytes to the member's room link; false when the member is in no room.
    bool sendRaw(const QString& user, const QByteArray& bytes);

    // Greetings of network rooms that have none of their own.
    static QString DefaultGreeting(const QString& room);

signals:
    void frameReceived(const NetFrame& frame);
    void frameSent(const SentFrame& frame);

private:
    struct Link
    {
        LineConnection* conn = nullptr;
        QString name;
        QString rating;
        QString gender;
        QString cam;
        QString room; // as listed
        quint64 seq = 0;
    };

    void join(LineConnection* conn, const QStringList& p);
    void onLine(int id, const QByteArray& line);
    void onClosed(int id);
    void dispatch(Link& link, const NetFrame& f);
    // The link is gone: the others of its room are told.
    void leave(int id);

    QByteArray joinedFrame(const Link& link) const;
    // A UserEntry of the room's user list, "{cl}" after it.
    static QString userEntry(const Link& link);
    // The links in the room, in the order they came in.
    QList<Link*> roomLinks(const QString& room) const;
    Link* linkOf(const QString& user) const;
    // Frames longer than a room window reads whole are never sent.
    void write(Link& link, const QByteArray& frame);
    void toRoom(const QString& room, const QByteArray& frame, const Link* except);

    RoomBook& m_rooms;
    MainServer& m_main;
    std::map<int, std::unique_ptr<Link>> m_links;
    quint64 m_seq = 0;
};
