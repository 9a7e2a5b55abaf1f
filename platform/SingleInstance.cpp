#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A command line longer than this is not ours.
constexpr qint64 maxCommand = 64;

// Every character but A-Z, a-z, 0-9, '.', '_' and '-' becomes '_'. (A loop: a regular
// expression here would load and compile the expression engine at every start.)
QString fileSafe(QString name)
{
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool safe = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                          (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
        if (!safe)
            c = QLatin1Char('_');
    }
    return name;
}

// The lock is the kernel's lock on the open file: it ends with the process however the
// process ends, so no file left behind by a crash keeps a later copy out, and taking it
// waits for no disk. The file is never removed: a copy starting meanwhile could otherwise
// lock a file that is no longer the one the next copy finds.
int OpenLockFile(const QString& path, int flags)
{
    return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0600);
}

bool TryLock(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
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
    if (m_lockFd >= 0)
        ::close(m_lockFd);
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
    if (m_lockFd >= 0)
        return m_server.isListening();
    QDir().mkpath(m_folder);
    const int fd = OpenLockFile(lockPath(), O_RDWR | O_CREAT);
    if (fd < 0)
        return false;
    if (!TryLock(fd)) {
        ::close(fd);
        return false;
    }
    // Who holds it, for a person looking (process, program, machine).
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                              QCoreApplication::applicationName().toUtf8() + '\n' +
                              QSysInfo::machineHostName().toUtf8() + '\n';
    // Written over the last holder's note and then cut to its length: emptying the file first
    // would free its block and take a new one at every start.
    if (::pwrite(fd, holder.constData(), size_t(holder.size()), 0) != holder.size() ||
        ::ftruncate(fd, holder.size()) != 0) {
        // Only the note is missing; the lock itself holds.
    }
    // We hold the lock, so a socket left there belongs to a copy that crashed.
    QLocalServer::removeServer(channelName());
    if (!m_server.listen(channelName())) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

bool SingleInstance::lockHeldElsewhere() const
{
    const int fd = OpenLockFile(lockPath(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool free = TryLock(fd);
    ::close(fd); // also ends the lock just taken
    return !free;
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
