/*
 * Runs the publisher's side of the cam server link for one member. ConnectCamServer opens a
 * line-mode socket, and a CamLinkReader turns incoming lines into codes for HandleCamCommand. The
 * server's hello is answered with the member's name. Its viewer answers set FSending and
 * FServerReady, and SendFrame reads those flags to send at most one picture per answer. Socket
 * states reach SocketStateChanged, which keeps the host's panel, log and cam status in step.
 * ImgTime logs how many pictures went out in each interval.
 */
#include "media/CamPublisher.h"

#include "core/kivSocket.h"
#include "media/CamPipeline.h"

CamPublisher::CamPublisher(CamPublisherHost& host, int statsIntervalMs, QObject* parent)
    : QObject(parent), m_host(host), m_socket(std::make_unique<TkivSocket>())
{
    // The reader is given the raw socket pointer, so it is built after the socket, and the
    // destructor drops it before aborting the socket.
    m_reader = std::make_unique<CamLinkReader>(m_socket.get(), CamSide::Publisher);
    connect(m_reader.get(), &CamLinkReader::lineReceived, this, &CamPublisher::HandleCamCommand);
    connect(m_socket.get(), &LineSocket::stateChanged, this, &CamPublisher::SocketStateChanged);
    connect(m_socket.get(), &LineSocket::errorOccurred, this,
            [this](int code, const QString&) { ReportSocketError(code); });
    ImgTime.setInterval(statsIntervalMs);
    connect(&ImgTime, &QTimer::timeout, this, &CamPublisher::ImgTimeTimer);
}

CamPublisher::~CamPublisher()
{
    // The window is going: its handlers must not hear of the socket's end.
    m_socket->disconnect(this);
    // Handlers are disconnected first, so the abort's state change reaches no slot here; the
    // reader goes while the socket it points to still exists.
    m_reader.reset();
    m_socket->abort();
}

LineSocket& CamPublisher::CamSocket()
{
    return *m_socket;
}

bool CamPublisher::IsConnected() const
{
    return m_socket->isConnected();
}

QString CamPublisher::BroadcastStatus() const
{
    return m_requestOnly ? QStringLiteral("2") : QStringLiteral("1");
}

void CamPublisher::ConnectCamServer(const QString& myName, const QString& address, quint16 port)
{
    FMyName = myName;
    // Any earlier link is closed before the new connection, and line mode is set before
    // connecting.
    m_socket->close();
    m_socket->setLineMode(true);
    m_socket->connectToHost(address, port);
}

void CamPublisher::Close()
{
    m_socket->close();
}

void CamPublisher::SetRequestOnly(bool on)
{
    // Stored even while disconnected: the next Connected state reads it through BroadcastStatus.
    m_requestOnly = on;
    // Only a cam that broadcasts has a status for the lists to show.
    if (IsConnected())
        m_host.SetCamStatus(BroadcastStatus());
}

void CamPublisher::SocketStateChanged(LineSocket::State state)
{
    QString text;
    switch (state) {
    case LineSocket::State::Invalid:
        text = QStringLiteral("Connection Invalid...");
        break;
    case LineSocket::State::Connecting:
        text = QStringLiteral("Connecting to cam server...");
        break;
    case LineSocket::State::Connected:
        text = QStringLiteral("Connected to cam server...");
        break;
    case LineSocket::State::Closed:
        // A closed link stops the capture tick and the statistics timer, and the cam status
        // becomes "0" below.
        m_host.SetCaptureTick(false);
        ImgTime.stop();
        text = QStringLiteral("Cam Connection Closed...");
        break;
    }
    m_host.SetPanelText(text, 0);
    m_host.AddLogLine(text);
    if (state == LineSocket::State::Connected)
        m_host.SetCamStatus(BroadcastStatus());
    else if (state == LineSocket::State::Closed)
        m_host.SetCamStatus(QStringLiteral("0"));
}

void CamPublisher::ReportSocketError(int code)
{
    // Code 0 has no description of its own, so a fixed text stands in its place.
    const QString text = code == 0 ? QStringLiteral("Undetermined Winsock Error")
                                   : LineSocket::WinsockDescription(code);
    m_host.SetPanelText(QStringLiteral("Winsock Error"), 0);
    m_host.AddLogLine(QStringLiteral("Winsock Error %1 : %2").arg(code).arg(text));
    m_host.ErrorBeep();
    m_socket->close();
}

