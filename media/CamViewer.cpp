/*
 * Runs the viewer's side of a cam link. A socket and a CamLinkReader for the viewer side turn
 * lines, complete pictures, failed pictures and a reader-ended link into slots here. The hello is
 * answered with a view request. A grant, each picture, each failed picture and each skip are
 * answered with a request for the next image. Paused codes and any other code only change the
 * status. Socket states and errors become status texts through statusChanged. StartViewing resets
 * three flags that decide which text a close leaves: m_wasConnected, m_errorHandled and
 * m_lostWithError.
 */
#include "media/CamViewer.h"

#include "core/MemberContext.h"
#include "core/kivSocket.h"
#include "media/CamJpeg.h"
#include "media/CamPipeline.h"
#include "platform/Sounds.h"

#include <QFile>

CamViewerLink::CamViewerLink(const MemberContext& ctx, CamViewerKind kind, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_kind(kind), m_socket(std::make_unique<TkivSocket>()),
      m_clock([] { return QTime::currentTime(); })
{
    m_reader = std::make_unique<CamLinkReader>(m_socket.get(), CamSide::Viewer);
    // Tells the reader which code begins a picture's bytes.
    m_reader->SetPictureCode(CAM_VIEW_IMAGE);
    connect(m_reader.get(), &CamLinkReader::lineReceived, this, &CamViewerLink::DoCamCommand);
    connect(m_reader.get(), &CamLinkReader::pictureReceived, this, &CamViewerLink::PictureComplete);
    connect(m_reader.get(), &CamLinkReader::pictureFailed, this, &CamViewerLink::PictureFailed);
    connect(m_reader.get(), &CamLinkReader::linkEnded, this, &CamViewerLink::LinkEnded);
    connect(m_socket.get(), &LineSocket::stateChanged, this, &CamViewerLink::SocketStateChanged);
    connect(m_socket.get(), &LineSocket::errorOccurred, this, &CamViewerLink::SocketError);
}

CamViewerLink::~CamViewerLink()
{
    // Nobody is to hear of the socket's end from a viewer that is going.
    m_socket->disconnect(this);
    m_reader.reset();
    m_socket->abort();
}

LineSocket& CamViewerLink::Socket()
{
    return *m_socket;
}

void CamViewerLink::StartViewing(const QString& ownName, const QString& owner,
                                 const QString& address, quint16 port)
{
    m_ownName = ownName;
    m_owner = owner;
    m_address = address;
    m_port = port;
    // Reset for each start, so texts from an earlier session do not decide how this one closes.
    m_wasConnected = false;
    m_errorHandled = false;
    m_lostWithError = false;
    m_socket->setLineMode(true);
    m_socket->connectToHost(address, port);
}

void CamViewerLink::Close()
{
    m_socket->close();
}

void CamViewerLink::SetStatus(const QString& text)
{
    m_status = text;
    emit statusChanged(text);
}

void CamViewerLink::ErrorBeep()
{
    // Without a sounds object, no beep.
    if (m_ctx.sounds)
        m_ctx.sounds->beep();
}

void CamViewerLink::SocketStateChanged(LineSocket::State state)
{
    switch (state) {
    case LineSocket::State::Invalid:
        SetStatus(QStringLiteral("Connection Invalid..."));
        return;
    case LineSocket::State::Connecting:
        SetStatus(QStringLiteral("Connecting..."));
        return;
    case LineSocket::State::Connected:
        m_wasConnected = true;
        SetStatus(QStringLiteral("Connected..."));
        // Two statuses in a row; the second is the one that stays.
        SetStatus(m_kind == CamViewerKind::Window ? QStringLiteral("Connecting to server...")
                                                  : QStringLiteral("Connecting to ") + m_owner);
        return;
    case LineSocket::State::Closed:
        // A connection that could not be made keeps the text that says why.
        if (!m_errorHandled) {
            SetStatus(QStringLiteral("Connection Closed..."));
            emit pictureCleared();
            // A reset by the source raises no error of its own: the socket keeps how it ended.
            const bool lost = m_lostWithError || m_socket->closeError() != 0;
            SetStatus(lost ? QStringLiteral("Cam Connection lost...")
                           : QStringLiteral("Cam Closed..."));
        }
        emit linkClosed();
        return;
    }
}

void CamViewerLink::SocketError(int code, const QString&)
{
    // Once connected, an error ends the session: the close reports it.
    if (m_wasConnected && m_socket->isConnected()) {
        m_lostWithError = true;
        return;
    }
    HandleCamError(code);
}

void CamViewerLink::HandleCamError(int code)
{
    m_errorHandled = true;
    switch (code) {
    case 10051:
    case 10053:
    case 10060:
        // Only the window closes its socket here; the in-chat kind still shows the text and emits
        // noConnection.
        if (m_kind == CamViewerKind::Window)
            Close();
        SetStatus(NoConnectionText());
        emit noConnection();
        return;
    default: {
        const QString text =
            code == 0 ? QStringLiteral("Winsock Error") : LineSocket::WinsockDescription(code);
        // Every other code closes for both kinds; code 0 shows as "Error 0 : Winsock Error".
        Close();
        SetStatus(QStringLiteral("Error %1 : %2").arg(code).arg(text));
        ErrorBeep();
        return;
    }
    }
}

void CamViewerLink::Send(int code, const QString& params)
{
    if (!SendCamFrame(*m_socket, code, params)) {
        emit errorLogged(QStringLiteral("Sending CamView Command"));
        Close();
    }
}

void CamViewerLink::DoCamCommand(int code, const QString& params)
{
    switch (code) {
    case CAM_HELLO:
        // Own name then owner, each followed by "{p}": "bob{p}alice{p}".
        Send(CAM_VIEW_REQUEST, m_ownName + QStringLiteral("{p}") + m_owner + QStringLiteral("{p}"));
        SetStatus(QStringLiteral("Requesting access..."));
        return;
    case CAM_VIEW_GRANTED:
        Send(CAM_NEXT_IMAGE);
        SetStatus(QStringLiteral("Waiting for images"));
        return;
    case CAM_NOT_BROADCASTING:
        Close();
        SetStatus(QStringLiteral("User is not broadcasting"));
        return;
    case CAM_VIEW_PAUSED:
        // The request stays outstanding: the first picture after the pause comes unasked.
        SetStatus(QStringLiteral("Cam is paused..."));
        return;
    case CAM_VIEW_SKIPPED:
        // A skip is answered with a new request, so one request stays outstanding.
        Send(CAM_NEXT_IMAGE);
        return;
    default:
        Q_UNUSED(params);
        // Any other code only sets a status.
        SetStatus(m_kind == CamViewerKind::Window ? QStringLiteral("Skipped Image")
                                                  : QStringLiteral("Skipped Image..."));
        return;
    }
}

void CamViewerLink::PictureComplete(const QByteArray& jpeg, const QString& fileName)
{
    // The next picture is asked for before this one is decoded.
    Send(CAM_NEXT_IMAGE);
    // In save mode the picture is read back from its file, else decoded from the received bytes.
    const QImage picture = fileName.isEmpty() ? DecodeCamJpeg(jpeg) : LoadCamPictureFile(fileName);
    if (picture.isNull()) {
        emit pictureCleared();
        SetStatus(QStringLiteral("Invalid Image"));
        return;
    }
    emit pictureShown(picture, fileName);
    // Read through m_clock so tests can fix the time shown.
    const QString time = CamTimeText(m_clock());
    SetStatus(m_kind == CamViewerKind::Window ? QStringLiteral("Last Image ") + time
                                              : QStringLiteral("Received: ") + time);
}

void CamViewerLink::PictureFailed(const QString& status)
{
    // A failed picture still asks for the next, so the stream does not stall.
    Send(CAM_NEXT_IMAGE);
    SetStatus(status);
}

void CamViewerLink::LinkEnded(const QString& logLine)
{
    // The reader has closed the link: a count it does not take, a file it could not create.
    emit errorLogged(logLine);
    // The same status text follows whatever the log line says.
    SetStatus(QStringLiteral("Error creating file..."));
}

QImage LoadCamPictureFile(const QString& fileName)
{
    QFile file(fileName);
    // A file larger than MaxCamPictureBytes is rejected before reading, and the read is capped at
    // that size.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxCamPictureBytes)
        return {};
    return DecodeCamJpeg(file.read(MaxCamPictureBytes));
}
