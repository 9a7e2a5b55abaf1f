// A cam window's work per frame: the synthetic device's 240 x 180 frame (the capture), drawn
// onto the picture with the overlay text and time stamp, compressed at the public window's
// quality. The reference is libjpeg-turbo alone, compressing the same picture's pixels at the
// same quality as plain library code does it. Measured in turns, best batch of each; the
// last line is the ratio of the time per picture.
#include "media/CamPipeline.h"
#include "platform/media/SyntheticGrabber.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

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
