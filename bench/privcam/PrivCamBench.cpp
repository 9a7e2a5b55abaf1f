// The private cam server's broadcast as a member's cam meets it: 50 viewers in a process of
// their own (kivbench_privcam_viewers) on loopback, each reading every picture and asking for
// the next. Each tick the synthetic device's next frame goes through the cam window's
// pipeline (drawn and compressed) and the server broadcasts it; the broadcast's cost is this
// thread's CPU time from the broadcast until every viewer's bytes are with the system. The
// reference, in the same run and in turns with it: a plain program's writes of the same
// picture, framed the same way, with write() to the same 50 sockets. The compressions are
// counted: one a tick, whatever the number of viewers. Then one viewer that asks but never
// reads: how much the server keeps for it. The last line is the median of the rounds' own
// ratios of broadcast to plain writes.
//   bench_privcam [rounds]
#include "bench/BenchTools.h"
#include "bench/Children.h"
#include "media/CamJpeg.h"
#include "media/CamPipeline.h"
#include "media/PrivateCamServer.h"
#include "platform/media/SyntheticGrabber.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int Viewers = 50;
constexpr int Batch = 40;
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

long long ThreadCpuNanos()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// This process's connections that the server accepted on `port`: the viewers' sockets.
std::vector<int> AcceptedSockets(quint16 port)
{
    std::vector<int> fds;
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t length = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != port)
            continue;
        length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
            fds.push_back(fd);
    }
    return fds;
}

