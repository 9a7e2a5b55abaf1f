#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
// lock a file that is no longer the one the next copy finds. Only a plain file of this
// user's is taken: never a link, nor a file another user left.
int OpenLockFile(const QString& path, int flags)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st = {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A folder of this user's that nobody else may write to: elsewhere another user could hold
// the lock, answer on the channel, or put a link where the lock goes.
bool IsPrivateFolder(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The user's runtime folder; without one, a folder of the user's own in the cache folder
// (never the shared temporary folder).
QString DefaultFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/kiv-instance");
}

bool TryLock(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// The channel's socket address; false when the path does not fit one.
bool ChannelAddress(const QString& path, sockaddr_un* address)
{
    const QByteArray name = QFile::encodeName(path);
    *address = {};
    address->sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, name.constData(), size_t(name.size()));
    return true;
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool WaitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return (p.revents & events) != 0; // an error shows in the next call
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

// A copy that has connected to the channel, and what it has sent that is not a whole line yet.
struct SingleInstance::Client
{
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray pending;
};

SingleInstance::SingleInstance(const QString& name, const QString& title, QString folder,
                               QObject* parent)
    : QObject(parent), m_name(name), m_title(title), m_folder(std::move(folder))
{
    if (m_folder.isEmpty())
        m_folder = DefaultFolder();
}

SingleInstance::~SingleInstance()
{
    stopListening();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

void SingleInstance::stopListening()
{
    while (!m_clients.empty())
        drop(m_clients.back().get());
    if (m_listenFd >= 0) {
        delete m_listenNotifier;
        m_listenNotifier = nullptr;
        ::close(m_listenFd);
        m_listenFd = -1;
        // Ours while the lock is held: no socket file is left for the next copy to clear.
        ::unlink(QFile::encodeName(channelName()).constData());
    }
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
        return m_listenFd >= 0;
    m_error.clear();
    if (m_folder.isEmpty()) {
        m_error = QStringLiteral("no folder for the lock");
        return false;
    }
    if (!QFileInfo::exists(m_folder)) {
        QDir().mkpath(QFileInfo(m_folder).absolutePath());
        ::mkdir(QFile::encodeName(m_folder).constData(), 0700);
    }
    if (!IsPrivateFolder(m_folder)) {
        m_error = m_folder + QStringLiteral(" is not a folder of this user's alone");
        return false;
    }
    const int fd = OpenLockFile(lockPath(), O_RDWR | O_CREAT);
    if (fd < 0) {
        m_error = QStringLiteral("cannot open ") + lockPath();
        return false;
    }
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
    sockaddr_un address{};
    const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const bool listening =
        listenFd >= 0 && ChannelAddress(channelName(), &address) &&
        (::unlink(address.sun_path) == 0 || errno == ENOENT) &&
        ::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        // Only this user may talk to the running copy; nobody can connect before listen.
        ::chmod(address.sun_path, S_IRUSR | S_IWUSR) == 0 && ::listen(listenFd, 16) == 0;
    if (!listening) {
        if (listenFd >= 0)
            ::close(listenFd);
        ::close(fd);
        m_error = QStringLiteral("cannot listen on ") + channelName();
        return false;
    }
    m_listenFd = listenFd;
    m_listenNotifier = new QSocketNotifier(qintptr(listenFd), QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, [this] { acceptClients(); });
    m_lockFd = fd;
    return true;
}

void SingleInstance::acceptClients()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return; // none waits (EAGAIN), or it went away before it was taken
        auto client = std::make_unique<Client>();
        client->fd = fd;
        client->notifier = std::make_unique<QSocketNotifier>(qintptr(fd), QSocketNotifier::Read);
        Client* raw = client.get();
        connect(client->notifier.get(), &QSocketNotifier::activated, this,
                [this, raw] { readFrom(raw); });
        m_clients.push_back(std::move(client));
    }
}

void SingleInstance::drop(Client* client)
{
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if (it->get() != client)
            continue;
        client->notifier->setEnabled(false);
        ::close(client->fd);
        // The notifier may be the one reporting now: it goes once its report has returned.
        client->notifier.release()->deleteLater();
        m_clients.erase(it);
        return;
    }
}

bool SingleInstance::lockHeldElsewhere() const
{
    if (!IsPrivateFolder(m_folder))
        return false;
    const int fd = OpenLockFile(lockPath(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool free = TryLock(fd);
    ::close(fd); // also ends the lock just taken
    return !free;
}

bool SingleInstance::sendToRunning(const QString& command, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    sockaddr_un address{};
    if (!IsPrivateFolder(m_folder) || !ChannelAddress(channelName(), &address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    bool sent = false;
    for (;;) {
        sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (sent || errno != EAGAIN || deadline.hasExpired())
            break;
        // The running copy's queue of new connections is full: it drains it from its loop.
        ::poll(nullptr, 0, 5);
    }
    const QByteArray line = command.toUtf8() + '\n';
    qsizetype written = 0;
    while (sent && written < line.size()) {
        const ssize_t n =
            ::send(fd, line.constData() + written, size_t(line.size() - written), MSG_NOSIGNAL);
        if (n > 0)
            written += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && errno == EAGAIN)
            sent = WaitFor(fd, POLLOUT, deadline);
        else
            sent = false;
    }
    ::close(fd);
    return sent;
}

void SingleInstance::readFrom(Client* client)
{
    // Read to the end of what waits, then act: a command's handler may run a nested event
    // loop, which must find this client settled.
    QStringList commands;
    bool ended = false;
    char chunk[256];
    // A sender that never stops is read on in later turns of the loop.
    for (qsizetype taken = 0; taken < 65536;) {
        const ssize_t n = ::recv(client->fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        if (n <= 0) {
            ended = true; // the sender is done, or its connection failed
            break;
        }
        taken += n;
        client->pending.append(chunk, n);
        qsizetype end = 0;
        while ((end = client->pending.indexOf('\n')) >= 0) {
            commands << QString::fromUtf8(client->pending.left(end)).trimmed();
            client->pending.remove(0, end + 1);
        }
        if (client->pending.size() > maxCommand) {
            ended = true;
            break;
        }
    }
    if (ended)
        drop(client);
    for (const QString& command : commands) {
        if (command == QLatin1String("restore"))
            emit restoreRequested();
        else if (command == QLatin1String("close"))
            emit closeRequested();
    }
}
