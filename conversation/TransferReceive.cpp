// The receiving side of the file transfer link.

#include "conversation/TransferLink.h"
#include "conversation/TransferNames.h"

#include "core/ParserModule.h"
#include "core/PeerChatLink.h"
#include "core/PeerListener.h"
#include "core/protocol/Commands.h"

#include <QDir>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

FileReceiveLink::FileReceiveLink(TkivSocket* socket, FileTransferHost& host, QObject* parent)
    : QObject(parent), m_socket(socket), m_host(host)
{
    if (m_socket) {
        m_socket->setReceiveSize(Transfer::ReceiveReceiveSize);
        m_socket->setLineMode(true);
    }
}

FileReceiveLink::~FileReceiveLink()
{
    Close();
}

bool FileReceiveLink::Prepare(const Request& request)
{
    m_request = request;
    m_folder = QDir(request.filesDir).filePath(Transfer::SafeFolderName(request.sender));
    if (!IsPackage()) {
        const std::optional<QString> name = Transfer::PictureFileName(request.offerPath);
        if (!name) {
            m_state = State::Refused;
            m_host.TransferStatus(QStringLiteral("Invalid Filename, connection closed"));
            return false;
        }
        m_target = m_folder + u'/' + *name;
    }
    if (!QDir().mkpath(m_folder)) {
        m_state = State::Failed;
        m_host.TransferStatus(Transfer::WriteErrorText());
        m_host.TransferLog(QStringLiteral("File In Error: cannot create ") + m_folder);
        return false;
    }
    return true;
}

void FileReceiveLink::Connect(const QString& address, quint16 port)
{
    if (!m_socket || m_state != State::Idle)
        return;
    m_state = State::Connecting;
    connect(m_socket, &LineSocket::lineReceived, this, &FileReceiveLink::LineReceived);
    connect(m_socket, &LineSocket::rawDataAvailable, this, &FileReceiveLink::DataAvailable);
    connect(m_socket, &LineSocket::stateChanged, this, &FileReceiveLink::SocketStateChanged);
    connect(m_socket, &LineSocket::errorOccurred, this,
            [this](int code, const QString&) { ReportSocketError(code); });
    m_host.TransferStatus(QStringLiteral("Connecting to ") + m_request.sender);
    m_socket->connectToHost(address, port);
}

void FileReceiveLink::Detach()
{
    m_closing = true;
    if (m_file) {
        m_file->flush();
        m_file->close();
        m_file.reset();
        // A part received stays under its incomplete name; nothing received, nothing stays.
        if (m_received == 0)
            DropPartial();
    }
    if (m_socket)
        disconnect(m_socket, nullptr, this, nullptr);
}

void FileReceiveLink::DropPartial()
{
    if (!m_partial.isEmpty())
        QFile::remove(m_partial);
    m_partial.clear();
}

void FileReceiveLink::Close()
{
    if (m_closing)
        return;
    Detach();
    if (m_socket && m_socket->state() != LineSocket::State::Closed &&
        m_socket->state() != LineSocket::State::Invalid)
        m_socket->close();
}

void FileReceiveLink::Fail(State state, const QString& status, const QString& log)
{
    if (m_closing)
        return;
    m_state = state;
    Close();
    m_host.TransferStatus(status);
    if (!log.isEmpty())
        m_host.TransferLog(log);
    // The last call: the window may delete the link from it.
    m_host.TransferClosed();
}

void FileReceiveLink::SocketStateChanged(LineSocket::State state)
{
    if (m_closing)
        return;
    switch (state) {
    case LineSocket::State::Connecting:
        m_host.TransferStatus(QStringLiteral("Connecting..."));
        break;
    case LineSocket::State::Connected:
        m_state = State::Requesting;
        m_host.TransferStatus(QStringLiteral("Connection Opened..."));
        break;
    case LineSocket::State::Closed:
        // Whatever arrived before the close was handed on first; a partial file stays. A
        // sender that reset the link failed, and says so as any socket error does.
        if (const int code = m_socket ? m_socket->closeError() : 0)
            ReportSocketError(code);
        else
            Fail(State::Closed, QStringLiteral("Connection Closed..."), QString());
        break;
    case LineSocket::State::Invalid:
        break;
    }
}

void FileReceiveLink::ReportSocketError(int code)
{
    const QString text = Transfer::SocketErrorText(code);
    if (m_closing)
        return;
    m_host.TransferBeep();
    Fail(State::Failed, text,
         QStringLiteral("File In Error ") + QString::number(code) + QStringLiteral(" : ") + text);
}

void FileReceiveLink::LineReceived(const QByteArray& piece)
{
    if (m_closing || m_state != State::Requesting || !m_socket || !m_socket->isConnected())
        return;
    const QString line = CommandFrame::PreparedLine(piece);
    if (line.isEmpty())
        return;
    try {
        ProcessCommand(TPar::CommandOf(line), TPar::ParamsOf(line), line);
    } catch (const std::exception&) {
        Fail(State::Failed, QStringLiteral("Connection Closed..."),
             QStringLiteral("Process FileOut Command: ") + line);
    }
}

void FileReceiveLink::ProcessCommand(int command, const QString& params, const QString& line)
{
    switch (command) {
    case PEER_HELLO:
        if (!m_requested) {
            m_requested = true;
            m_socket->SendCommand(PEER_FILE_REQUEST, CommandFrame::JoinParams(
                                                         {m_request.ownName, m_request.offerPath}));
            return;
        }
        break;
    case PEER_FILE_SIZE:
        if (m_requested) {
            BeginReceive(params, line);
            return;
        }
        break;
    case PEER_FILE_REFUSED:
        Fail(State::Refused, QStringLiteral("Invalid Filename, connection closed"), QString());
        return;
    default:
        break;
    }
    Fail(State::Closed, QStringLiteral("Connection Closed..."), QString());
}

