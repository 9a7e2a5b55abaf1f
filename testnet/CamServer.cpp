/*
 * Relays cam pictures over a loopback TCP server. Each connection's bytes are cut into CRLF lines,
 * and its first publish or view request fixes it as a publisher or viewer, which decides the
 * handler for later lines. A publisher's image line announces a byte count; readInput then
 * collects that many raw bytes, and picturePassed hands them to the cam's viewers and answers the
 * publisher. Socket signals find connections in m_conns by id. Closing takes two steps: closeConn
 * marks the connection and disconnects it, then a queued gone removes it and, if it was the cam's
 * current publisher, ends the cam and closes its viewers.
 */
#include "testnet/CamServer.h"

#include "core/protocol/CamCodes.h"
#include "core/protocol/CommandFrame.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace {

QByteArray Frame(int code, const QByteArray& params = {})
{
    // Gives, for example, Frame(5, "12") → "  5<12>\r\n". ReadLine skips the two leading blanks.
    return "  " + QByteArray::number(code) + '<' + params + ">\r\n";
}

// A line as the cam links read it: leading blanks and control characters go, the code is
// the first four characters, the parameters stand between the first "<" and the first ">".
struct CamLineRead
{
    int code = CMD_INVALID;
    QString params; // "{p}" turned into CR
    bool empty = false;
};

CamLineRead ReadLine(const QByteArray& line)
{
    CamLineRead read;
    qsizetype first = 0;
    // Bytes up to 32 are skipped, which covers the space and all control characters.
    while (first < line.size() && static_cast<unsigned char>(line[first]) <= 32)
        ++first;
    if (first == line.size()) {
        read.empty = true;
        return read;
    }
    const QString text = QString::fromUtf8(line.mid(first));
    bool ok = false;
    // The code must be exactly four characters that parse as a number. "0042<x>" yields 42, while
    // "42<x>" reads "42<x" and becomes CMD_INVALID.
    const int code = text.left(4).toInt(&ok);
    read.code = ok && text.left(4).size() == 4 ? code : CMD_INVALID;
    const qsizetype close = text.indexOf(u'>');
    const qsizetype open = text.indexOf(u'<');
    // With a '>' but no '<', everything before the '>' is taken. With no '>', or with '<' after
    // it, the parameters stay empty.
    if (close >= 0) {
        if (open < 0)
            read.params = text.left(close);
        else if (open < close)
            read.params = text.mid(open + 1, close - open - 1);
    }
    // Items separated by "{p}" become CR-separated, which is what FirstItem and SecondItem split
    // on.
    read.params.replace(QStringLiteral("{p}"), QStringLiteral("\r"));
    return read;
}

QString FirstItem(const QString& params)
{
    // A missing item yields an empty string.
    return params.section(u'\r', 0, 0);
}

QString SecondItem(const QString& params)
{
    return params.section(u'\r', 1, 1);
}

// A bare decimal count of a picture: digits only, 1 to the largest cam picture.
qint64 PictureCount(const QString& params)
{
    // At most 8 digits are allowed, so the value cannot overflow before the cap check. 0 means
    // invalid, which also covers the text "0".
    if (params.isEmpty() || params.size() > 8)
        return 0;
    qint64 value = 0;
    for (const QChar c : params) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value <= MaxCamPictureBytes ? value : 0;
}

} // namespace

CamServer::CamServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &CamServer::acceptConnections);
}

CamServer::~CamServer()
{
    // The sockets go without telling anybody: nothing may hear of their last moments.
    for (auto& [id, conn] : m_conns) {
        // This object's connections to the socket are removed before abort, so its disconnected
        // signal queues no gone call for a server being destroyed.
        conn->socket->disconnect(this);
        conn->socket->abort();
    }
}

