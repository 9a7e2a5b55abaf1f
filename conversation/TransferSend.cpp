// The sending side of the file transfer link.

#include "conversation/TransferLink.h"

#include "core/MessageParams.h"
#include "core/ParserModule.h"
#include "core/PeerChatLink.h"
#include "core/protocol/Commands.h"

#include <QFileInfo>

#include <stdexcept>

FileSendLink::FileSendLink(TkivSocket* socket, FileTransferHost& host, QObject* parent)
    : QObject(parent), m_socket(socket), m_host(host)
{
    if (m_socket) {
        m_socket->setReceiveSize(Transfer::SendReceiveSize);
        m_socket->setLineMode(true);
    }
}

FileSendLink::~FileSendLink()
{
    Close();
}

bool FileSendLink::StartSession(const QString& params, const FileOfferList& offers)
{
    if (!m_socket || m_state != State::Answering)
        return false;
    const QStringList p = ReadParams(params);
    m_peer = p.value(0);
    m_path = p.value(1);

    // Lines that reached the socket before now follow, in order.
    connect(m_socket, &LineSocket::lineReceived, this, &FileSendLink::LineReceived);
    connect(m_socket, &LineSocket::stateChanged, this, &FileSendLink::SocketStateChanged);
    connect(m_socket, &LineSocket::errorOccurred, this,
            [this](int code, const QString&) { ReportSocketError(code); });
    // The socket's send reports pace the data and count the progress.
    connect(m_socket, &LineSocket::bytesWritten, this, &FileSendLink::BytesWritten);

    // Only a recorded offer, and only a file we can open now: the size announced is the
    // size of the file we then send.
    bool served = false;
    const FileOffer* offer = p.size() >= 2 ? offers.Find(m_peer, m_path) : nullptr;
    m_shown = offer && !offer->shown.isEmpty() ? offer->shown : QStringList{m_path};
    if (offer && QFileInfo(m_path).isFile()) {
        m_file.setFileName(m_path);
        served = m_file.open(QIODevice::ReadOnly);
    }
    if (served) {
        m_size = m_file.size();
        m_state = State::WaitingReady;
        m_host.TransferProgress(0, m_size);
        Status(QStringLiteral("Waiting for connection..."));
        m_socket->SendCommand(PEER_FILE_SIZE, QString::number(m_size));
    } else {
        m_state = State::Refused;
        m_host.TransferProgress(0, 0);
        Status(QStringLiteral("Closing connection..."));
        m_socket->SendCommand(PEER_FILE_REFUSED, QString());
    }
    if (!m_closing && !m_socket->isConnected()) {
        Status(QStringLiteral("Connection Closed..."));
        End(State::Ended);
    }
    return served;
}

void FileSendLink::Close()
{
    if (m_closing)
        return;
    m_closing = true;
    m_file.close();
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        if (m_socket->state() == LineSocket::State::Connected ||
            m_socket->state() == LineSocket::State::Connecting)
            m_socket->close();
    }
}

void FileSendLink::End(State state)
{
    m_state = state;
    Close();
    if (state != State::Done)
        m_host.TransferClosed();
}

void FileSendLink::Fail(const QString& status, const QString& log)
{
    Status(status);
    if (!log.isEmpty())
        m_host.TransferLog(log);
    End(State::Ended);
}

void FileSendLink::LineReceived(const QByteArray& piece)
{
    if (m_closing || !m_socket || !m_socket->isConnected())
        return;
    const QString line = CommandFrame::PreparedLine(piece);
    if (line.isEmpty())
        return;
    try {
        ProcessCommand(TPar::CommandOf(line));
    } catch (const std::exception&) {
        Fail(QStringLiteral("Connection Closed..."),
             QStringLiteral("Process FileOut Command: ") + line);
    }
}

void FileSendLink::ProcessCommand(int command)
{
    switch (command) {
    case PEER_FILE_READY:
        // Served once: a second 3012, or one after a refusal, ends the link.
        if (m_state == State::WaitingReady) {
            SendFileData();
            return;
        }
        break;
    case PEER_FILE_RECEIVED:
        // Acknowledged only once every byte is on its way.
        if ((m_state == State::Sending || m_state == State::WaitingAck) && m_queued == m_size) {
            TransferAcknowledged();
            return;
        }
        break;
    default:
        break;
    }
    Fail(QStringLiteral("Connection Closed..."), QString());
}

void FileSendLink::SendFileData()
{
    m_state = State::Sending;
    Status(QStringLiteral("Connections established, transferring data"));
    // Whatever is still unsent belongs to earlier lines, not to the file.
    m_before = m_socket->bytesToWrite();
    m_sent = 0;
    if (m_size == 0) {
        m_file.close();
        BytesWritten(0);
        return;
    }
    // Nothing after this: a failed read ends the link, and its window may delete it then.
    Pump();
}

void FileSendLink::Pump()
{
    while (m_state == State::Sending && m_queued < m_size && m_socket &&
           m_socket->bytesToWrite() < QueueLimit) {
        const qint64 want = std::min(PieceSize, m_size - m_queued);
        // A new buffer per piece: the socket may keep a shared reference to what it queued.
        QByteArray piece(want, Qt::Uninitialized);
        const qint64 n = m_file.read(piece.data(), want);
        if (n <= 0) {
            // The file shrank or cannot be read: the size announced can no longer be kept.
            Fail(QStringLiteral("Error reading from file..."),
                 QStringLiteral("File Out Error: reading ") + m_path + QStringLiteral(" : ") +
                     (n < 0 ? m_file.errorString() : QStringLiteral("file is shorter")));
            return;
        }
        piece.truncate(n);
        if (!m_socket || !m_socket->sendString(piece)) {
            Fail(QStringLiteral("Connection Closed..."), QString());
            return;
        }
        m_queued += n;
    }
    if (m_queued == m_size)
        m_file.close();
}

void FileSendLink::BytesWritten(qint64 bytes)
{
    if (m_state != State::Sending || m_closing)
        return;
    const qint64 earlier = std::min(m_before, bytes);
    m_before -= earlier;
    m_sent += bytes - earlier;
    if (m_queued == m_size && m_sent >= m_size) {
        m_state = State::WaitingAck;
        Status(QStringLiteral("All data sent, waiting for acknowledgement..."));
        m_host.TransferAllSent();
        return;
    }
    m_host.TransferProgress(m_sent, m_size);
    // The window may have closed the link from its progress.
    if (!m_closing)
        Pump();
}

void FileSendLink::TransferAcknowledged()
{
    Status(QStringLiteral("All data was transferred successfully"));
    End(State::Done);
    // The last call: the window may close and delete the link from it.
    m_host.TransferCompleted();
}

void FileSendLink::SocketStateChanged(LineSocket::State state)
{
    if (state != LineSocket::State::Closed || m_closing)
        return;
    // A receiver that cancels resets the link (it closes with data unread): that reads as
    // the close it is.
    Status(QStringLiteral("Connection Closed..."));
    End(State::Ended);
}

void FileSendLink::ReportSocketError(int code)
{
    if (m_closing)
        return;
    const QString text = Transfer::SocketErrorText(code);
    Status(text);
    m_host.TransferLog(QStringLiteral("File Out Error ") + QString::number(code) +
                       QStringLiteral(" : ") + text);
    m_host.TransferBeep();
    End(State::Ended);
}
