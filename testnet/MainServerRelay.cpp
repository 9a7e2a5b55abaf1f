// The main server's commands between members: relays, rooms and the operator commands.
#include "testnet/MainServer.h"

#include "core/protocol/CommandFrame.h"
#include "core/protocol/Commands.h"
#include "testnet/Accounts.h"
#include "testnet/LineConnection.h"
#include "testnet/RoomBook.h"

#include <QRegularExpression>

namespace {

// A room name that the Chat tree can show and give back: no markers, no brackets.
bool isValidRoomName(const QString& name)
{
    static const QRegularExpression bad(QStringLiteral("[{}<>()]|[\\x00-\\x1f]"));
    return !name.isEmpty() && name.size() <= 64 && !name.contains(bad);
}

// The greeting travels inside a listing: the listing's own markers cannot stay in it.
QString listableGreeting(QString greeting)
{
    for (const char* mark : {"{rm}", "{re}", "{pr}", "{u}", "{ue}"})
        greeting.remove(QLatin1String(mark));
    return greeting;
}

} // namespace

void MainServer::relay(Session& s, const NetFrame& f)
{
    const QStringList& p = f.paramList;
    const QString& me = s.member.name; // never the "me" field of the frame
    const QString address = s.conn->peerAddress();
    // Delivers to the member named by parameter 0 when it is online.
    auto deliverTo = [&](int command, const QStringList& params) -> Session* {
        Session* to = online(p.value(0));
        if (to)
            send(*to, command, params);
        return to;
    };
    // Each command needs its parameters; a short frame is ignored rather than relayed
    // into a failure on the addressee's side.
    auto needs = [&](int count) { return p.size() >= count; };

    switch (f.command) {
    case SRV_PM_SEND:
        if (needs(4) && !deliverTo(SRV_PM, {p[0], me, p[2], p[3]}))
            send(s, SRV_PM_OFFLINE, {p[0]});
        break;
    case SRV_SOUND_SEND:
        if (needs(3) && !deliverTo(SRV_SOUND, {p[0], me, p[2]}))
            send(s, SRV_PM_OFFLINE, {p[0]});
        break;
    case SRV_PM_BLOCK: // parameter 0 is the member whose message was blocked
        if (needs(1))
            deliverTo(SRV_BLOCKED_NOTICE, {p[0], me});
        break;
    case SRV_PM_REFUSE:
        if (needs(1))
            deliverTo(SRV_REFUSED_NOTICE, {p[0], me});
        break;
    case SRV_CAM_INVITE:
        if (needs(2))
            deliverTo(SRV_CAM_INVITATION, {me, address, p[1]});
        break;
    case SRV_CHAT_INVITE:
        if (needs(2))
            deliverTo(SRV_CHAT_INVITATION, {me, address, p[1]});
        break;
    case SRV_FILE_INVITE:
        if (needs(4))
            deliverTo(SRV_FILE_INVITATION, {me, address, p[1], p[2], p[3]});
        break;
    case SRV_CAM_VIEW_REQUEST:
        if (needs(1) && deliverTo(SRV_CAM_VIEW_REQUESTED, {me}))
            m_viewRequests.insert({p[0], me});
        break;
    case SRV_CAM_VIEW_GRANT:
        // A grant opens a viewer without asking, so only an asked one goes through.
        if (needs(1) && m_viewRequests.remove({me, p[0]}))
            deliverTo(SRV_CAM_VIEW_GRANTED, {me});
        break;
    case SRV_PUBCAM_INVITE:
        if (needs(1))
            deliverTo(SRV_PUBCAM_INVITATION, {me});
        break;
    default:
        break; // not a command of the main server: ignored
    }
}

void MainServer::createRoom(Session& s, const QStringList& p)
{
    const QString name = p.value(1).trimmed();
    bool ratingOk = false;
    const int rating = p.value(2).toInt(&ratingOk);
    auto refuse = [&](const QString& text) { send(s, SRV_MESSAGE, {text}); };
    if (!isValidRoomName(name)) {
        refuse(QStringLiteral("The room name is not valid."));
        return;
    }
    if (!ratingOk || rating < 0 || rating > 2) {
        refuse(QStringLiteral("The room rating is not valid."));
        return;
    }
    // A room that exists already is not taken over: its creator is told its name to join.
    QString created = name;
    if (const ListedRoom* existing = m_rooms.find(name))
        created = existing->name;
    else
        m_rooms.add(ListedRoom{name, rating, true, s.member.name, listableGreeting(p.value(3)), 0});
    const qsizetype budget =
        m_maxFrame -
        CommandFrame::BuildFrame(SRV_ROOM_CREATED, CommandFrame::JoinParams({created, QString()}))
            .size();
    send(s, SRV_ROOM_CREATED, {created, roomListing(budget)});
}

void MainServer::findUser(Session& s, const QStringList& p)
{
    if (p.isEmpty())
        return;
    const QString room = online(p[0]) ? m_rooms.roomOf(p[0]) : QString();
    if (room.isEmpty())
        send(s, SRV_USER_NOT_IN_ROOM, {p[0]});
    else
        send(s, SRV_USER_IN_ROOM, {p[0], room});
}

void MainServer::operatorCommand(Session& s, const NetFrame& f)
{
    // Any member can send these; only an operator's are acted on, and none is answered.
    if (!m_accounts.isOperator(s.member.name))
        return;
    if (f.command == SRV_RELOAD) {
        QString error;
        const bool ok = m_accounts.reload(&error);
        if (!ok)
            qWarning("kivnet: reload failed: %s", qPrintable(error));
        emit reloaded(ok, error);
    } else if (!f.paramList.isEmpty() && closeSession(f.paramList[0])) {
        emit booted(f.paramList[0]);
    }
}

void MainServer::addRoom(const QString& name, int rating, const QString& greeting)
{
    m_rooms.add(ListedRoom{name, rating, false, {}, greeting, 0});
}

const QList<ListedRoom>& MainServer::rooms() const
{
    return m_rooms.rooms();
}

void MainServer::setMemberRoom(const QString& user, const QString& room)
{
    m_rooms.setMemberRoom(user, room);
}
