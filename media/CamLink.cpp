/*
 * Receives and sends cam pictures over a LineSocket. CamLinkReader reads lines in the socket's
 * line mode, and a line carrying the picture code starts CamPictureReceiver and switches the
 * socket to raw mode. TakeRaw then feeds raw chunks until the announced count is reached, restores
 * line mode and emits the picture or its failure. The receiver owns the optional save file and the
 * byte counts, and its Receiving() tells both reader methods which mode the link is in. Senders
 * write a count frame followed by the JPEG bytes.
 */
#include "media/CamLink.h"

#include "core/kivSocket.h"
#include "media/CamFiles.h"

#include <QFile>

#include <algorithm>

CamPictureReceiver::CamPictureReceiver() = default;

CamPictureReceiver::~CamPictureReceiver()
{
    Abort();
}

CamPictureReceiver::Start CamPictureReceiver::BeginPicture(const QString& countText,
                                                           const QString& saveFolder)
{
    // Any unfinished picture is dropped first and its partial file removed. m_expected is set only
    // on success, so every failure return leaves Receiving() false.
    Abort();
    m_picture.resize(0);
    m_fileName.clear();
    m_error.clear();
    m_writeFailed = false;
    const auto count = ReadCamPictureBytes(countText);
    if (!count) {
        m_error = QStringLiteral("Picture size not accepted: ") + countText;
        return Start::BadCount;
    }
    if (!saveFolder.isEmpty()) {
        m_file =
            CreateUniqueFile(saveFolder, QStringLiteral("cam"), QStringLiteral(".jpg"), &m_error);
        if (!m_file)
            return Start::FileFailed;
        m_fileName = m_file->fileName();
    }
    m_expected = *count;
    m_received = 0;
    return Start::Ok;
}

qint64 CamPictureReceiver::Append(const char* data, qint64 size)
{
    // Negative sizes take nothing, and so does an idle receiver, whose Missing() is 0. With 1000
    // bytes expected and 900 received, 250 offered bytes give 100.
    const qint64 take = std::clamp<qint64>(size, 0, Missing());
    if (take == 0)
        return 0;
    // After one failed write, later bytes are counted but not stored, so the count stays in step
    // with the link.
    if (!m_writeFailed) {
        if (m_file)
            m_writeFailed = m_file->write(data, take) != take;
        else
            m_picture.append(data, qsizetype(take));
    }
    m_received += take;
    return take;
}

void CamPictureReceiver::Finish()
{
    if (m_file) {
        // A failed flush is reported like a failed write, so the file is not delivered.
        if (!m_file->flush())
            m_writeFailed = true;
        m_file->close();
        m_file.reset();
    }
    // Zero counts end Receiving(), while m_picture and m_fileName stay readable.
    m_expected = 0;
    m_received = 0;
}

void CamPictureReceiver::Abort()
{
    if (m_file) {
        m_file->close();
        m_file->remove();
        m_file.reset();
        m_fileName.clear();
    }
    m_expected = 0;
    m_received = 0;
}

CamLinkReader::CamLinkReader(LineSocket* socket, CamSide side, QObject* parent)
    : QObject(parent), m_socket(socket), m_side(side)
{
    socket->setReceiveSize(CamReceiveSize);
    // A private server gets PrivateCamLineLimit; every other side gets CamLineLimit.
    socket->setLineLimit(side == CamSide::PrivateServer ? PrivateCamLineLimit : CamLineLimit);
    socket->setLineMode(true);
    connect(socket, &LineSocket::lineReceived, this, &CamLinkReader::TakeLine);
    connect(socket, &LineSocket::rawDataAvailable, this, &CamLinkReader::TakeRaw);
    connect(socket, &LineSocket::stateChanged, this, &CamLinkReader::SocketStateChanged);
}

CamLinkReader::~CamLinkReader()
{
    // m_socket is a QPointer and is null once the socket is destroyed. Otherwise the socket's
    // connections to this reader are cut here.
    if (m_socket)
        disconnect(m_socket, nullptr, this, nullptr);
}

QString CamLinkReader::BadCountLogLine(const QString& params)
{
    return QStringLiteral("Invalid Cam Image Size: ") + params;
}

QString CamLinkReader::FileFailedLogLine(const QString& reason)
{
    return QStringLiteral("Creating Cam Image File: ") + reason;
}

void CamLinkReader::TakeLine(const QByteArray& piece)
{
    // Lines are ignored while a picture's bytes are being received or the socket is down.
    if (!m_socket || !m_socket->isConnected() || m_receiver.Receiving())
        return;
    const std::optional<CamLine> line = ReadCamLine(piece, m_side);
    if (!line)
        return;
    // With no picture code set, every line is handed on.
    if (m_pictureCode == 0 || line->code != m_pictureCode) {
        emit lineReceived(line->code, line->params);
        return;
    }
    switch (m_receiver.BeginPicture(line->params, m_saveFolder)) {
    case CamPictureReceiver::Start::Ok:
        // The socket hands on what follows as raw bytes from its next call on.
        m_socket->setLineMode(false);
        break;
    case CamPictureReceiver::Start::BadCount:
        EndLink(BadCountLogLine(line->params));
        break;
    case CamPictureReceiver::Start::FileFailed:
        EndLink(FileFailedLogLine(m_receiver.ErrorString()));
        break;
    }
}

void CamLinkReader::TakeRaw()
{
    if (!m_socket || !m_receiver.Receiving())
        return;
    // Capped at Missing(), so bytes behind the picture stay in the socket for the next line.
    const qint64 want = std::min<qint64>(CamReceiveSize, m_receiver.Missing());
    const QByteArray bytes = m_socket->readRaw(want);
    m_receiver.Append(bytes.constData(), bytes.size());
    if (!m_receiver.Complete())
        return;
    m_socket->setLineMode(true);
    // Read before Finish, which resets m_file.
    const bool toFile = m_receiver.SavingToFile();
    m_receiver.Finish();
    if (m_receiver.WriteFailed()) {
        emit pictureFailed(toFile ? QStringLiteral("Error writing to file...")
                                  : QStringLiteral("Error writing to stream..."));
        return;
    }
    // Picture() is the reused buffer and stays empty in save mode; FileName() is empty in memory
    // mode.
    emit pictureReceived(m_receiver.Picture(), m_receiver.FileName());
}

void CamLinkReader::SocketStateChanged()
{
    // A dropped connection in the middle of a picture removes the partial file and restores line
    // mode.
    if (m_socket && !m_socket->isConnected()) {
        m_receiver.Abort();
        m_socket->setLineMode(true);
    }
}

void CamLinkReader::EndLink(const QString& logLine)
{
    // The socket is closed before linkEnded is emitted.
    m_socket->close();
    emit linkEnded(logLine);
}

bool SendCamFrame(LineSocket& socket, int code, const QString& params)
{
    // Not being connected counts as success, and nothing is written.
    if (!socket.isConnected())
        return true;
    return socket.sendString(BuildCamFrame(code, params));
}

bool SendCamPicture(LineSocket& socket, int code, const QByteArray& jpeg)
{
    // Checked before the connection, so an empty picture gives false even on a closed socket.
    if (jpeg.isEmpty())
        return false;
    if (!socket.isConnected())
        return true;
    // A 5321-byte JPEG, for example, is announced with params "5321". The && keeps the bytes from
    // being sent when the count frame could not be queued.
    return socket.sendString(BuildCamFrame(code, QString::number(jpeg.size()))) &&
           socket.sendString(jpeg);
}
