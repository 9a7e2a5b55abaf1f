/*
 * Keeps one record per handed-over connection in m_links, keyed by connection id, and moves each
 * through take, join, dispatch of its lines, leave and a deferred erase. A record counts as in a
 * room only while its room field is non-empty. Refused, booted and replaced links keep their
 * record, with an empty room, until their connection closes, and every lookup (roomLinks, linkOf,
 * linkCount, onLine) passes over them. RoomBook holds the rooms and each member's current room,
 * which join and leave keep in step. Frames the service builds go through write; write and sendRaw
 * both report what they send through frameSent.
 */
#include "testnet/RoomService.h"

#include "core/protocol/Commands.h"
#include "testnet/LineConnection.h"
#include "testnet/MainServer.h"
#include "testnet/RoomBook.h"

#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

// Ends each user entry in a listing; userEntry puts it after the cam field.
const QString ListMark = QStringLiteral("{cl}");

// The parameter text of a received line exactly as it came, between the first "<" and the
// first "{pe>"; nullopt when the line has no such part.
std::optional<QByteArray> rawParams(const QByteArray& line)
{
    // Taking the first "<" keeps any later "<" in the text: for "  5<a<b{pe>" open is 3 and end is
    // 7, giving "a<b". A "{pe>" before the first "<" gives nullopt.
    const qsizetype end = line.indexOf("{pe>");
    const qsizetype open = line.indexOf('<');
    if (end < 0 || open < 0 || open > end)
        return std::nullopt;
    return line.mid(open + 1, end - open - 1);
}

QByteArray frameWithRawParams(int command, const QByteArray& params)
{
    // Wraps text taken by rawParams so relayed text reaches the others byte for byte as the sender
    // wrote it, with no parse and re-escape in between.
    return "  " + QByteArray::number(command) + '<' + params + "{pe>\r\n";
}

// A digit the window sent, as the listings carry it: anything else would break their readers.
QString digitField(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // toInt also takes a sign and leading zeros, so "007" goes on as "7" and "-3" as "-3"; text
    // that does not parse, such as "" or "x", becomes "0".
    return ok ? QString::number(value) : QStringLiteral("0");
}

} // namespace

RoomService::RoomService(RoomBook& rooms, MainServer& main, QObject* parent)
    : QObject(parent), m_rooms(rooms), m_main(main)
{
}

RoomService::~RoomService()
{
    close();
}

QString RoomService::DefaultGreeting(const QString& room)
{
    return QStringLiteral("Welcome to ") + room + QStringLiteral(". Please be nice to each other.");
}

void RoomService::close()
{
    // The map is moved out and emptied before any delete: a closed signal sent while a connection
    // is deleted reaches onClosed, which then finds no record and returns.
    auto links = std::move(m_links);
    m_links.clear();
    for (auto& [id, link] : links)
        delete link->conn;
}

bool RoomService::take(LineConnection* conn, const NetFrame& first)
{
    if (first.command != ROOM_JOIN)
        return false;
    // With the service as parent, the connection goes with the service. The handlers capture the
    // id rather than the pointer and look the record up on each call.
    conn->setParent(this);
    const int id = conn->id();
    auto link = std::make_unique<Link>();
    link->conn = conn;
    m_links.emplace(id, std::move(link));
    connect(conn, &LineConnection::lineReceived, this,
            [this, id](const QByteArray& line) { onLine(id, line); });
    connect(conn, &LineConnection::closed, this, [this, id] { onClosed(id); });
    // join looks the record up by connection id, so the record must be in m_links first.
    join(conn, first.paramList);
    return true;
}

