#include "media/PrivateCamServer.h"

#include "media/CamPipeline.h"

#include <QDateTime>

// --- Invitations -------------------------------------------------------------------------------

namespace {

bool SameUser(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The time of day to the second, the local time read again only when the second has changed:
// reading it looks the time zone up each time (a system call), and the status reads it at
// every broadcast.
std::function<QTime()> SecondsClock()
{
    return [second = qint64(-1), time = QTime()]() mutable {
        const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000;
        if (now != second) {
            second = now;
            time = QTime::currentTime();
        }
        return time;
    };
}

} // namespace

void CamInvitees::Allow(const QString& user, const NetAddress& address)
{
    for (const Entry& entry : m_entries)
        if (SameUser(entry.user, user) && entry.address == address)
            return;
    m_entries.append(Entry{user, address});
}

bool CamInvitees::Take(const QString& user, const NetAddress& from, const void* holder)
{
    for (Entry& entry : m_entries) {
        if (entry.holder || !SameUser(entry.user, user))
            continue;
        if (!entry.address.isNull() && !entry.address.isSameHost(from))
            continue;
        // Whoever came first under the name keeps it: a stranger cannot take it over later.
        if (entry.address.isNull())
            entry.address = from;
        entry.holder = holder;
        return true;
    }
    return false;
}

void CamInvitees::Release(const void* holder)
{
    for (Entry& entry : m_entries)
        if (entry.holder == holder)
            entry.holder = nullptr;
}

bool CamInvitees::Contains(const QString& user) const
{
    for (const Entry& entry : m_entries)
        if (SameUser(entry.user, user))
            return true;
    return false;
}

bool CamInvitees::Held(const QString& user) const
{
    for (const Entry& entry : m_entries)
        if (entry.holder && SameUser(entry.user, user))
            return true;
    return false;
}

// --- One viewer --------------------------------------------------------------------------------

TCamClient::TCamClient(PrivateCamServer& server, NetStream* accepted, int idleMs)
    : QObject(&server), m_server(server), m_socket(std::make_unique<TkivSocket>())
{
    FIdleTimer.setSingleShot(true);
    connect(&FIdleTimer, &QTimer::timeout, this, &TCamClient::TimerTimer);
    m_reader = std::make_unique<CamLinkReader>(m_socket.get(), CamSide::PrivateServer);
    connect(m_reader.get(), &CamLinkReader::lineReceived, this, [this](int code, const QString& p) {
        RestartIdleTimer();
        HandleCamCommand(code, p);
    });
    connect(m_socket.get(), &LineSocket::stateChanged, this, &TCamClient::SocketStateChanged);
    // Any error on a viewer's connection ends it without a word.
    connect(m_socket.get(), &LineSocket::errorOccurred, this, [this] { Close(); });
    m_socket->adopt(accepted);
    if (!m_socket->isConnected())
        return;
    if (!SendCamFrame(CAM_HELLO))
        return;
    StartIdleTimer(idleMs);
}

TCamClient::~TCamClient()
{
    m_socket->disconnect(this);
    m_reader.reset();
    m_socket->abort();
}

bool TCamClient::SendCamFrame(int code, const QString& params)
{
    if (!m_socket->isConnected())
        return true;
    if (!::SendCamFrame(*m_socket, code, params)) {
        Close();
        return false;
    }
    RestartIdleTimer();
    return true;
}

bool TCamClient::SendPrepared(const QByteArray& bytes)
{
    if (!m_socket->isConnected())
        return true;
    // Straight to the system while it takes it: no turn of the event loop per viewer.
    if (!m_socket->sendNow(bytes)) {
        Close();
        return false;
    }
    if (m_socket->bytesToWrite() > 0)
        m_socket->flush();
    RestartIdleTimer();
    return true;
}

bool TCamClient::Ready() const
{
    return m_socket->bytesToWrite() <= PrivateCamServer::BacklogLimit;
}

void TCamClient::Close()
{
    FIdleTimer.stop();
    m_socket->close();
}

void TCamClient::StartIdleTimer(int intervalMs)
{
    FIdleTimer.stop();
    m_idleMs = intervalMs;
    m_lastActivity.start();
    FIdleTimer.setInterval(intervalMs);
    FIdleTimer.start();
}

void TCamClient::RestartIdleTimer()
{
    // Only the time is noted: re-arming a timer at every frame to 50 viewers would cost more
    // than the frames. The timer looks at it when it runs out.
    m_lastActivity.start();
}

void TCamClient::TimerTimer()
{
    const qint64 idle = m_lastActivity.isValid() ? m_lastActivity.elapsed() : m_idleMs;
    if (idle < m_idleMs) {
        FIdleTimer.setInterval(int(m_idleMs - idle));
        FIdleTimer.start();
        return;
    }
    Close();
}

void TCamClient::HandleCamCommand(int code, const QString& params)
{
    if (!m_socket->isConnected())
        return;
    switch (code) {
    case CAM_VIEW_REQUEST:
        GrantView(params);
        return;
    case CAM_NEXT_IMAGE:
        if (FGranted)
            FWantsImage = true;
        else
            Close();
        return;
    default:
        // An unknown code, 9999 or an empty line.
        Close();
        return;
    }
}

void TCamClient::GrantView(const QString& params)
{
    const std::optional<QString> name = CamViewerNameOf(params);
    if (!name) {
        Close();
        return;
    }
    // A granted viewer asking again keeps its grant; it may not change its name.
    if (FGranted) {
        if (!SameUser(*name, FViewerName)) {
            Close();
            return;
        }
    } else if (!m_server.TakeInvitation(*name, m_socket->peerAddress(), this)) {
        Close();
        return;
    }
    FViewerName = *name;
    FGranted = true;
    if (!SendCamFrame(CAM_VIEW_GRANTED))
        return;
    FWantsImage = true;
}

void TCamClient::SocketStateChanged(LineSocket::State state)
{
    if (state == LineSocket::State::Connected || m_closedReported)
        return;
    m_closedReported = true;
    FIdleTimer.stop();
    emit closed(this);
}

// --- The server --------------------------------------------------------------------------------

PrivateCamServer::PrivateCamServer(PrivateCamServerHost& host, int idleMs, int statsIntervalMs,
                                   QObject* parent)
    : QObject(parent), m_host(host), m_idleMs(idleMs), m_clock(SecondsClock())
{
    ImgTime.setInterval(statsIntervalMs);
    connect(&ImgTime, &QTimer::timeout, this, &PrivateCamServer::ImgTimeTimer);
}

PrivateCamServer::~PrivateCamServer()
{
    for (const QPointer<TCamClient>& client : m_clients)
        if (client)
            client->disconnect(this);
}

QString PrivateCamServer::ListenFailedText(const QString& port)
{
    return QStringLiteral("Cannot listen on port ") + port + QStringLiteral("...");
}

bool PrivateCamServer::StartCamServer(const QString& port)
{
    if (!m_server) {
        if (NetBackend* net = LoadNetBackend())
            m_server = net->createServer(this, *this);
    }
    if (IsListening())
        m_server->close();
    bool ok = false;
    const uint number = port.trimmed().toUInt(&ok);
    if (!ok || number > 65535 || !m_server || !m_server->listen(m_address, quint16(number))) {
        ReportListenError(port);
        return false;
    }
    const QString text = QStringLiteral("Connection Listening...");
    m_host.SetStatus(text);
    Log(text);
    return true;
}

void PrivateCamServer::ReportListenError(const QString& port)
{
    int code = 0;
    QString description;
    bool ok = false;
    port.trimmed().toUInt(&ok);
    if (ok) {
        // Without the network module (its loader says why on stderr) the cause is unknown.
        if (m_server)
            code = LineSocket::WinsockCode(m_server->serverError(), 0, m_server->errorString());
        description = code == 0 ? QStringLiteral("Undetermined Winsock Error")
                                : LineSocket::WinsockDescription(code);
    } else {
        code = 10049;
        description = LineSocket::WinsockDescription(code);
    }
    if (m_server)
        m_server->close();
    const QString error = QStringLiteral("Winsock Error %1 : %2").arg(code).arg(description);
    Log(error);
    m_host.LogError(QStringLiteral("Starting Cam Server: ") + error);
    // Nobody can watch: the status says so for as long as the window stays open.
    const QString text = ListenFailedText(port);
    m_host.SetStatus(text);
    Log(text);
    m_host.ErrorBeep();
    m_host.CamServerClosed();
}

bool PrivateCamServer::IsListening() const
{
    return m_server && m_server->isListening();
}

quint16 PrivateCamServer::ServerPort() const
{
    return IsListening() ? m_server->serverPort() : 0;
}

void PrivateCamServer::Close()
{
    const bool wasListening = IsListening();
    if (m_server)
        m_server->close();
    // A copy: each viewer closing leaves the list at once.
    for (TCamClient* client : Clients())
        client->Close();
    if (wasListening) {
        ImgTime.stop();
        m_host.CamServerClosed();
        const QString text = QStringLiteral("Cam Connection Closed...");
        m_host.SetStatus(text);
        Log(text);
    }
}

void PrivateCamServer::AllowViewer(const QString& user, const NetAddress& address)
{
    if (user.isEmpty())
        return;
    m_invitees.Allow(user, address);
}

bool PrivateCamServer::TakeInvitation(const QString& user, const NetAddress& from,
                                      const TCamClient* viewer)
{
    return m_invitees.Take(user, from, viewer);
}

void PrivateCamServer::CamServerClientConnect()
{
    while (NetStream* accepted = m_server->nextPendingConnection()) {
        MakeRoomForUngranted();
        auto* client = new TCamClient(*this, accepted, m_idleMs);
        if (!client->IsConnected()) {
            m_host.LogError(QStringLiteral("Connect Error: ") + client->PeerAddress().toString());
            client->deleteLater();
            continue;
        }
        connect(client, &TCamClient::closed, this, &PrivateCamServer::ClientGone);
        m_clients.append(client);
    }
}

void PrivateCamServer::MakeRoomForUngranted()
{
    QList<TCamClient*> ungranted;
    for (TCamClient* client : Clients())
        if (!client->FGranted && client->IsConnected())
            ungranted << client;
    // Oldest first: the list keeps the order they came in.
    for (qsizetype i = 0; i + MaxUngranted <= ungranted.size(); ++i)
        ungranted[i]->Close();
}

void PrivateCamServer::ClientGone(TCamClient* client)
{
    m_clients.removeAll(QPointer<TCamClient>(client));
    // The name stays invited: the same member may come back.
    m_invitees.Release(client);
    // Released once the event that closed it has returned.
    client->deleteLater();
}

QList<TCamClient*> PrivateCamServer::Clients() const
{
    QList<TCamClient*> clients;
    for (const QPointer<TCamClient>& client : m_clients)
        if (client)
            clients << client.data();
    return clients;
}

QStringList PrivateCamServer::ViewerNames() const
{
    QStringList names;
    for (TCamClient* client : Clients())
        names << client->FViewerName;
    return names;
}

int PrivateCamServer::CountViewers()
{
    FViewerCount = int(Clients().size());
    return FViewerCount;
}

bool PrivateCamServer::HasViewers()
{
    if (CountViewers() > 0) {
        if (!ImgTime.isActive())
            ImgTime.start();
        return true;
    }
    ImgCount = 0;
    ImgTime.stop();
    return false;
}

int PrivateCamServer::DisconnectViewer(const QString& name)
{
    int closed = 0;
    for (TCamClient* client : Clients()) {
        if (client->FViewerName == name) {
            client->Close();
            ++closed;
        }
    }
    return closed;
}

PrivateCamServer::Broadcast PrivateCamServer::BroadcastFrame(const QByteArray& jpeg, bool paused)
{
    Broadcast sent;
    // Built once for every viewer: the picture with its frame, and the two short codes.
    const QByteArray pausedFrame = BuildCamFrame(CAM_VIEW_PAUSED);
    const QByteArray skippedFrame = BuildCamFrame(CAM_VIEW_SKIPPED);
    QByteArray picture;
    if (!paused && !jpeg.isEmpty()) {
        picture = BuildCamFrame(CAM_VIEW_IMAGE, QString::number(jpeg.size()));
        picture += jpeg;
    }
    bool failed = false;
    for (TCamClient* client : Clients()) {
        // A connection that has not named an invited member yet learns nothing of the cam,
        // and the broadcasts do not keep it open past its idle time.
        if (!client->IsConnected() || !client->FGranted)
            continue;
        // A viewer that has not read what it was sent misses this broadcast.
        if (!client->Ready()) {
            ++sent.notReady;
            continue;
        }
        bool ok = true;
        if (paused) {
            ok = client->SendPrepared(pausedFrame);
            ++sent.paused;
        } else if (client->FWantsImage && !picture.isEmpty()) {
            ok = client->SendPrepared(picture);
            client->FWantsImage = false;
            ++sent.pictures;
        } else {
            ok = client->SendPrepared(skippedFrame);
            ++sent.skipped;
        }
        failed = failed || !ok;
    }
    ++ImgCount;
    UpdateSendStatus(paused);
    if (failed)
        m_host.SetStatus(QStringLiteral("Error Sending..."));
    return sent;
}

void PrivateCamServer::UpdateSendStatus(bool paused)
{
    if (paused) {
        m_host.SetStatus(QStringLiteral("Cam is paused..."));
        return;
    }
    if (!HasViewers()) {
        m_host.SetStatus(QStringLiteral("Currently no viewers"));
        return;
    }
    // The text changes once a second; the broadcasts may come more often.
    const QTime now = m_clock();
    if (m_statusText.isEmpty() || now != m_statusTime) {
        m_statusTime = now;
        m_statusText = QStringLiteral("Last Image Sent: ") + CamTimeText(now);
    }
    m_host.SetStatus(m_statusText);
}

void PrivateCamServer::ImgTimeTimer()
{
    Log(QStringLiteral("Sent (%1) images last minute.").arg(ImgCount));
    ImgCount = 0;
}

void PrivateCamServer::Log(const QString& text)
{
    m_host.AddLogLine(text);
}
