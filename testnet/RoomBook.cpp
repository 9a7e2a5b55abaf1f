/*
 * Keeps the room list with case-insensitive unique names, plus a member-to-room map. User counts
 * are derived from that map rather than stored.
 */
#include "testnet/RoomBook.h"

#include <algorithm>

const ListedRoom* RoomBook::find(const QString& name) const
{
    const auto it = std::find_if(m_rooms.cbegin(), m_rooms.cend(), [&](const ListedRoom& r) {
        // "Lobby" and "lobby" match, so add refuses either once one exists.
        return r.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    return it == m_rooms.cend() ? nullptr : &*it;
}

bool RoomBook::add(const ListedRoom& room)
{
    if (find(room.name))
        return false;
    m_rooms.append(room);
    return true;
}

void RoomBook::setMemberRoom(const QString& user, const QString& room)
{
    // An empty room removes the member, so it no longer counts anywhere.
    if (room.isEmpty())
        m_roomOf.remove(user);
    else
        m_roomOf.insert(user, room);
}

int RoomBook::userCount(const QString& room) const
{
    // Counts exact, case-sensitive matches against the names stored through setMemberRoom.
    return int(std::count(m_roomOf.cbegin(), m_roomOf.cend(), room));
}
