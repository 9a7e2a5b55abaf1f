// First one public broadcast through the test network's cam server on loopback, watched by
// 50 viewers (the product's viewer side, each picture decoded): pictures per second published
// and delivered. Then a cam window's work per frame: the synthetic device's 240 x 180 frame
// (the capture), drawn onto the picture with the overlay text and time stamp, compressed at
// the public window's quality. The reference is libjpeg-turbo alone, compressing the same
// picture's pixels at the same quality as plain library code does it. Measured in turns,
// best batch of each; the last line is the ratio of the time per picture.
#include "core/MemberContext.h"
#include "media/CamPipeline.h"
#include "media/CamPublisher.h"
#include "media/CamViewer.h"
#include "platform/media/SyntheticGrabber.h"
#include "testnet/CamServer.h"
#include "testnet/KivNet.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <jpeglib.h>
#include <memory>
#include <vector>

namespace {

constexpr int Batch = 400;
constexpr int Rounds = 7;

// Plain libjpeg: a compressor and an output buffer of the library's own for each picture.
unsigned long CompressAlone(const QImage& picture, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(picture.width());
    cinfo.image_height = JDIMENSION(picture.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return size;
}

double NanosPerPicture(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / Batch;
}

constexpr int Viewers = 50;
constexpr int BroadcastMs = 3000;
// Twenty-five times the public cam's pace: the cam server's replies still pace the upload.
constexpr int BroadcastTickMs = 80;

// The publisher's window, reduced to its capture tick.
class TickHost : public CamPublisherHost
{
public:
    explicit TickHost(QTimer& tick) : m_tick(tick) {}
    void SetPanelText(const QString&, int) override {}
    void AddLogLine(const QString&) override {}
    void LogError(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    void SetCamStatus(const QString&) override {}
    void StoreCamStatus(const QString&) override {}
    void SetCaptureTick(bool on) override
    {
        if (!on)
            m_tick.stop();
        else if (!m_tick.isActive())
            m_tick.start();
    }
    void ErrorBeep() override {}

private:
    QTimer& m_tick;
};

bool SpinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// One broadcast to many viewers for a while: pictures published and delivered per second.
bool Broadcast()
{
    KivNet net;
    if (!net.start())
        return false;
    MemberContext ctx;

    std::vector<std::unique_ptr<CamViewerLink>> viewers;
    qint64 shown = 0;
    for (int i = 0; i < Viewers; ++i) {
        auto viewer = std::make_unique<CamViewerLink>(ctx, CamViewerKind::Window);
        QObject::connect(viewer.get(), &CamViewerLink::pictureShown, viewer.get(),
                         [&shown] { ++shown; });
        viewers.push_back(std::move(viewer));
    }

    QTimer tick;
    tick.setInterval(BroadcastTickMs);
    TickHost host(tick);
    CamPublisher publisher(host, 60000);
    CamFramePipeline pipeline;
    pipeline.SetPictureSize(CamLargePicture);
    pipeline.SetQuality(CamQualityFor(CamLargePicture.width(), CamWindowKind::Public));
    quint64 frame = 0;
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        pipeline.ProcessFrame(SyntheticGrabber::RenderFrame(++frame, CamLargePicture), true, false);
        publisher.SendFrame(pipeline.Jpeg(), false);
    });
    publisher.ConnectCamServer(QStringLiteral("alice"), QStringLiteral("127.0.0.1"), net.camPort());
    if (!SpinUntil([&] { return net.camServer().publishers().size() == 1; }, 5000))
        return false;
    for (int i = 0; i < Viewers; ++i)
        viewers[size_t(i)]->StartViewing(QStringLiteral("viewer%1").arg(i), QStringLiteral("alice"),
                                         QStringLiteral("127.0.0.1"), net.camPort());
    if (!SpinUntil([&] { return net.camServer().viewerCount("alice") == Viewers; }, 5000))
        return false;

    const quint64 publishedBefore = net.camServer().picturesReceived("alice");
    const qint64 shownBefore = shown;
    QElapsedTimer clock;
    clock.start();
    SpinUntil([] { return false; }, BroadcastMs);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double published = double(net.camServer().picturesReceived("alice") - publishedBefore);
    const double delivered = double(shown - shownBefore);

    std::printf("broadcast: %d viewers on loopback for %.1f s, a tick every %d ms\n", Viewers,
                seconds, BroadcastTickMs);
    std::printf("pictures published: %.1f per second\n", published / seconds);
    std::printf("pictures delivered: %.1f per second (%.1f per viewer)\n", delivered / seconds,
                delivered / seconds / Viewers);
    std::printf("delivered per viewer / published: %.2f\n",
                published > 0 ? delivered / Viewers / published : 0.0);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    if (!Broadcast()) {
        std::fprintf(stderr, "bench_cam: the broadcast did not start\n");
        return 1;
    }

    const QSize size = CamLargePicture;
    const int quality = CamQualityFor(size.width(), CamWindowKind::Public);
    CamFramePipeline pipeline;
    pipeline.SetPictureSize(size);
    pipeline.SetQuality(quality);
    CamOverlay overlay;
    overlay.enabled = true;
    overlay.timeStamp = true;
    overlay.atBottom = true;
    pipeline.SetOverlay(overlay);

    quint64 frame = 0;
    qint64 bytes = 0;
    double best = 1e300;
    double reference = 1e300;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Batch; ++i) {
            const QImage captured = SyntheticGrabber::RenderFrame(++frame, size);
            pipeline.ProcessFrame(captured, true, false);
            bytes += pipeline.Jpeg().size();
        }
        best = std::min(best, NanosPerPicture(timer));

        const QImage picture = pipeline.Picture();
        timer.restart();
        for (int i = 0; i < Batch; ++i)
            bytes += qint64(CompressAlone(picture, quality));
        reference = std::min(reference, NanosPerPicture(timer));
    }

    std::printf("picture %dx%d at quality %d, %d pictures per batch (checksum %lld)\n",
                size.width(), size.height(), quality, Batch, static_cast<long long>(bytes));
    std::printf("capture, overlay and compress: %.1f us per picture\n", best / 1000);
    std::printf("libjpeg-turbo alone:           %.1f us per picture\n", reference / 1000);
    std::printf("ratio pipeline/libjpeg: %.2f\n", best / reference);
    return 0;
}
