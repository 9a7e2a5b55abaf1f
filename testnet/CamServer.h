#pragma once

#include "testnet/FrameLog.h"
#include "testnet/NetFrame.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class QTcpServer;
class QTcpSocket;

// The network's cam server on 127.0.0.1: members publish their cam under their name and
// others watch it. A publisher's every picture and no-picture tick is answered with the
// viewer count (or "no viewers"), which paces the upload. Each picture that comes in passes
// every viewer of that cam: a viewer that asked for one since its last gets it, the others
// are told one went by; while the cam is paused every viewer hears so at each tick. A
// viewer's request is never answered at once: it waits for the next picture.
class CamServer : public QObject
{
    Q_OBJECT
public:
    // Bytes a connection may send without a line end before it is closed.
    static constexpr qsizetype LineLimit = 65536;

    explicit CamServer(QObject* parent = nullptr);
    ~CamServer() override;

    bool listen(quint16 port); // 0 picks a free port
    quint16 port() const;
    void close();

    // Replies to the publishers' announcements and ticks are dropped while set, as from a
    // server that stopped answering.
    void setSilent(bool silent) { m_silent = silent; }
    // Keeps the newest frames received, up to that many bytes, in frames(); 0 (the start)
    // keeps none.
    void keepLog(qsizetype bytes) { m_frames.setLimit(bytes); }

    // Names that publish now, in the order they began.
    QStringList publishers() const;
    // Viewers granted the owner's cam.
    int viewerCount(const QString& owner) const;
    bool isPaused(const QString& owner) const;
    // Pictures received from the owner's publisher, and handed to its viewers in all.
    quint64 picturesReceived(const QString& owner) const;
    quint64 picturesDelivered(const QString& owner) const;
    int connectionCount() const { return int(m_conns.size()); }

    // Frames received, oldest first; `user` is the name the connection gave (publisher or
    // viewer), empty before.
    const QList<NetFrame>& frames() const { return m_frames.frames("CamServer"); }
    void clearLog() { m_frames.clear(); }

signals:
    void frameReceived(const NetFrame& frame);

private:
    enum class Role
    {
        Unknown,
        Publisher,
        Viewer
    };

    struct Conn
    {
        QTcpSocket* socket = nullptr;
        int id = 0;
        Role role = Role::Unknown;
        QString name;  // publisher: the cam's name; viewer: the viewer's own name
        QString owner; // viewer: the cam watched
        bool granted = false;
        bool wantsPicture = false;
        bool closing = false;
        QByteArray buffer;
        qint64 pictureMissing = 0; // picture bytes still to come
        QByteArray picture;
    };

    struct Cam
    {
        int publisher = 0; // connection id
        bool paused = false;
    };

    struct Counts
    {
        quint64 received = 0;
        quint64 delivered = 0;
    };

    void acceptConnections();
    void readInput(int id);
    void takeLine(Conn& c, const QByteArray& line);
    void publisherCommand(Conn& c, int code, const QString& params);
    void viewerCommand(Conn& c, int code, const QString& params);
    void picturePassed(Conn& publisher);
    void pauseTick(const QString& owner);
    void replyToPublisher(Conn& c);
    void gone(int id);
    void write(Conn& c, const QByteArray& bytes);
    void closeConn(Conn& c);

    Conn* find(int id);
    QList<Conn*> viewersOf(const QString& owner, bool grantedOnly = true);
    int grantedCount(const QString& owner) const;

    QTcpServer* m_server;
    std::map<int, std::unique_ptr<Conn>> m_conns;
    QHash<QString, Cam> m_cams;      // by the publisher's name
    QHash<QString, Counts> m_counts; // kept when the broadcast ends
    QStringList m_order;             // publishers in the order they began
    int m_nextId = 0;
    bool m_silent = false;
    FrameLog<NetFrame> m_frames;
};
