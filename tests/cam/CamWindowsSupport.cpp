/*
 * Helpers for the cam tests. A member's capture timer is set so long that it never fires, so each
 * capture is driven by hand: Tick calls the window's timer handler and then completes the capture
 * that handler asked of the synthetic grabber, and TickUntil repeats this, waiting for the
 * publisher's FServerReady flag before each tick. RawViewer and TestCamSource speak the cam
 * protocol over local TCP as CR LF lines of the form two spaces, a code, then parameters in angle
 * brackets. A picture is announced by such a line carrying its byte count and is followed by
 * exactly that many raw bytes.
 */
#include "CamWindowsSupport.h"

#include "core/RegDataUnit.h"
#include "core/protocol/CamCodes.h"
#include "fakes/TestMain.h"
#include "media/CamJpeg.h"

#include <QBuffer>
#include <QImageWriter>
#include <sys/socket.h>

namespace {

// Never by itself: the tests tick.
constexpr int TickNever = 3600000;

} // namespace

CamMember::CamMember()
{
    // One hour in milliseconds, far longer than any test, so captures happen only when a test
    // calls Tick or calls CamTimeTimer itself.
    ctx.timings.camTickMs = TickNever;
}

void CamMember::storeLogon(KivNet& net, const QString& user, const QString& password,
                           const QString& code)
{
    NetMember::storeLogon(net, user, password, code);
    // The cam wizard's Finish makes the key; here a value of it does.
    TReg(ctx).WriteBool("WebCam", "MustRequest", false);
}

TfrmPubCam* CamMember::startPublicCam()
{
    window->ActionStartPublicCamExecute();
    auto* cam = qobject_cast<TfrmPubCam*>(window->FindForm("frmPubCam"));
    // Returns null when the form was not found or its device is not synthetic, so callers can
    // assert on the result.
    if (!cam)
        return nullptr;
    SyntheticGrabber* device = Synthetic(cam);
    if (!device)
        return nullptr;
    // With this pace a capture stays pending until DeliverFrame is called, which lets the test
    // decide when each frame arrives.
    device->SetPace(SyntheticGrabber::Pace::OnDemand);
    // The preview's start asks for a frame at once; it is taken once the cam server has
    // answered the logon, so it goes out as a tick of its own, and answered too.
    if (!kivWaitFor([&] { return device->CapturePending() && cam->CamTime.isActive(); }))
        return nullptr;
    device->DeliverFrame(true);
    if (!kivWaitFor([&] { return !device->CapturePending() && cam->Publisher().FServerReady; }))
        return nullptr;
    return cam;
}

SyntheticGrabber* Synthetic(TCamWindow* window)
{
    // A null window gives null, and qobject_cast also gives null when the window's video device is
    // not a SyntheticGrabber.
    return window ? qobject_cast<SyntheticGrabber*>(&window->Video()) : nullptr;
}

bool Tick(TCamWindow* window, bool success)
{
    SyntheticGrabber* device = Synthetic(window);
    if (!device)
        return false;
    // The handler is expected to ask the grabber for a frame; if nothing is pending afterwards,
    // the tick did nothing and the result is false.
    window->CamTimeTimer();
    if (!device->CapturePending())
        return false;
    device->DeliverFrame(success);
    // True once the grabber has nothing pending, meaning the window has taken the delivered frame
    // or the failure.
    return kivWaitFor([&] { return !device->CapturePending(); });
}

bool TickUntil(TfrmPubCam* cam, const std::function<bool()>& done, int ticks)
{
    // Stops early once done holds. For example, with ticks 10 and done becoming true after the
    // third tick, three rounds run and the result is true; if all ten rounds pass without done,
    // the result is false.
    for (int i = 0; i < ticks && !done(); ++i) {
        if (!kivWaitFor([&] { return cam->Publisher().FServerReady; }))
            return false;
        if (!Tick(cam))
            return false;
        // The result is ignored: this only gives the window up to 500 ms to react before done is
        // checked again.
        kivWaitFor(done, 500);
    }
    return done();
}

bool AnyLine(const QStringList& lines, const QString& part)
{
    for (const QString& line : lines)
        if (line.contains(part))
            return true;
    return false;
}

QList<int> CamCodesFrom(KivNet& net, const QString& user, qsizetype from)
{
    QList<int> codes;
    // Because from indexes the server's whole frame list, a caller can take frames().size() before
    // an action and pass it here to see only the frames sent afterwards.
    const QList<NetFrame>& frames = net.camServer().frames();
    for (qsizetype i = from; i < frames.size(); ++i)
        if (frames[i].user == user)
            codes << frames[i].command;
    return codes;
}

bool WaitForCamFrame(KivNet& net, const QString& user, int code, qsizetype from, int timeoutMs)
{
    return kivWaitFor([&] { return CamCodesFrom(net, user, from).contains(code); }, timeoutMs);
}