bool CamServer::listen(quint16 port)
{
    // Binds to loopback only.
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 CamServer::port() const
{
    return m_server->serverPort();
}

void CamServer::close()
{
    // New connections stop first. closeConn only marks and disconnects, so m_conns is not erased
    // from during this loop; gone does that later, queued.
    m_server->close();
    for (auto& [id, conn] : m_conns)
        closeConn(*conn);
}

QStringList CamServer::publishers() const
{
    return m_order;
}

int CamServer::viewerCount(const QString& owner) const
{
    return grantedCount(owner);
}

bool CamServer::isPaused(const QString& owner) const
{
    const auto at = m_cams.constFind(owner);
    return at != m_cams.constEnd() && at->paused;
}

quint64 CamServer::picturesReceived(const QString& owner) const
{
    // value() yields zeroed Counts for a name never seen.
    return m_counts.value(owner).received;
}

quint64 CamServer::picturesDelivered(const QString& owner) const
{
    return m_counts.value(owner).delivered;
}

void CamServer::acceptConnections()
{
    // Drains every pending connection in one signal.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto conn = std::make_unique<Conn>();
        conn->socket = socket;
        // Ids start at 1 and only grow, so Cam's default publisher 0 matches no connection.
        conn->id = ++m_nextId;
        socket->setParent(this);
        const int id = conn->id;
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { readInput(id); });
        // Queued: a close from inside the reading loop must not free the connection under it.
        connect(
            socket, &QTcpSocket::disconnected, this, [this, id] { gone(id); },
            Qt::QueuedConnection);
        // The reference is taken before the move. The Conn's address stays fixed inside its
        // unique_ptr.
        Conn& c = *conn;
        m_conns.emplace(id, std::move(conn));
        write(c, Frame(CAM_HELLO));
    }
}

CamServer::Conn* CamServer::find(int id)
{
    const auto at = m_conns.find(id);
    return at == m_conns.end() ? nullptr : at->second.get();
}

void CamServer::readInput(int id)
{
    // The lookup by id drops input for a connection that gone has already removed.
    Conn* c = find(id);
    if (!c)
        return;
    c->buffer += c->socket->readAll();
    qsizetype start = 0;
    while (!c->closing && start < c->buffer.size()) {
        // In picture mode the bytes are raw, not lines. With pictureMissing 10 and 4 bytes left, 4
        // are taken, 6 remain, and the next read continues the picture.
        if (c->pictureMissing > 0) {
            const qsizetype take = std::min<qsizetype>(c->pictureMissing, c->buffer.size() - start);
            c->picture.append(c->buffer.constData() + start, take);
            start += take;
            c->pictureMissing -= take;
            if (c->pictureMissing == 0)
                picturePassed(*c);
            continue;
        }
        const qsizetype end = c->buffer.indexOf("\r\n", start);
        if (end < 0)
            break;
        const QByteArray line = c->buffer.mid(start, end - start);
        start = end + 2;
        takeLine(*c, line);
    }
    // Consumed bytes are removed once, after the loop, rather than per line.
    c->buffer.remove(0, start);
    // While a picture is arriving its bytes are taken as they come, so only a line left unfinished
    // past LineLimit closes the connection.
    if (c->pictureMissing == 0 && c->buffer.size() > LineLimit)
        closeConn(*c);
}

void CamServer::takeLine(Conn& c, const QByteArray& line)
{
    const CamLineRead read = ReadLine(line);
    if (read.empty)
        return;
    // The role is set only by the first publish or view request. Any other line before it falls to
    // Role::Unknown below and closes the connection.
    if (c.role == Role::Unknown) {
        if (read.code == CAM_PUBLISH)
            c.role = Role::Publisher;
        else if (read.code == CAM_VIEW_REQUEST)
            c.role = Role::Viewer;
    }
    // A frame is built only when a log is being kept.
    if (m_frames.keeping()) {
        NetFrame f;
        f.session = c.id;
        f.command = read.code;
        f.params = read.params;
        f.paramList = read.params.split(u'\r', Qt::SkipEmptyParts);
        f.raw = line;
        // A publisher's name is the one it announces with this very frame.
        f.user =
            c.role == Role::Publisher && read.code == CAM_PUBLISH ? FirstItem(read.params) : c.name;
        m_frames.append(f);
        emit frameReceived(f);
    }
    switch (c.role) {
    case Role::Publisher:
        publisherCommand(c, read.code, read.params);
        return;
    case Role::Viewer:
        viewerCommand(c, read.code, read.params);
        return;
    case Role::Unknown:
        // Neither a publisher nor a viewer: nothing this server serves.
        closeConn(c);
        return;
    }
}

