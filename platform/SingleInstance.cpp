#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// A command line longer than this is not ours.
constexpr qint64 maxCommand = 64;

QString fileSafe(QString name)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    name.replace(unsafe, QStringLiteral("_"));
    return name;
}

} // namespace

SingleInstance::SingleInstance(const QString& name, const QString& title, QString folder,
                               QObject* parent)
    : QObject(parent), m_name(name), m_title(title), m_folder(std::move(folder))
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (m_folder.isEmpty())
        m_folder = QDir::tempPath();
    // Only this user may talk to the running copy.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, &SingleInstance::readCommand);
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (socket->bytesAvailable() > 0)
                QMetaObject::invokeMethod(
                    socket, [this, socket] { readFrom(socket); }, Qt::QueuedConnection);
        }
    });
}

SingleInstance::~SingleInstance()
{
    m_server.close();
}

QString SingleInstance::lockPath() const
{
    return QDir(m_folder).filePath(fileSafe(m_name) + QStringLiteral(".lock"));
}

QString SingleInstance::channelName() const
{
    return QDir(m_folder).filePath(fileSafe(m_name + QLatin1Char('-') + m_title) +
                                   QStringLiteral(".sock"));
}

bool SingleInstance::acquire()
{
    if (m_lock && m_lock->isLocked())
        return m_server.isListening();
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Stale only when its process is gone: a copy may run for days.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0))
        return false;
    // We hold the lock, so a socket left there belongs to a copy that crashed.
    QLocalServer::removeServer(channelName());
    if (!m_server.listen(channelName())) {
        m_lock->unlock();
        return false;
    }
    return true;
}

bool SingleInstance::sendToRunning(const QString& command, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(channelName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    const QByteArray line = command.toUtf8() + '\n';
    socket.write(line);
    bool sent = true;
    while (sent && socket.bytesToWrite() > 0)
        sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return sent;
}

void SingleInstance::readCommand()
{
    if (auto* socket = qobject_cast<QLocalSocket*>(sender()))
        readFrom(socket);
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        const QString command = QString::fromUtf8(socket->readLine(maxCommand + 2)).trimmed();
        if (command == QLatin1String("restore"))
            emit restoreRequested();
        else if (command == QLatin1String("close"))
            emit closeRequested();
    }
    if (socket->bytesAvailable() > maxCommand)
        socket->abort();
}