// The plain way: the picture framed as the server frames it, written to every socket.
bool PlainWrites(const std::vector<int>& fds, const QByteArray& jpeg)
{
    QByteArray picture = "  2104<" + QByteArray::number(jpeg.size()) + ">\r\n";
    picture += jpeg;
    for (const int fd : fds) {
        qsizetype done = 0;
        while (done < picture.size()) {
            const ssize_t n =
                send(fd, picture.constData() + done, size_t(picture.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
    }
    return true;
}

// Waits for the viewers' report that each has read `pictures` pictures.
bool ViewersHave(Child& viewers, long long pictures)
{
    std::string line;
    while (ReadChildLineStarting(viewers, "pictures ", &line, 10000)) {
        if (std::atoll(line.c_str() + 9) >= pictures)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

    // This process on the first CPU it may use, the viewers on the next one when there is one:
    // a member's viewers are on other machines, and their reading does not take this one's
    // turns.
    const std::vector<int> cpus = AllowedCpus();
    if (!cpus.empty())
        PinTo(0, cpus[0]);

    const QSize size = CamSmallPicture;
    const int quality = CamQualityFor(size.width(), CamWindowKind::Private);
    CamFramePipeline pipeline;
    pipeline.SetPictureSize(size);
    pipeline.SetQuality(quality);
    std::vector<QImage> frames;
    for (int i = 0; i < 8; ++i)
        frames.push_back(SyntheticGrabber::RenderFrame(i, size));

    const int never = 3600000;
    QuietHost host;
    PrivateCamServer server(host, never, never);
    server.SetListenAddress(NetAddress::LocalHost());
    if (!server.StartCamServer("0"))
        return 1;
    for (int i = 0; i < Viewers; ++i)
        server.AllowViewer(QStringLiteral("viewer%1").arg(i));

    const std::string self = argv[0];
    const size_t slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    Child viewers;
    if (!SpawnChild({folder + "/privcam/kivbench_privcam_viewers",
                     std::to_string(server.ServerPort()), std::to_string(Viewers)},
                    EnvironmentWith({}), &viewers)) {
        std::fprintf(stderr, "the viewers did not start\n");
        return 1;
    }
    if (cpus.size() > 1)
        PinTo(viewers.pid, cpus[1]);
    if (!Pump([&] { return server.CountViewers() == Viewers && AllWant(server); })) {
        std::fprintf(stderr, "the viewers did not all come\n");
        return 1;
    }
    const std::vector<int> fds = AcceptedSockets(server.ServerPort());
    if (int(fds.size()) != Viewers) {
        std::fprintf(stderr, "found %d of the viewers' sockets\n", int(fds.size()));
        return 1;
    }

    std::vector<double> broadcastUs, plainUs;
    long long pictures = 0;
    quint64 compressions = 0;
    long long ticks = 0;
    int pictureBytes = 0;
    for (int round = -1; round < rounds; ++round) {
        long long broadcastNanos = 0, plainNanos = 0;
        for (int i = 0; i < Batch; ++i) {
            const QImage& frame = frames[size_t(ticks % qsizetype(frames.size()))];
            const auto broadcast = [&] {
                if (!Pump([&] { return AllWant(server); }))
                    return false;
                const quint64 before = CamJpegEncoder::CompressionsSoFar();
                if (pipeline.ProcessFrame(frame, true, false) !=
                    CamFramePipeline::Result::Compressed)
                    return false;
                const long long start = ThreadCpuNanos();
                const PrivateCamServer::Broadcast sent =
                    server.BroadcastFrame(pipeline.Jpeg(), false);
                if (!Pump([&] { return AllFlushed(server); }))
                    return false;
                broadcastNanos += ThreadCpuNanos() - start;
                compressions += CamJpegEncoder::CompressionsSoFar() - before;
                pictureBytes = int(pipeline.Jpeg().size());
                return sent.pictures == Viewers && ViewersHave(viewers, ++pictures);
            };
            const auto plain = [&] {
                const long long start = ThreadCpuNanos();
                if (!PlainWrites(fds, pipeline.Jpeg()))
                    return false;
                plainNanos += ThreadCpuNanos() - start;
                return ViewersHave(viewers, ++pictures);
            };
            // In turns, each first every other tick; the plain writes send the picture the
            // pipeline made last.
            const bool ok =
                ticks % 2 ? broadcast() && plain() : (ticks == 0 || plain()) && broadcast();
            if (!ok) {
                std::fprintf(stderr, "tick %lld did not reach every viewer\n", ticks);
                return 1;
            }
            ++ticks;
        }
        if (round < 0)
            continue;
        broadcastUs.push_back(broadcastNanos / 1000.0 / Batch);
        plainUs.push_back(plainNanos / 1000.0 / Batch);
    }
    EndChild(viewers);

    // One JPEG compression of the same picture, for scale.
    QElapsedTimer timer;
    timer.start();
    CamJpegEncoder encoder;
    for (int i = 0; i < Batch; ++i)
        encoder.Compress(pipeline.Picture(), quality);
    const double compressUs = timer.nsecsElapsed() / 1000.0 / Batch;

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
    const QByteArray jpeg = pipeline.Jpeg();
    qint64 most = 0;
    int skippedUnread = 0;
    for (int i = 0; i < StalledBroadcasts; ++i) {
        stalled.write("  2103<>\r\n");
        Pump([&] { return AllWant(alone) || !alone.Clients()[0]->Ready(); }, 1000);
        skippedUnread += alone.BroadcastFrame(jpeg, false).notReady;
        QCoreApplication::processEvents();
        most = std::max(most, alone.Clients()[0]->Socket().bytesToWrite());
    }
    const qsizetype perPicture =
        BuildCamFrame(CAM_VIEW_IMAGE, QString::number(jpeg.size())).size() + jpeg.size();

    const double perTick = double(compressions) / double(ticks);
    std::printf("picture %dx%d at quality %d, %d bytes; %d viewers in a process of their own; "
                "%d rounds of %d ticks, this thread's CPU time, medians\n",
                size.width(), size.height(), quality, pictureBytes, Viewers, rounds, Batch);
    std::printf("stalled viewer: %d broadcasts, %d passed it by, at most %lld bytes queued "
                "(one picture with its frame: %lld)\n",
                StalledBroadcasts, skippedUnread, static_cast<long long>(most),
                static_cast<long long>(perPicture));
    std::printf("one JPEG compression:                 %7.1f us\n", compressUs);
    std::printf("compressions per broadcast tick: %.2f (goal 1)\n", perTick);
    std::printf("broadcast to %d viewers:              %7.1f us\n", Viewers, Median(broadcastUs));
    std::printf("plain writes to the same %d sockets:  %7.1f us\n", Viewers, Median(plainUs));
    std::printf("goal: at most 1.3 of the plain writes\n");
    std::printf("ratio broadcast/plain writes: %.2f\n", MedianRatio(broadcastUs, plainUs));
    return perTick == 1.0 ? 0 : 1;
}