void CamServer::publisherCommand(Conn& c, int code, const QString& params)
{
    switch (code) {
    case CAM_PUBLISH: {
        const QString name = FirstItem(params);
        // An empty name, or a name other than the one already announced, closes the connection.
        // Announcing the same name again only gets a reply.
        if (name.isEmpty() || (!c.name.isEmpty() && c.name != name)) {
            closeConn(c);
            return;
        }
        if (c.name.isEmpty()) {
            // A newer broadcast under the same name takes over from the older one.
            if (const auto at = m_cams.constFind(name); at != m_cams.constEnd())
                if (Conn* older = find(at->publisher); older && older->id != c.id)
                    closeConn(*older);
            c.name = name;
            // value() yields a default Cam for a new name. Both fields are then set for this
            // publisher.
            Cam cam = m_cams.value(name);
            cam.publisher = c.id;
            cam.paused = false;
            m_cams.insert(name, cam);
            // Removing and appending moves a restarted name to the end of the start order.
            m_order.removeAll(name);
            m_order.append(name);
        }
        replyToPublisher(c);
        return;
    }
    case CAM_IMAGE: {
        // Images are refused until a name has been announced, and so is an invalid count.
        const qint64 count = c.name.isEmpty() ? 0 : PictureCount(params);
        if (count == 0) {
            closeConn(c);
            return;
        }
        c.picture.clear();
        // count is capped by PictureCount, so the reservation is bounded.
        c.picture.reserve(count);
        // A nonzero count switches readInput into raw picture mode.
        c.pictureMissing = count;
        return;
    }
    case CAM_PAUSED:
        if (c.name.isEmpty()) {
            closeConn(c);
            return;
        }
        pauseTick(c.name);
        return;
    case CAM_NO_IMAGE:
        if (c.name.isEmpty()) {
            closeConn(c);
            return;
        }
        m_cams[c.name].paused = false;
        replyToPublisher(c);
        return;
    default:
        closeConn(c);
        return;
    }
}

void CamServer::viewerCommand(Conn& c, int code, const QString& params)
{
    switch (code) {
    case CAM_VIEW_REQUEST: {
        const QString viewer = FirstItem(params);
        const QString owner = SecondItem(params);
        // The viewer's name is recorded even when refused. The connection stays open and may ask
        // again.
        c.name = viewer;
        if (owner.isEmpty() || !m_cams.contains(owner) || viewer.isEmpty()) {
            c.granted = false;
            c.wantsPicture = false;
            write(c, Frame(CAM_NOT_BROADCASTING));
            return;
        }
        c.owner = owner;
        c.granted = true;
        // Set so that the first picture after the grant is delivered.
        c.wantsPicture = true;
        write(c, Frame(CAM_VIEW_GRANTED));
        return;
    }
    case CAM_NEXT_IMAGE:
        // The request waits for the next picture that comes in.
        if (c.granted)
            c.wantsPicture = true;
        return;
    default:
        // A viewer's other lines change nothing.
        return;
    }
}

