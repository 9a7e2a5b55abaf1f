/*
 * Runs the main server. Each accepted socket becomes a LineConnection keyed by its id in
 * m_sessions. Every received line is parsed into a NetFrame, reported through frameReceived and
 * then dispatched by command. Logon checks the account book and marks the session online. Logon
 * and refresh answers go through reply, which may hold or delay them; other frames go straight to
 * write. Listings come from the online sessions in logon order and from the room book, cut to the
 * frame limit, and closed sessions are flagged at once but erased on a later event-loop pass.
 */
#include "testnet/MainServer.h"

#include "core/protocol/CommandFrame.h"
#include "core/protocol/Commands.h"
#include "testnet/Accounts.h"
#include "testnet/LineConnection.h"
#include "testnet/RoomBook.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

// A digit field the client sent, as decimal text; nullopt when it is no number, since a
// listing carrying it would break every client that reads it.
std::optional<QString> numberField(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    // Normalizes the text, e.g. "007" becomes "7".
    return QString::number(value);
}

} // namespace

MainServer::MainServer(AccountBook& accounts, RoomBook& rooms, QObject* parent)
    : QObject(parent), m_accounts(accounts), m_server(new QTcpServer(this)), m_rooms(rooms)
{
    // One signal may stand for several pending sockets, hence the loop in acceptConnections.
    connect(m_server, &QTcpServer::newConnection, this, &MainServer::acceptConnections);
}

MainServer::~MainServer()
{
    close();
}

bool MainServer::listen(quint16 port)
{
    // Listens on the loopback address only.
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 MainServer::port() const
{
    return m_server->serverPort();
}

void MainServer::close()
{
    m_server->close();
    // The map is emptied before the connections are deleted, so any call reached during deletion
    // finds no session. Held replies are dropped as well.
    auto sessions = std::move(m_sessions);
    m_sessions.clear();
    for (auto& [id, s] : sessions)
        delete s->conn;
    m_held.clear();
}

void MainServer::acceptConnections()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto* conn = new LineConnection(socket, this);
        const int id = conn->id();
        auto session = std::make_unique<Session>();
        session->conn = conn;
        // The reference stays valid after the move, since the unique_ptr keeps the Session at the
        // same address.
        Session& s = *session;
        m_sessions.emplace(id, std::move(session));
        connect(conn, &LineConnection::lineReceived, this,
                [this, id](const QByteArray& line) { onLine(id, line); });
        connect(conn, &LineConnection::closed, this, [this, id] { onClosed(id); });
        emit sessionOpened(id);
        // The greeting is written directly, so setHoldReplies and the reply delay do not affect
        // it.
        send(s, SRV_HELLO, {QString::number(m_latestBuild), m_updateAddress});
    }
}

void MainServer::onLine(int id, const QByteArray& line)
{
    Session* s = find(id);
    if (!s || s->closed)
        return;
    const CommandFrame::Line parsed = CommandFrame::ParseLine(line);
    // The user field is filled only once the session is logged on.
    NetFrame f{id,
               s->loggedOn ? s->member.name : QString(),
               parsed.command,
               parsed.params,
               CommandFrame::SplitParams(parsed.params),
               line};
    emit frameReceived(f);
    dispatch(*s, f);
}

void MainServer::onClosed(int id)
{
    Session* s = find(id);
    if (!s || s->closed)
        return;
    // Offline at once; the record goes later, since a handler up the stack may still hold it.
    s->closed = true;
    s->loggedOn = false;
    emit sessionClosed(id);
    QTimer::singleShot(0, this, [this, id] {
        auto it = m_sessions.find(id);
        if (it == m_sessions.end())
            return;
        // The id is looked up again, since close may already have removed the session.
        delete it->second->conn;
        m_sessions.erase(it);
    });
}

