#pragma once

#include "core/kivSocket.h"
#include "media/CamLink.h"
#include "media/CamSender.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class PrivateCamServer;

// The viewers the member invited to the private cam, for as long as the cam window is open:
// one entry per invited user, held by the connection it let in, so a user has one
// connection at a time and comes back on the same invitation once it has ended. Names match
// without regard to case. An entry with an address (the one the member's link to that user
// came from) lets in only that address; one without is bound to the address of the first
// connection it lets in.
class CamInvitees
{
public:
    // A user already invited with the same address is not added twice.
    void Allow(const QString& user, const NetAddress& address = {});
    // The user's free invitation that lets `from` in is held by `holder`; false when none.
    bool Take(const QString& user, const NetAddress& from, const void* holder);
    // The invitation `holder` held is free again.
    void Release(const void* holder);
    bool Contains(const QString& user) const;
    // A connection holds the user's invitation.
    bool Held(const QString& user) const;
    int Count() const { return int(m_entries.size()); }
    void Clear() { m_entries.clear(); }

private:
    struct Entry
    {
        QString user;
        NetAddress address;           // null: any address, until the first connection
        const void* holder = nullptr; // the connection let in on it
    };
    QList<Entry> m_entries;
};

// What the private cam server tells the window that shows it.
class PrivateCamServerHost
{
public:
    virtual ~PrivateCamServerHost() = default;

    virtual void SetStatus(const QString& text) = 0;
    virtual void AddLogLine(const QString& text) = 0;
    // The main window's error log.
    virtual void LogError(const QString& text) = 0;
    virtual void ErrorBeep() = 0;
    // The listening socket closed: the capture tick stops.
    virtual void CamServerClosed() = 0;
};

// One viewer's connection to the private cam server. It greets the viewer, grants it when
// its view request names a user the member invited, and from then on the server hands it
// each broadcast: the picture when it asked for one, else the short "skipped" or "paused"
// code. Anything else it says, or 30 s of silence either way, ends the connection.
class TCamClient : public QObject
{
    Q_OBJECT
public:
    TCamClient(PrivateCamServer& server, NetStream* accepted, int idleMs);
    ~TCamClient() override;

    QString FViewerName;
    bool FGranted = false;
    bool FWantsImage = false;
    QTimer FIdleTimer;

    // Writes one frame (nothing while not connected) and restarts the idle time; a frame
    // that cannot be queued closes the connection.
    bool SendCamFrame(int code, const QString& params = {});
    // Bytes built once per broadcast for every viewer: a frame, or a frame and its picture.
    bool SendPrepared(const QByteArray& bytes);
    // Output queued for this viewer beyond what a slow reader may hold back: the viewer
    // is sent nothing until it has read it.
    bool Ready() const;
    bool IsConnected() const { return m_socket->isConnected(); }
    NetAddress PeerAddress() const { return m_socket->peerAddress(); }
    LineSocket& Socket() { return *m_socket; }
    void Close();

    void StartIdleTimer(int intervalMs);
    void RestartIdleTimer();
    void HandleCamCommand(int code, const QString& params);
    void GrantView(const QString& params);

signals:
    void closed(TCamClient* client);

private:
    void TimerTimer();
    void SocketStateChanged(LineSocket::State state);

    PrivateCamServer& m_server;
    std::unique_ptr<TkivSocket> m_socket;
    std::unique_ptr<CamLinkReader> m_reader;
    QElapsedTimer m_lastActivity; // the last frame either way
    int m_idleMs = 30000;
    bool m_closedReported = false;
};

