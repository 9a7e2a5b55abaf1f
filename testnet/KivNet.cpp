/*
 * Assembles the test network. The account book and room book are held by value and shared by
 * reference with the main server and room service; the main server passes a connection to the room
 * service when its first command is not the logon. Frames received and sent by both servers flow
 * through two lambdas into the logs, which keep them only after keepLogs, and are emitted again as
 * this object's signals. The cam server keeps its own log. Most calls forward to one server, and
 * the waits spin a nested event loop that polls a condition every 2 ms, so the servers keep
 * serving while a test waits.
 */
#include "testnet/KivNet.h"

#include "core/protocol/CommandFrame.h"
#include "testnet/CamServer.h"
#include "testnet/MainServer.h"
#include "testnet/RoomService.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

// Members are initialised in declaration order, so both books exist before the servers take
// references to them.
KivNet::KivNet(QObject* parent)
    : QObject(parent), m_main(new MainServer(m_accounts, m_rooms, this)),
      m_roomService(new RoomService(m_rooms, *m_main, this)), m_cam(new CamServer(this))
{
    // A connection whose first command is not the logon may be a room link.
    m_main->setHandOff([this](LineConnection* conn, const NetFrame& first) {
        return m_roomService->take(conn, first);
    });
    const auto received = [this](const NetFrame& f) {
        m_frames.append(f);
        emit frameReceived(f);
    };
    const auto sent = [this](const SentFrame& f) {
        m_sent.append(f);
        emit frameSent(f);
    };
    connect(m_main, &MainServer::frameReceived, this, received);
    connect(m_main, &MainServer::frameSent, this, sent);
    connect(m_roomService, &RoomService::frameReceived, this, received);
    connect(m_roomService, &RoomService::frameSent, this, sent);
    connect(m_main, &MainServer::loggedOn, this,
            [this](int session, const QString& user) { m_lastSession.insert(user, session); });
    connect(m_main, &MainServer::reloaded, this, [this] { ++m_reloads; });
}

KivNet::~KivNet()
{
    // The servers go first: their sessions must not report into a half-destroyed log.
    delete m_roomService;
    // Deleted by hand, room service first since it holds a reference to the main server, before
    // the member logs are destroyed. Qt's deletion of child objects would run only after they were
    // gone.
    delete m_cam;
    delete m_main;
}

bool KivNet::start(quint16 port, quint16 camPort)
{
    // If the main server fails, the cam server is not started. If the cam server fails, the main
    // server stays listening.
    return m_main->listen(port) && m_cam->listen(camPort);
}

void KivNet::keepLogs(qsizetype bytes)
{
    m_frames.setLimit(bytes);
    m_sent.setLimit(bytes);
    m_cam->keepLog(bytes);
}

void KivNet::stop()
{
    m_main->close();
    m_roomService->close();
    m_cam->close();
}

quint16 KivNet::camPort() const
{
    return m_cam->port();
}

quint16 KivNet::port() const
{
    return m_main->port();
}

void KivNet::addAccount(const QString& name, const QString& password, const QString& auth,
                        bool isOperator)
{
    m_accounts.add(Account{name, password, auth, isOperator});
}

bool KivNet::loadAccounts(const QString& path, QString* error)
{
    return m_accounts.loadFile(path, error);
}

QList<KivNet::DemoAccount> KivNet::demoAccounts()
{
    return {
        {QStringLiteral("alice_demo"), QStringLiteral("alice_pw"), QStringLiteral("1111")},
        {QStringLiteral("bob_demo"), QStringLiteral("bob_pass"), QStringLiteral("2222")},
        {QStringLiteral("carol_demo"), QStringLiteral("carol_pw"), QStringLiteral("3333"), true}};
}

void KivNet::addDemo()
{
    for (const DemoAccount& a : demoAccounts())
        addAccount(a.name, a.password, a.code, a.isOperator);
    addRoom(QStringLiteral("Lobby"), 0,
            QStringLiteral("Welcome to the Lobby, the network's meeting place.\r\n"
                           "Be kind, and have fun!"));
    addRoom(QStringLiteral("Lounge"), 1, QStringLiteral("Welcome to the Lounge."));
}

void KivNet::addRoom(const QString& name, int rating, const QString& greeting)
{
    // The greeting is escaped before the main server stores it.
    m_main->addRoom(name, rating, CommandFrame::EscapeFreeText(greeting));
}

void KivNet::setMemberRoom(const QString& user, const QString& room)
{
    m_main->setMemberRoom(user, room);
}

QStringList KivNet::roomMembers(const QString& room) const
{
    return m_roomService->members(room);
}

int KivNet::roomLinkCount() const
{
    return m_roomService->linkCount();
}

bool KivNet::sendRawToRoom(const QString& user, const QByteArray& bytes)
{
    return m_roomService->sendRaw(user, bytes);
}

void KivNet::setLatestBuild(int build)
{
    m_main->setLatestBuild(build);
}

void KivNet::setUpdateAddress(const QString& address)
{
    m_main->setUpdateAddress(address);
}

void KivNet::setHoldReplies(bool hold)
{
    m_main->setHoldReplies(hold);
}

void KivNet::delayReplies(int ms)
{
    m_main->setReplyDelay(ms);
}

void KivNet::setMaxFrameBytes(int bytes)
{
    m_main->setMaxFrameBytes(bytes);
}

bool KivNet::sendRaw(const QString& user, const QByteArray& bytes)
{
    return m_main->sendRaw(user, bytes);
}

bool KivNet::closeSession(const QString& user)
{
    return m_main->closeSession(user);
}

int KivNet::sessionCount() const
{
    return m_main->sessionCount();
}

QStringList KivNet::onlineUsers() const
{
    return m_main->onlineUsers();
}

QString KivNet::camStatus(const QString& user) const
{
    const auto member = m_main->member(user);
    return member ? member->cam : QString();
}

std::optional<NetFrame> KivNet::waitForFrame(const std::function<bool(const NetFrame&)>& match,
                                             int timeoutMs, qsizetype from)
{
    std::optional<NetFrame> found;
    // A reference, so entries appended during the wait are seen. frames() aborts when no log is
    // kept.
    const QList<NetFrame>& log = frames();
    waitUntil(
        [&] {
            for (qsizetype i = from; i < log.size(); ++i) {
                if (match(log[i])) {
                    found = log[i];
                    return true;
                }
            }
            // Advances past the entries already checked, so each poll scans only new ones.
            from = qMax(from, log.size());
            return false;
        },
        timeoutMs);
    return found;
}

std::optional<NetFrame> KivNet::waitForFrame(int command, int timeoutMs, qsizetype from)
{
    return waitForFrame([command](const NetFrame& f) { return f.command == command; }, timeoutMs,
                        from);
}

bool KivNet::waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    // A condition that already holds returns without entering the loop.
    if (condition())
        return true;
    QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (condition() || deadline.hasExpired())
            loop.quit();
    });
    tick.start();
    loop.exec();
    // Evaluated once more, so the result reflects the state at return, even after a timeout.
    return condition();
}

QList<QByteArray> KivNet::sentTo(const QString& user) const
{
    // A user that never logged on gets 0, which the test below never matches, so its list is
    // empty.
    const int session = m_lastSession.value(user, 0);
    QList<QByteArray> bytes;
    for (const SentFrame& f : sentLog()) {
        if (session != 0 && f.session == session)
            bytes.append(f.bytes);
    }
    return bytes;
}

void KivNet::clearLogs()
{
    // The cam server's log is not cleared here.
    m_frames.clear();
    m_sent.clear();
}