void RoomService::join(LineConnection* conn, const QStringList& p)
{
    Link& link = *m_links.at(conn->id());
    const ListedRoom* room = m_rooms.find(p.value(0));
    const QString name = p.value(1);
    // Only a member logged on at the main server, from where that session comes from, may
    // chat under its name: the name is all a room link has to say who it is.
    if (!room || name.isEmpty() || m_main.sessionOf(name) == 0 ||
        m_main.addressOf(name) != conn->peerAddress()) {
        // The refused record stays with an empty room: onLine drops its lines and onClosed erases
        // it once the connection closes.
        conn->closeAfterOutput();
        return;
    }
    // One room at a time: an older link of the name leaves its room.
    if (Link* older = linkOf(name)) {
        const int olderId = older->conn->id();
        leave(olderId);
        m_links.at(olderId)->conn->closeAfterOutput();
    }
    link.name = name;
    link.rating = digitField(p.value(2));
    link.gender = digitField(p.value(3));
    link.cam = digitField(p.value(4));
    link.room = room->name;
    // roomLinks sorts on seq, because m_links is ordered by connection id, not by join time.
    link.seq = ++m_seq;
    m_rooms.setMemberRoom(name, room->name);

    write(link, joinedFrame(link));
    // The new link is left out because its own entry already heads the list in its joined frame.
    toRoom(link.room,
           CommandFrame::BuildFrame(ROOM_USER_ENTERED, CommandFrame::JoinParams({userEntry(link)})),
           &link);
}

QByteArray RoomService::joinedFrame(const Link& link) const
{
    // A copy, so the count and default greeting filled in here never reach the book. join called
    // this only after find succeeded for the room.
    ListedRoom room = *m_rooms.find(link.room);
    room.users = m_rooms.userCount(room.name);
    if (room.greeting.isEmpty() && !room.userRoom)
        room.greeting = CommandFrame::EscapeText(DefaultGreeting(room.name));
    const QString entry = Listings::stateEntry(room);

    // The member itself first, then the others as they came in: a list cut to size still
    // holds the member.
    QList<Link*> inRoom = roomLinks(link.room);
    inRoom.removeAll(&link);
    QStringList users{userEntry(link)};
    for (const Link* other : inRoom)
        users.append(userEntry(*other));
    // budget is what the user list may take: MaxFrameBytes less a joined frame holding only the
    // room entry. With 1000 bytes allowed and a 300-byte frame, the list gets 700.
    const qsizetype budget =
        MaxFrameBytes - CommandFrame::BuildFrame(
                            ROOM_JOINED, CommandFrame::JoinParams({QStringLiteral("{pr}") + entry}))
                            .size();
    return CommandFrame::BuildFrame(
        ROOM_JOINED,
        CommandFrame::JoinParams({Listings::join(users, budget) + QStringLiteral("{pr}") + entry}));
}

void RoomService::onLine(int id, const QByteArray& line)
{
    const auto it = m_links.find(id);
    // Lines from unknown ids, and from links that were refused, booted or replaced, are dropped
    // before they are reported or acted on.
    if (it == m_links.end() || it->second->room.isEmpty())
        return;
    Link& link = *it->second;
    const CommandFrame::Line parsed = CommandFrame::ParseLine(line);
    NetFrame f{
        id,   link.name, parsed.command, parsed.params, CommandFrame::SplitParams(parsed.params),
        line, true};
    emit frameReceived(f);
    dispatch(link, f);
}

void RoomService::dispatch(Link& link, const NetFrame& f)
{
    const QStringList& p = f.paramList;
    const ListedRoom* room = m_rooms.find(link.room);
    // The owner is who the link is, never what a frame names.
    const bool owner = room && room->userRoom && room->owner == link.name;
    // What goes to the others names its sender first: that must be the link itself.
    const bool fromSender = !p.isEmpty() && p[0] == link.name;
    switch (f.command) {
    case ROOM_SAY:
        // A line with no "<...{pe>" part is dropped; otherwise the text goes on unchanged under
        // the relay command.
        if (fromSender) {
            if (const auto params = rawParams(f.raw))
                toRoom(link.room, frameWithRawParams(ROOM_TEXT, *params), &link);
        }
        break;
    case ROOM_SOUND_SEND:
        if (fromSender && p.size() >= 2) {
            if (const auto params = rawParams(f.raw))
                toRoom(link.room, frameWithRawParams(ROOM_SOUND, *params), &link);
        }
        break;
    case ROOM_WARN:
        // The warning goes to the whole room, owner included, and only when the named member is in
        // the owner's room.
        if (owner && p.size() >= 2 && linkOf(p[1]) && linkOf(p[1])->room == link.room)
            toRoom(
                link.room,
                CommandFrame::BuildFrame(ROOM_WARNING, CommandFrame::JoinParams({link.name, p[1]})),
                nullptr);
        break;
    case ROOM_BOOT:
        // An owner cannot boot itself. The target leaves first so the room is told, then its
        // connection closes after pending output; its record stays until that close arrives.
        if (owner && p.size() >= 2 && p[1] != link.name) {
            Link* target = linkOf(p[1]);
            if (target && target->room == link.room) {
                const int targetId = target->conn->id();
                leave(targetId);
                m_links.at(targetId)->conn->closeAfterOutput();
            }
        }
        break;
    default:
        break; // nothing else is the room's business
    }
}

