/*
 * Decodes JPEG data into packed RGB rows through libjpeg, letting the decoder shrink the picture
 * by 1, 2, 4 or 8 as it reads. One helper, decode, does all the library work. With headerOnly it
 * stops after the header and reports the size. Otherwise it checks the declared and scaled sizes
 * against fixed limits and reads scanlines straight into the caller's RgbImage. DecodeJpegForView
 * reads a file, reads its header size, picks the factor for the view height and decodes at that
 * factor.
 */
#include "conversation/JpegScale.h"

#include "platform/JpegErrors.h"

#include <QFile>

namespace {

// Beyond this the picture is not a background: refuse rather than exhaust memory.
constexpr qint64 MaxOutputBytes = 256LL * 1024 * 1024;
constexpr qint64 MaxFileSize = 256LL * 1024 * 1024;
// What a header may announce before the decoder takes memory for it (a progressive picture
// needs buffers for its whole declared size, whatever the scale), and what it may take.
constexpr qint64 MaxDeclaredPixels = 24LL * 1000 * 1000;
constexpr long MaxDecoderMemory = 256L * 1024 * 1024;

// Plain C data only between setjmp and the library calls, so the jump skips no destructor.
// `out` and `error` belong to the caller. Returns false on failure.
bool decode(const unsigned char* data, unsigned long size, int denominator, bool headerOnly,
            RgbImage* out, QString* error)
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    cinfo.err = InitJpegErrors(&err);
    // The nonzero branch is the return through err.jump: it frees the decompressor and hands
    // err.message to the caller's error.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        SetJpegError(error, err.message);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    // The memory cap is set before the header is read, so everything the library allocates
    // afterwards is bounded.
    cinfo.mem->max_memory_to_use = MaxDecoderMemory;
    jpeg_read_header(&cinfo, TRUE);
    // Header-only reads skip the size checks below, so ReadJpegSize also reports pictures too
    // large to decode.
    if (headerOnly) {
        out->width = int(cinfo.image_width);
        out->height = int(cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    // This tests the declared size before any decoding, whatever the scale. A 6000 by 5000 header
    // (30,000,000 pixels) is refused even at scale 8.
    if (qint64(cinfo.image_width) * qint64(cinfo.image_height) > MaxDeclaredPixels) {
        jpeg_destroy_decompress(&cinfo);
        SetJpegError(error, "JPEG picture too large");
        return false;
    }
    cinfo.out_color_space = JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(denominator);
    // This applies the scale: a picture 4000 wide at denominator 4 comes out 1000 wide, so
    // rowBytes is 3000.
    jpeg_calc_output_dimensions(&cinfo);
    const qint64 rowBytes = qint64(cinfo.output_width) * 3;
    // RGB output was asked for, so three components are needed to match the 3-byte pixels of the
    // buffer.
    if (cinfo.output_components != 3 || rowBytes <= 0 ||
        rowBytes * qint64(cinfo.output_height) > MaxOutputBytes) {
        jpeg_destroy_decompress(&cinfo);
        SetJpegError(error, "JPEG picture too large or of an unsupported kind");
        return false;
    }
    // The buffer is sized before decompression starts, so each scanline is written straight into
    // its place.
    out->rgb.resize(qsizetype(rowBytes * qint64(cinfo.output_height)));
    unsigned char* pixels = reinterpret_cast<unsigned char*>(out->rgb.data());
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each row starts at scanline times rowBytes, and one line is read per call.
        JSAMPROW row = pixels + qint64(cinfo.output_scanline) * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    out->width = int(cinfo.output_width);
    out->height = int(cinfo.output_height);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

int JpegScaleDenominator(int pictureHeight, int viewHeight)
{
    // For a view 600 high: a picture 1000 high gives 500 < 600, so 2; a picture 2000 high gives
    // 1000 and then 500, so 4; a picture 3000 high gives 1500 and then 750, so 8.
    if (pictureHeight <= viewHeight)
        return 1;
    if (pictureHeight / 2 < viewHeight)
        return 2;
    if (pictureHeight / 4 < viewHeight)
        return 4;
    return 8;
}

bool ReadJpegSize(const QByteArray& jpeg, int* width, int* height)
{
    if (jpeg.isEmpty())
        return false;
    RgbImage header;
    if (!decode(reinterpret_cast<const unsigned char*>(jpeg.constData()),
                static_cast<unsigned long>(jpeg.size()), 1, true, &header, nullptr))
        return false;
    if (width)
        *width = header.width;
    if (height)
        *height = header.height;
    return true;
}

RgbImage DecodeJpegScaled(const QByteArray& jpeg, int denominator, QString* error)
{
    // The factor is checked before the data, so a wrong factor is reported even for empty data.
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) {
        SetJpegError(error, "JPEG scale must be 1, 2, 4 or 8");
        return {};
    }
    if (jpeg.isEmpty()) {
        SetJpegError(error, "Empty JPEG data");
        return {};
    }
    RgbImage image;
    if (!decode(reinterpret_cast<const unsigned char*>(jpeg.constData()),
                static_cast<unsigned long>(jpeg.size()), denominator, false, &image, error))
        return {};
    return image;
}

RgbImage DecodeJpegForView(const QString& fileName, int viewHeight, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    if (file.size() > MaxFileSize) {
        SetJpegError(error, "JPEG file too large");
        return {};
    }
    const QByteArray data = file.readAll();
    int width = 0, height = 0;
    if (!ReadJpegSize(data, &width, &height)) {
        // Decoding gives the library's own words for what is wrong.
        return DecodeJpegScaled(data, 1, error);
    }
    // The header height and the view height choose the factor, so the decoder never produces a
    // picture much taller than the view needs.
    return DecodeJpegScaled(data, JpegScaleDenominator(height, viewHeight), error);
}