void MainServer::dispatch(Session& s, const NetFrame& f)
{
    // Logon is accepted at any time, even on an online session.
    if (f.command == SRV_LOGON) {
        logon(s, f.paramList);
        return;
    }
    if (!s.loggedOn) {
        // Not one of ours before logon: perhaps another service's, else ignored.
        if (m_handOff && m_handOff(s.conn, f)) {
            s.conn->disconnect(this);
            s.conn = nullptr;
            m_sessions.erase(f.session);
        }
        return;
    }
    switch (f.command) {
    case SRV_REFRESH:
        refresh(s, f.paramList);
        break;
    case SRV_CREATE_ROOM:
        createRoom(s, f.paramList);
        break;
    case SRV_FIND_USER:
        findUser(s, f.paramList);
        break;
    case SRV_RELOAD:
    case SRV_BOOT_USER:
        operatorCommand(s, f);
        break;
    default:
        relay(s, f); // unknown commands are ignored there
        break;
    }
}

void MainServer::logon(Session& s, const QStringList& p)
{
    // A repeated logon is answered like a first one and may change the member.
    const bool wasOnline = s.loggedOn;
    // Cleared first, so every failed logon below leaves the session logged off.
    s.loggedOn = false;
    auto fail = [&](const QString& text) {
        reply(s, CommandFrame::BuildFrame(SRV_MESSAGE, CommandFrame::JoinParams({text})));
    };
    if (p.size() < 5) {
        fail(QStringLiteral("Logon failed: the logon is incomplete."));
        return;
    }
    // Parameters 0, 1 and 4 go to the account check; 2 and 3 are checked as numbers below.
    const auto account = m_accounts.check(p[0], p[1], p[4]);
    if (!account) {
        fail(QStringLiteral("Logon failed: wrong user name, password or authentication code."));
        return;
    }
    const auto rating = numberField(p[2]);
    const auto gender = numberField(p[3]);
    if (!rating || !gender) {
        fail(QStringLiteral("Logon failed: the rating and the gender must be numbers."));
        return;
    }
    // The newer logon of a member wins: an older session of the same name is closed.
    for (auto& [id, other] : m_sessions) {
        if (other.get() != &s && other->loggedOn && other->member.name == account->name) {
            other->loggedOn = false;
            // The older session goes offline at once and closes after its output.
            other->conn->closeAfterOutput();
        }
    }
    const bool sameMember = s.member.name == account->name;
    // A different member starts from defaults, so the previous member's cam status is not carried
    // over.
    if (!sameMember)
        s.member = ListedMember{account->name};
    s.member.rating = *rating;
    s.member.gender = *gender;
    // A repeated logon of the same online member keeps its place in the logon order.
    if (!(sameMember && wasOnline))
        s.logonSeq = ++m_logonCounter;
    s.loggedOn = true;
    emit loggedOn(s.conn->id(), s.member.name);
    reply(s, listsFrame(s));
}

void MainServer::refresh(Session& s, const QStringList& p)
{
    // A missing parameter gives an empty string, which fails as a number, so the old value stays.
    if (const auto rating = numberField(p.value(0)))
        s.member.rating = *rating;
    if (const auto cam = numberField(p.value(1)))
        s.member.cam = *cam;
    reply(s, listsFrame(s));
}

QByteArray MainServer::listsFrame(const Session& s) const
{
    // The member's own entry first, so that a listing cut to size still holds it.
    QStringList online{Listings::userEntry(s.member)};
    for (const Session* other : onlineSessions()) {
        if (other != &s)
            online.append(Listings::userEntry(other->member));
    }
    // The listing budget is the frame limit minus the framing of an empty listing frame.
    const qsizetype budget =
        m_maxFrame -
        CommandFrame::BuildFrame(SRV_LISTS, CommandFrame::JoinParams({QString(), QString()}))
            .size();
    // Rooms are cut so that at least the member's own entry still fits; users get what the rooms
    // leave. Example: a budget of 990 and an own entry of 30 leave 960 for rooms; if the rooms
    // take 900, users get 90.
    const QString rooms = roomListing(budget - Listings::wireSize(online.first()));
    const QString users = Listings::join(online, budget - Listings::wireSize(rooms));
    return CommandFrame::BuildFrame(SRV_LISTS, CommandFrame::JoinParams({users, rooms}));
}

QString MainServer::roomListing(qsizetype budget) const
{
    QStringList entries;
    for (ListedRoom room : m_rooms.rooms()) {
        // The count comes from the room book and overwrites the stored value in this copy only.
        room.users = m_rooms.userCount(room.name);
        entries.append(Listings::roomEntry(room));
    }
    return Listings::join(entries, budget);
}