void RoomService::leave(int id)
{
    Link& link = *m_links.at(id);
    // A link already out of any room is left alone, so onClosed after a boot or replacement sends
    // no second departure.
    if (link.room.isEmpty())
        return;
    // Emptying room before telling the others means roomLinks no longer returns this link.
    const QString room = std::exchange(link.room, QString());
    // The book's entry is cleared only while it still names this room, so another room recorded
    // for the name is kept.
    if (m_rooms.roomOf(link.name) == room)
        m_rooms.setMemberRoom(link.name, QString());
    // The whole parameter text is the name.
    toRoom(room, CommandFrame::BuildFrame(ROOM_USER_LEFT, link.name), &link);
}

void RoomService::onClosed(int id)
{
    if (!m_links.count(id))
        return;
    leave(id);
    // The record goes later: a handler up the stack may still hold it.
    QTimer::singleShot(0, this, [this, id] {
        // Looked up again because close may have emptied the map before the timer fires;
        // deleteLater keeps the connection alive until its own signal has returned.
        const auto it = m_links.find(id);
        if (it == m_links.end())
            return;
        it->second->conn->deleteLater();
        m_links.erase(it);
    });
}

QString RoomService::userEntry(const Link& link)
{
    const QString u = QStringLiteral("{u}");
    // For anna with rating "1", gender "0" and cam "1" this gives "anna{u}1{u}0{u}1{cl}".
    return link.name + u + link.rating + u + link.gender + u + link.cam + ListMark;
}

QList<RoomService::Link*> RoomService::roomLinks(const QString& room) const
{
    QList<Link*> links;
    for (auto& [id, link] : m_links) {
        // An empty name matches nothing, since links outside any room also have an empty room.
        if (!room.isEmpty() && link->room == room)
            links.append(link.get());
    }
    std::sort(links.begin(), links.end(),
              [](const Link* a, const Link* b) { return a->seq < b->seq; });
    return links;
}

RoomService::Link* RoomService::linkOf(const QString& user) const
{
    for (auto& [id, link] : m_links) {
        // join closes an older link of the same name, so the first match is the only one in a
        // room.
        if (!link->room.isEmpty() && link->name == user)
            return link.get();
    }
    return nullptr;
}

void RoomService::write(Link& link, const QByteArray& frame)
{
    // The size check comes before the open check, so an oversized frame is logged even for a
    // closed link; only its first 12 bytes are printed.
    if (frame.size() > MaxFrameBytes) {
        qWarning("kivnet: a room frame of %lld bytes was not sent: %s", qlonglong(frame.size()),
                 frame.left(12).constData());
        return;
    }
    if (!link.conn->isOpen())
        return;
    link.conn->write(frame);
    emit frameSent(SentFrame{link.conn->id(), link.name, frame, true});
}

void RoomService::toRoom(const QString& room, const QByteArray& frame, const Link* except)
{
    for (Link* link : roomLinks(room)) {
        // A null except sends to every member, as ROOM_WARN does.
        if (link != except)
            write(*link, frame);
    }
}

QStringList RoomService::members(const QString& room) const
{
    QStringList names;
    for (const Link* link : roomLinks(room))
        names.append(link->name);
    return names;
}

int RoomService::linkCount() const
{
    // Refused or departed links that are waiting for their close are not counted.
    return int(std::count_if(m_links.cbegin(), m_links.cend(),
                             [](const auto& entry) { return !entry.second->room.isEmpty(); }));
}

bool RoomService::sendRaw(const QString& user, const QByteArray& bytes)
{
    Link* link = linkOf(user);
    if (!link || !link->conn->isOpen())
        return false;
    // These bytes skip the MaxFrameBytes check that write applies.
    link->conn->write(bytes);
    emit frameSent(SentFrame{link->conn->id(), link->name, bytes, true});
    return true;
}