void FileReceiveLink::BeginReceive(const QString& params, const QString& line)
{
    const std::optional<qint64> size = Transfer::ReadFileSize(params);
    if (!size) {
        Fail(State::Failed, QStringLiteral("Invalid file size, connection closed"),
             QStringLiteral("Process FileOut Command: ") + line);
        return;
    }
    m_size = *size;
    m_received = 0;
    // A size the disk cannot take is refused before a byte is written: the sender sees the
    // link close, as after any refusal of ours.
    if (!Transfer::FitsOnDisk(m_size, m_folder, m_request.freeSpace)) {
        Fail(State::Refused, Transfer::NoRoomText(),
             QStringLiteral("File In Error: ") + QString::number(m_size) +
                 QStringLiteral(" bytes do not fit in the free space of ") + m_folder);
        return;
    }
    if (!OpenTarget()) {
        Fail(State::Failed, Transfer::WriteErrorText(),
             QStringLiteral("File In Error: cannot create ") +
                 (m_target.isEmpty() ? m_folder : m_target));
        return;
    }
    m_state = State::Receiving;
    m_host.TransferStatus(QStringLiteral("Connection established, transferring data"));
    m_host.TransferProgress(0, m_size);
    // The window may have closed the link from its progress.
    if (m_closing)
        return;
    m_socket->SendCommand(PEER_FILE_READY, QString());
    // Every byte after this line is file data, also what already came with it, taken in
    // pieces of a size the disk writes well.
    m_socket->setRawReadAhead(Transfer::ReceiveDataPiece);
    m_socket->setLineMode(false);
    if (m_size == 0)
        Finish();
}

bool FileReceiveLink::OpenTarget()
{
    if (IsPackage()) {
        // A new package name of ours, free with and without the incomplete mark, made and
        // opened in one step.
        m_file = Transfer::CreateUniquePackage(m_folder, QRandomGenerator::global()->generate(),
                                               QLatin1String(Transfer::PartialSuffix));
        if (!m_file)
            return false;
        m_partial = m_file->fileName();
        m_target = m_partial.chopped(qsizetype(sizeof Transfer::PartialSuffix - 1));
        return true;
    }
    // A picture replaces a file of its name once whole, but is never written through a link,
    // nor while another transfer of the same name writes it: the two would cut and mix each
    // other.
    const QString partial = Transfer::PartialName(m_target);
    const int fd = ::open(QFile::encodeName(partial).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // Locked, and still the file of that name: one that finished meanwhile has its own name.
    struct stat opened = {}, named = {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 ||
        ::lstat(QFile::encodeName(partial).constData(), &named) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    m_file = std::make_unique<QFile>();
    if (!m_file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_file.reset();
        return false;
    }
    m_partial = partial;
    return true;
}

void FileReceiveLink::DataAvailable()
{
    if (m_closing || m_state != State::Receiving || !m_socket || !m_file)
        return;
    // What has come, in one write, never past the announced size. The receive size bounds
    // the lines only: read in its pieces, the data cost a write for every 2 KiB.
    while (m_received < m_size && m_socket->rawAvailable() > 0) {
        const QByteArrayView bytes = m_socket->rawView().first(
            qsizetype(std::min<qint64>(m_size - m_received, m_socket->rawAvailable())));
        if (m_file->write(bytes.data(), bytes.size()) != bytes.size()) {
            WriteFailed();
            return;
        }
        m_received += bytes.size();
        m_socket->discardRaw(bytes.size());
    }
    m_host.TransferProgress(m_received, m_size);
    if (!m_closing && m_received == m_size)
        Finish();
}

// A full disk or a file that may grow no more: what was written is of no use and is removed,
// so that it gives the room back.
void FileReceiveLink::WriteFailed()
{
    const QString reason = m_file ? m_file->errorString() : QString();
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    DropPartial();
    Fail(State::Failed, Transfer::WriteErrorText(),
         QStringLiteral("File In Error: writing ") + m_target + QStringLiteral(" : ") + reason);
}

void FileReceiveLink::Finish()
{
    // A file that could not be written whole is a failure: no 3013, no "Transfer completed".
    if (!m_file->flush()) {
        WriteFailed();
        return;
    }
    // Only now does the file take its name, while it is still locked: a picture replaces one
    // of that name (a link of that name itself, never what it points to), a package never
    // replaces anything.
    const QByteArray from = QFile::encodeName(m_partial);
    const QByteArray to = QFile::encodeName(m_target);
    const int named = IsPackage() ? ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD,
                                                to.constData(), RENAME_NOREPLACE)
                                  : ::rename(from.constData(), to.constData());
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    m_file->close();
    m_file.reset();
    if (named != 0) {
        DropPartial();
        Fail(State::Failed, Transfer::WriteErrorText(),
             QStringLiteral("File In Error: naming ") + m_target + QStringLiteral(" : ") + reason);
        return;
    }
    m_partial.clear();
    m_state = State::Finished;
    m_socket->setLineMode(true);
    m_socket->SendCommand(PEER_FILE_RECEIVED, QString());
    Close();
    m_host.TransferStatus(QStringLiteral("Transfer completed"));
    // The last call: the window may delete the link from it.
    m_host.TransferCompleted();
}