bool MainServer::fits(const QByteArray& frame) const
{
    if (frame.size() <= m_maxFrame)
        return true;
    // Only the first 12 bytes go to the log.
    qWarning("kivnet: a frame of %lld bytes was not sent: %s", qlonglong(frame.size()),
             frame.left(12).constData());
    return false;
}

bool MainServer::send(Session& s, int command, const QStringList& params)
{
    Q_ASSERT(IsClientCommand(command));
    const QByteArray frame = CommandFrame::BuildFrame(command, CommandFrame::JoinParams(params));
    if (!fits(frame))
        return false;
    write(s, frame);
    return true;
}

void MainServer::write(Session& s, const QByteArray& bytes)
{
    // Writes to a closed session are dropped and not reported through frameSent.
    if (s.closed || !s.conn->isOpen())
        return;
    s.conn->write(bytes);
    emit frameSent(SentFrame{s.conn->id(), s.loggedOn ? s.member.name : QString(), bytes});
}

void MainServer::reply(Session& s, const QByteArray& frame)
{
    const int id = s.conn->id();
    // Holding takes precedence over the delay.
    if (m_hold)
        m_held.append({id, frame});
    else if (m_replyDelayMs > 0)
        QTimer::singleShot(m_replyDelayMs, this, [this, id, frame] { deliver(id, frame); });
    else
        deliver(id, frame);
}

void MainServer::deliver(int id, const QByteArray& frame)
{
    Session* s = find(id);
    // A session that closed meanwhile gets nothing.
    if (s && fits(frame))
        write(*s, frame);
}

void MainServer::setHoldReplies(bool hold)
{
    m_hold = hold;
    if (hold)
        return;
    // The held list is taken out and emptied, then delivered in arrival order.
    const auto held = std::exchange(m_held, {});
    for (const auto& [id, frame] : held)
        deliver(id, frame);
}

MainServer::Session* MainServer::find(int id)
{
    auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

MainServer::Session* MainServer::online(const QString& user)
{
    for (auto& [id, s] : m_sessions) {
        if (s->loggedOn && s->member.name == user)
            return s.get();
    }
    return nullptr;
}

const MainServer::Session* MainServer::online(const QString& user) const
{
    return const_cast<MainServer*>(this)->online(user);
}

QList<const MainServer::Session*> MainServer::onlineSessions() const
{
    QList<const Session*> list;
    for (const auto& [id, s] : m_sessions) {
        if (s->loggedOn)
            list.append(s.get());
    }
    // The logon sequence gives the logon order, whatever order the ids are in.
    std::sort(list.begin(), list.end(),
              [](const Session* a, const Session* b) { return a->logonSeq < b->logonSeq; });
    return list;
}

QStringList MainServer::onlineUsers() const
{
    QStringList names;
    for (const Session* s : onlineSessions())
        names.append(s->member.name);
    return names;
}

int MainServer::sessionCount() const
{
    // Sessions flagged closed but not yet erased are not counted.
    return int(std::count_if(m_sessions.cbegin(), m_sessions.cend(),
                             [](const auto& entry) { return !entry.second->closed; }));
}

std::optional<ListedMember> MainServer::member(const QString& user) const
{
    const Session* s = online(user);
    return s ? std::optional(s->member) : std::nullopt;
}

int MainServer::sessionOf(const QString& user) const
{
    const Session* s = online(user);
    // 0 cannot be a connection id, since ids start at 1.
    return s ? s->conn->id() : 0;
}

QString MainServer::addressOf(const QString& user) const
{
    const Session* s = online(user);
    return s ? s->conn->peerAddress() : QString();
}

bool MainServer::sendRaw(const QString& user, const QByteArray& bytes)
{
    Session* s = online(user);
    if (!s)
        return false;
    write(*s, bytes);
    return true;
}

bool MainServer::closeSession(const QString& user)
{
    Session* s = online(user);
    if (!s)
        return false;
    // The member disappears from online() at once, before the connection finishes closing.
    s->loggedOn = false;
    s->conn->closeAfterOutput();
    return true;
}