QStringList LogTexts(const TCamWindow* window)
{
    QStringList texts;
    for (const QString& line : window->LogLines()) {
        // Drops everything up to and including the first " - ", so "t - Connected" becomes
        // "Connected"; a line without " - " is kept whole.
        const qsizetype at = line.indexOf(QStringLiteral(" - "));
        texts << (at < 0 ? line : line.mid(at + 3));
    }
    return texts;
}

// --- A viewer by hand ------------------------------------------------------------------------

RawViewer::RawViewer(const QString& name, const QString& owner, quint16 port)
    : m_name(name), m_owner(owner)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, &RawViewer::Read);
    // The connection is made asynchronously; tests wait on it through Granted or WaitForPictures.
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
}

void RawViewer::AskNext()
{
    m_socket.write("  2103<>\r\n");
}

bool RawViewer::WaitForPictures(int count, int timeoutMs)
{
    return kivWaitFor([&] { return pictures.size() >= count; }, timeoutMs);
}

void RawViewer::Read()
{
    // Read works in two states. While m_missing is above zero, incoming bytes belong to a picture;
    // otherwise they are parsed as CR LF lines.
    m_buffer += m_socket.readAll();
    while (!m_buffer.isEmpty()) {
        if (m_missing > 0) {
            // A picture can arrive over several readyRead calls, so only the bytes still owed are
            // taken, and any rest is left to be parsed as lines.
            const qsizetype take = std::min<qsizetype>(m_missing, m_buffer.size());
            m_picture += m_buffer.left(take);
            m_buffer.remove(0, take);
            m_missing -= take;
            // A picture is recorded only once all of its announced bytes have arrived.
            if (m_missing == 0)
                pictures << m_picture;
            continue;
        }
        const qsizetype end = m_buffer.indexOf("\r\n");
        // A partial line stays in the buffer until the next read completes it.
        if (end < 0)
            return;
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 2);
        lines << QString::fromUtf8(line);
        if (line == "  2000<>")
            m_socket.write("  2100<" + m_name.toUtf8() + "{p}" + m_owner.toUtf8() + "{p}>\r\n");
        else if (line.startsWith("  2104<")) {
            // Strips the seven-character prefix and the closing ">", so "  2104<1234>" (12 bytes)
            // gives mid(7, 4) = "1234". A count of zero or one that is not a number yields 0, so
            // no picture is expected.
            m_missing = line.mid(7, line.size() - 8).toLongLong();
            m_picture.clear();
        }
    }
}

// --- A private cam source of the test's own -----------------------------------------------------

TestCamSource::TestCamSource()
{
    // Port 0 lets the system choose a free port, which Port() reports.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Only the latest connection is kept, so a second viewer replaces the first in m_viewer.
        m_viewer = m_server.nextPendingConnection();
        connect(m_viewer, &QTcpSocket::readyRead, this, [this] {
            m_buffer += m_viewer->readAll();
            qsizetype end;
            // Each complete line is recorded without its CR LF, and any partial line is kept for
            // the next read.
            while ((end = m_buffer.indexOf("\r\n")) >= 0) {
                lines << QString::fromUtf8(m_buffer.left(end));
                m_buffer.remove(0, end + 2);
            }
        });
        // The greeting goes out as soon as the viewer is accepted, before it sends anything.
        SendFrame(CAM_HELLO);
    });
}

bool TestCamSource::WaitForViewer(int timeoutMs)
{
    return kivWaitFor([&] { return m_viewer != nullptr; }, timeoutMs);
}

void TestCamSource::Send(const QByteArray& bytes)
{
    // Bytes sent before a viewer has connected are dropped.
    if (m_viewer) {
        m_viewer->write(bytes);
        m_viewer->flush();
    }
}

void TestCamSource::SendFrame(int code, const QByteArray& params)
{
    // For example, SendFrame(7, "x") sends "  7<x>\r\n".
    Send("  " + QByteArray::number(code) + '<' + params + ">\r\n");
}

void TestCamSource::SendPicture(const QByteArray& jpeg)
{
    // The header carries the byte count and the raw JPEG bytes follow, which is the layout
    // RawViewer::Read expects.
    SendFrame(CAM_VIEW_IMAGE, QByteArray::number(jpeg.size()));
    Send(jpeg);
}

bool TestCamSource::WaitForLines(int count, int timeoutMs)
{
    return kivWaitFor([&] { return lines.size() >= count; }, timeoutMs);
}

void TestCamSource::CloseViewer()
{
    // An orderly close, unlike ResetViewer.
    if (m_viewer)
        m_viewer->disconnectFromHost();
}

void TestCamSource::ResetViewer()
{
    if (!m_viewer)
        return;
    // No lingering: the close sends a reset instead of an orderly end.
    const linger now{1, 0};
    ::setsockopt(int(m_viewer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    m_viewer->abort();
}

QByteArray TestJpeg(const QSize& size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    CamJpegEncoder encoder;
    // Encodes at quality 50.
    encoder.Compress(image, 50);
    return encoder.Jpeg();
}
