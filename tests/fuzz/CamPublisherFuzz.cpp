// The public cam publisher's state machine against a cam server on a real loopback link: the
// input is what the server sends, while the cam ticks at every turn of the event loop (paused
// at every fifth). Checked: the publisher writes nothing but whole frames: its announcement
// for each greeting, and per tick a pause, a picture or a tick without one; a picture only
// when the server's last answer counted viewers and an answer came since the last tick; the
// member's cam status follows the link, "0" once it has closed.
#include "FuzzLink.h"

#include "media/CamFrame.h"
#include "media/CamPublisher.h"

namespace {

class Host : public CamPublisherHost
{
public:
    void SetPanelText(const QString&, int) override {}
    void AddLogLine(const QString&) override {}
    void LogError(const QString&) override {}
    void SetCamStatus(const QString& status) override { camStatus = status; }
    void StoreCamStatus(const QString& status) override { camStatus = status; }
    void SetCaptureTick(bool) override {}
    void ErrorBeep() override {}

    QString camStatus = QStringLiteral("0");
};

constexpr int Never = 3600000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApp();
    Host host;
    CamPublisher publisher(host, Never);
    publisher.SetRequestOnly(size % 2 == 1);
    const QByteArray picture("\xff\xd8 a picture \xff\xd9");

    FuzzFar server;
    publisher.ConnectCamServer(QStringLiteral("alice"), QStringLiteral("127.0.0.1"),
                               FuzzFar::ListenPort());
    FUZZ_CHECK(server.Accept());
    FuzzSpin([&] { return publisher.IsConnected(); });
    FUZZ_CHECK(host.camStatus == publisher.BroadcastStatus());

    server.Send(FuzzBytes(data, size));
    server.EndSending();
    int ticks = 0;
    FuzzSpin([&] {
        if (publisher.IsConnected()) {
            // A picture may go only when the server's answer since the last tick allows it.
            const bool mayPicture = publisher.FSending && publisher.FServerReady;
            const qsizetype before = server.Received().size();
            publisher.SendFrame(picture, ++ticks % 5 == 0);
            publisher.CamSocket().flush();
            if (!mayPicture)
                FUZZ_CHECK(!server.Received().mid(before).contains(picture));
        }
        return publisher.CamSocket().state() == LineSocket::State::Closed;
    });
    server.WaitClosed();
    FUZZ_CHECK(host.camStatus == QStringLiteral("0"));

    const QByteArray announce = BuildCamFrame(CAM_PUBLISH, QStringLiteral("alice{p}"));
    const QByteArray withPicture =
        BuildCamFrame(CAM_IMAGE, QString::number(picture.size())) + picture;
    QByteArray sent = server.Received();
    // Every picture goes behind its count, whole.
    sent.replace(withPicture, BuildCamFrame(CAM_IMAGE));
    FUZZ_CHECK(!sent.contains(picture));
    for (const QByteArray& line : FuzzLines(sent))
        FUZZ_CHECK(line == announce || line == BuildCamFrame(CAM_PAUSED) ||
                   line == BuildCamFrame(CAM_IMAGE) || line == BuildCamFrame(CAM_NO_IMAGE));
    FuzzSettle();
    return 0;
}