void CamServer::picturePassed(Conn& publisher)
{
    // A picture ends any pause.
    m_cams[publisher.name].paused = false;
    Counts& counts = m_counts[publisher.name];
    ++counts.received;
    // The announcement carries the byte count, and the raw bytes follow it: a 5000-byte picture
    // sends params "5000" and then 5000 bytes.
    const QByteArray announce = Frame(CAM_VIEW_IMAGE, QByteArray::number(publisher.picture.size()));
    const QByteArray skipped = Frame(CAM_VIEW_SKIPPED);
    // Only granted viewers, by viewersOf's default.
    for (Conn* viewer : viewersOf(publisher.name)) {
        if (viewer->wantsPicture) {
            viewer->wantsPicture = false;
            write(*viewer, announce);
            write(*viewer, publisher.picture);
            // Counted per viewer, so one picture sent to 3 viewers adds 3.
            ++counts.delivered;
        } else {
            write(*viewer, skipped);
        }
    }
    // The publisher hears the count only after the fan-out.
    replyToPublisher(publisher);
}

void CamServer::pauseTick(const QString& owner)
{
    m_cams[owner].paused = true;
    const QByteArray paused = Frame(CAM_VIEW_PAUSED);
    // Granted viewers only, by viewersOf's default.
    for (Conn* viewer : viewersOf(owner))
        write(*viewer, paused);
}

void CamServer::replyToPublisher(Conn& c)
{
    // While silent, the publisher gets no reply at all.
    if (m_silent)
        return;
    const int viewers = grantedCount(c.name);
    // For example, 2 granted viewers give CAM_VIEWERS with "2"; none gives CAM_NO_VIEWERS.
    write(c, viewers > 0 ? Frame(CAM_VIEWERS, QByteArray::number(viewers)) : Frame(CAM_NO_VIEWERS));
}

QList<CamServer::Conn*> CamServer::viewersOf(const QString& owner, bool grantedOnly)
{
    QList<Conn*> viewers;
    for (auto& [id, conn] : m_conns) {
        // Connections already closing are left out.
        if (conn->role == Role::Viewer && !conn->closing && conn->owner == owner &&
            (!grantedOnly || conn->granted))
            viewers << conn.get();
    }
    return viewers;
}

int CamServer::grantedCount(const QString& owner) const
{
    int count = 0;
    for (const auto& [id, conn] : m_conns)
        count +=
            conn->role == Role::Viewer && !conn->closing && conn->granted && conn->owner == owner;
    return count;
}

void CamServer::write(Conn& c, const QByteArray& bytes)
{
    // Writes to a closing or disconnected connection are dropped without notice.
    if (!c.closing && c.socket->state() == QAbstractSocket::ConnectedState)
        c.socket->write(bytes);
}

void CamServer::closeConn(Conn& c)
{
    // Repeated calls do nothing, so a connection is closed only once.
    if (c.closing)
        return;
    c.closing = true;
    // Leaves picture mode.
    c.pictureMissing = 0;
    // A socket already unconnected emits no disconnected signal, so gone is queued here by hand.
    if (c.socket->state() == QAbstractSocket::UnconnectedState) {
        const int id = c.id;
        QMetaObject::invokeMethod(
            this, [this, id] { gone(id); }, Qt::QueuedConnection);
        return;
    }
    // Otherwise the disconnected signal queues gone.
    c.socket->disconnectFromHost();
}

void CamServer::gone(int id)
{
    const auto at = m_conns.find(id);
    if (at == m_conns.end())
        return;
    // The Conn is moved out before the erase, so it lives through the rest of this call.
    std::unique_ptr<Conn> conn = std::move(at->second);
    m_conns.erase(at);
    conn->socket->disconnect(this);
    // The socket is deleted later from the event loop, not here.
    conn->socket->deleteLater();
    // Only a named publisher can end a broadcast.
    if (conn->role != Role::Publisher || conn->name.isEmpty())
        return;
    const auto cam = m_cams.find(conn->name);
    // A publisher taken over by a newer connection ends nothing, since the cam now names the newer
    // id.
    if (cam == m_cams.end() || cam->publisher != conn->id)
        return;
    // The broadcast ended: its viewers have nothing more to wait for.
    m_cams.erase(cam);
    m_order.removeAll(conn->name);
    // Viewers are included regardless of the grant flag: a viewer refused on a later request keeps
    // its old owner and is closed too.
    for (Conn* viewer : viewersOf(conn->name, false))
        closeConn(*viewer);
}
