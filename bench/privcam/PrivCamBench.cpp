// The private cam server's broadcast: one picture of the synthetic device, compressed once
// and handed to 50 viewers on loopback that all asked for it, timed from the broadcast until
// every viewer's bytes are with the system. The reference is one JPEG compression of the
// same frame. Then one viewer that asks but never reads: how much the server keeps for it.
// Best batch of each; the last line is the ratio of a broadcast to a compression.
#include "media/CamJpeg.h"
#include "media/CamPipeline.h"
#include "media/PrivateCamServer.h"
#include "platform/media/SyntheticGrabber.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Viewers = 50;
constexpr int Batch = 40;
constexpr int Rounds = 7;
constexpr int StalledBroadcasts = 4000;

class QuietHost : public PrivateCamServerHost
{
public:
    void SetStatus(const QString&) override {}
    void AddLogLine(const QString&) override {}
    void LogError(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    void ErrorBeep() override {}
    void CamServerClosed() override {}
};

// A viewer by hand: read only when told, so its work stays out of the timed part.
struct Viewer
{
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray input;
};

template <typename Pred> bool Pump(Pred done, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool AllFlushed(PrivateCamServer& server)
{
    for (TCamClient* client : server.Clients())
        if (client->Socket().bytesToWrite() > 0)
            return false;
    return true;
}

bool AllWant(PrivateCamServer& server)
{
    for (TCamClient* client : server.Clients())
        if (!client->FWantsImage)
            return false;
    return true;
}

// Each viewer reads its picture (its frame and the bytes) and asks for the next one.
bool ReadAndAsk(std::vector<Viewer>& viewers, qsizetype expected)
{
    std::vector<bool> done(viewers.size(), false);
    for (Viewer& v : viewers)
        v.input.clear();
    return Pump([&] {
        bool all = true;
        for (size_t i = 0; i < viewers.size(); ++i) {
            if (done[i])
                continue;
            Viewer& v = viewers[i];
            v.input += v.socket->readAll();
            if (v.input.size() >= expected) {
                v.socket->write("  2103<>\r\n");
                done[i] = true;
            } else {
                all = false;
            }
        }
        return all;
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QSize size = CamSmallPicture;
    const int quality = CamQualityFor(size.width(), CamWindowKind::Private);
    const QImage frame = SyntheticGrabber::RenderFrame(7, size);
    CamJpegEncoder encoder;
    if (!encoder.Compress(frame, quality))
        return 1;
    const QByteArray jpeg = encoder.Jpeg();

    const int never = 3600000;
    QuietHost host;
    PrivateCamServer server(host, never, never);
    server.SetListenAddress(NetAddress::LocalHost());
    if (!server.StartCamServer("0"))
        return 1;

    std::vector<Viewer> viewers(Viewers);
    for (int i = 0; i < Viewers; ++i) {
        const QString name = QStringLiteral("viewer%1").arg(i);
        server.AllowViewer(name);
        viewers[size_t(i)].socket->connectToHost(QHostAddress::LocalHost, server.ServerPort());
        viewers[size_t(i)].socket->write("  2100<" + name.toUtf8() + "{p}alice{p}>\r\n");
    }
    if (!Pump([&] { return server.CountViewers() == Viewers && AllWant(server); }))
        return 1;
    // The greeting and the grant, then the first picture of every round.
    for (Viewer& v : viewers)
        Pump([&] { return (v.input += v.socket->readAll()).endsWith("  2101<>\r\n"); });
    for (Viewer& v : viewers)
        v.input.clear();
    const qsizetype perPicture =
        BuildCamFrame(CAM_VIEW_IMAGE, QString::number(jpeg.size())).size() + jpeg.size();

    double best = 1e300;
    double reference = 1e300;
    qint64 checksum = 0;
    for (int round = 0; round < Rounds; ++round) {
        qint64 nanos = 0;
        for (int i = 0; i < Batch; ++i) {
            QElapsedTimer timer;
            timer.start();
            const PrivateCamServer::Broadcast sent = server.BroadcastFrame(jpeg, false);
            if (!Pump([&] { return AllFlushed(server); }))
                return 1;
            nanos += timer.nsecsElapsed();
            checksum += sent.pictures;
            if (!ReadAndAsk(viewers, perPicture) || !Pump([&] { return AllWant(server); }))
                return 1;
        }
        best = std::min(best, double(nanos) / Batch);

        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Batch; ++i) {
            encoder.Compress(frame, quality);
            checksum += encoder.Jpeg().size();
        }
        reference = std::min(reference, double(timer.nsecsElapsed()) / Batch);
    }

    // One viewer that keeps asking and never reads.
    QuietHost stalledHost;
    PrivateCamServer alone(stalledHost, never, never);
    alone.SetListenAddress(NetAddress::LocalHost());
    alone.StartCamServer("0");
    alone.AllowViewer("stalled");
    QTcpSocket stalled;
    stalled.setReadBufferSize(1);
    stalled.connectToHost(QHostAddress::LocalHost, alone.ServerPort());
    stalled.waitForConnected(5000);
    stalled.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    stalled.write("  2100<stalled{p}alice{p}>\r\n");
    if (!Pump([&] { return alone.CountViewers() == 1 && AllWant(alone); }))
        return 1;
    qint64 most = 0;
    int skippedUnread = 0;
    for (int i = 0; i < StalledBroadcasts; ++i) {
        stalled.write("  2103<>\r\n");
        Pump([&] { return AllWant(alone) || !alone.Clients()[0]->Ready(); }, 1000);
        skippedUnread += alone.BroadcastFrame(jpeg, false).notReady;
        QCoreApplication::processEvents();
        most = std::max(most, alone.Clients()[0]->Socket().bytesToWrite());
    }

    std::printf("picture %dx%d at quality %d, %d bytes; %d viewers, %d broadcasts per batch "
                "(checksum %lld)\n",
                size.width(), size.height(), quality, int(jpeg.size()), Viewers, Batch,
                static_cast<long long>(checksum));
    std::printf("stalled viewer: %d broadcasts, %d passed it by, at most %lld bytes queued "
                "(one picture with its frame: %lld)\n",
                StalledBroadcasts, skippedUnread, static_cast<long long>(most),
                static_cast<long long>(perPicture));
    std::printf("broadcast to %d viewers: %.1f us\n", Viewers, best / 1000);
    std::printf("one JPEG compression:     %.1f us\n", reference / 1000);
    std::printf("ratio broadcast/compression: %.2f (goal at most 3)\n", best / reference);
    return 0;
}
