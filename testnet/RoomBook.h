#pragma once

#include "testnet/Listings.h"

#include <QHash>
#include <QList>
#include <QString>

// The rooms of the test network and who chats in which: the main server lists them, creates
// member rooms and answers the search for a member; the room service lets members in and
// out. Room names are unique without regard to letter case.
class RoomBook
{
public:
    // The rooms in the order they were added.
    const QList<ListedRoom>& rooms() const { return m_rooms; }
    // The room of that name in any letter case; nullptr when there is none.
    const ListedRoom* find(const QString& name) const;
    // False, and nothing added, when a room of that name exists.
    bool add(const ListedRoom& room);

    // Where a member chats; empty: nowhere.
    QString roomOf(const QString& user) const { return m_roomOf.value(user); }
    void setMemberRoom(const QString& user, const QString& room);
    int userCount(const QString& room) const;

private:
    QList<ListedRoom> m_rooms;
    QHash<QString, QString> m_roomOf;
};