// The member's private cam server: listens on the cam listen port and serves the viewers
// the member invited, one connection each. Every broadcast shares one JPEG among the
// viewers: the ones that asked since their last picture get it, the others a 10-byte
// "skipped", everybody "paused" while the cam is paused. A viewer that does not read its
// output is sent nothing until it has, so it never holds up the others and the server
// never keeps more than one picture for it.
//   PrivateCamServer server(host, ctx.timings.camIdleMs, ctx.timings.camStatsMs);
//   server.StartCamServer(settings.FCamListenPort);
//   server.AllowViewer("bob");                  // before the invitation goes out
//   server.BroadcastFrame(pipeline.Jpeg(), paused); // after every completed capture
class PrivateCamServer : public QObject, public CamSender, private NetServerEvents
{
    Q_OBJECT
public:
    // Output a viewer may have unread before it is skipped: a few short frames, no picture.
    static constexpr qint64 BacklogLimit = 1024;
    // Connections not granted yet: past this many the oldest is closed to make room. An
    // invited viewer asks at the greeting, so a stranger holding connections open only
    // pushes out its own.
    static constexpr int MaxUngranted = 16;

    PrivateCamServer(PrivateCamServerHost& host, int idleMs, int statsIntervalMs,
                     QObject* parent = nullptr);
    ~PrivateCamServer() override;

    // Closes, then listens on the port (a decimal text) on every IPv4 interface. A port that
    // is no port or cannot be listened on leaves the server closed, says so in the status
    // and the log, and answers false.
    bool StartCamServer(const QString& port);
    bool IsListening() const;
    quint16 ServerPort() const;
    // The listener and every viewer connection.
    void Close() override;
    // The address StartCamServer binds; every IPv4 interface unless changed.
    void SetListenAddress(const NetAddress& address) { m_address = address; }

    // Names a user the member invited; with an address, only a connection from it.
    void AllowViewer(const QString& user, const NetAddress& address = {});
    const CamInvitees& Invitees() const { return m_invitees; }
    // The invitation that lets this viewer in, held until its connection ends.
    bool TakeInvitation(const QString& user, const NetAddress& from, const TCamClient* viewer);

    // What one broadcast sent.
    struct Broadcast
    {
        int pictures = 0;
        int skipped = 0;  // 2106
        int paused = 0;   // 2105
        int notReady = 0; // sent nothing: the viewer had not read what it was sent before
    };
    // After every completed capture, paused or not; then the statistics and the status.
    Broadcast BroadcastFrame(const QByteArray& jpeg, bool paused);
    void SendFrame(const QByteArray& jpeg, bool paused) override { BroadcastFrame(jpeg, paused); }

    // The viewer connections, in the order they came.
    QList<TCamClient*> Clients() const;
    // The names the connections gave (empty before their view request), in that order.
    QStringList ViewerNames() const;
    // Counts the connections into FViewerCount; the statistics run only while there are.
    int CountViewers();
    bool HasViewers();
    // Closes every connection of that name (exactly); the number closed.
    int DisconnectViewer(const QString& name);

    int FViewerCount = 0;
    // Statistics: broadcasts in the current minute, logged every minute while viewers are
    // connected.
    QTimer ImgTime;
    int ImgCount = 0;

    // Tests set the clock the status reads.
    void SetClock(std::function<QTime()> clock) { m_clock = std::move(clock); }

    static QString ListenFailedText(const QString& port);

private:
    friend class TCamClient;

    void CamServerClientConnect();
    void MakeRoomForUngranted();
    void ClientGone(TCamClient* client);
    void UpdateSendStatus(bool paused);
    void ImgTimeTimer();
    void ReportListenError(const QString& port);
    void Log(const QString& text);

    void netNewConnection() override { CamServerClientConnect(); }
    void netAcceptError(NetError) override {}

    PrivateCamServerHost& m_host;
    // Made at the first start, which loads the network module.
    NetServer* m_server = nullptr;
    NetAddress m_address = NetAddress::AnyIPv4();
    int m_idleMs;
    CamInvitees m_invitees;
    QList<QPointer<TCamClient>> m_clients;
    std::function<QTime()> m_clock;
    QTime m_statusTime;   // of the status text below
    QString m_statusText; // "Last Image Sent: " and that time
};