void CamPublisher::Send(int code, const QString& params)
{
    // A frame that cannot be written ends the link.
    if (!SendCamFrame(*m_socket, code, params)) {
        m_host.LogError(QStringLiteral("Sending Cam Command"));
        m_socket->close();
    }
}

void CamPublisher::ViewerCountIs(qint64 count)
{
    // Logs only on a change: with FViewerCount at 0, counts 3, 3, 4 log twice.
    if (count != FViewerCount) {
        m_host.AddLogLine(QStringLiteral("Currently (%1) viewers.").arg(count));
        m_host.SetPanelText(QStringLiteral("Viewers (%1)").arg(count), 1);
    }
    FViewerCount = count;
    // Stored without being sent, unlike the status set on connecting.
    m_host.StoreCamStatus(BroadcastStatus());
}

void CamPublisher::HandleCamCommand(int code, const QString& params)
{
    switch (code) {
    case CAM_HELLO:
        // Not ready until the server answers the publish request.
        FServerReady = false;
        Send(CAM_PUBLISH, FMyName + QStringLiteral("{p}"));
        m_host.AddLogLine(QStringLiteral("Logging on to cam server..."));
        return;
    case CAM_VIEWERS: {
        // A count that cannot be parsed leaves the flags set as a viewer answer sets them; only
        // the count is skipped.
        m_host.SetCaptureTick(true);
        FSending = true;
        FServerReady = true;
        const auto count = ReadCamCount(params);
        if (!count) {
            m_host.AddLogLine(QStringLiteral("Error processing Cam Command"));
            return;
        }
        ViewerCountIs(*count);
        return;
    }
    case CAM_NO_VIEWERS:
        m_host.SetCaptureTick(true);
        // No viewers: the link is ready but not sending, so SendFrame takes the no-picture branch.
        FSending = false;
        FServerReady = true;
        ViewerCountIs(0);
        return;
    default:
        // Nothing else belongs on this link: the broadcast ends.
        m_host.SetCaptureTick(false);
        m_socket->close();
        return;
    }
}

void CamPublisher::SendFrame(const QByteArray& jpeg, bool paused)
{
    bool failed = false;
    if (IsConnected()) {
        if (paused) {
            // A pause before the first picture has nothing to show: the code says it all.
            Send(CAM_PAUSED);
            m_host.SetPanelText(QStringLiteral("Cam is Paused"), 0);
        } else if (FSending && FServerReady && !jpeg.isEmpty()) {
            // Cleared before the send, so the next picture waits for the server's next answer.
            FServerReady = false;
            if (!SendCamPicture(*m_socket, CAM_IMAGE, jpeg)) {
                m_host.LogError(QStringLiteral("Sending Cam Command"));
                m_socket->close();
                failed = true;
            } else {
                // The statistics timer starts with the first picture that goes out.
                if (!ImgTime.isActive())
                    ImgTime.start();
                ++ImgCount;
            }
        } else {
            // A picture that could not be compressed goes as a tick without one, so the cam
            // server's answer still paces the next.
            failed = jpeg.isEmpty() && FSending && FServerReady;
            FServerReady = false;
            Send(CAM_NO_IMAGE);
        }
    }
    // The status is updated even when not connected; the error text set afterwards replaces it.
    UpdateSendStatus(paused);
    if (failed)
        m_host.SetPanelText(QStringLiteral("Error Sending..."), 0);
}

void CamPublisher::UpdateSendStatus(bool paused)
{
    if (paused)
        m_host.SetPanelText(QStringLiteral("Cam is paused..."), 0);
    else if (FSending)
        m_host.SetPanelText(QStringLiteral("Last Image Sent: ") + CamTimeText(QTime::currentTime()),
                            0);
    else
        m_host.SetPanelText(QStringLiteral("Not Sending"), 0);
}

void CamPublisher::ImgTimeTimer()
{
    m_host.AddLogLine(QStringLiteral("Sent (%1) images last minute.").arg(ImgCount));
    // The count restarts for each interval.
    ImgCount = 0;
}
