/*
 * Compresses Qt pictures to JPEG and decodes received JPEG data back to RGB32 pictures, both
 * through libjpeg, with errors caught by setjmp and longjmp. The encoder keeps one compressor
 * whose destination manager writes straight into the encoder's own QByteArray: init takes the
 * buffer's capacity, grow doubles it when full, and term trims it to what was written. Decoding
 * builds a fresh decompressor for each call and checks the header against CamJpegLimits before any
 * pixel memory is taken. Its progress monitor stops progressive pictures at a scan limit, and
 * every exit after the decompressor is created destroys it.
 */
#include "media/CamJpeg.h"

#include "platform/JpegErrors.h"

#include <algorithm>
#include <atomic>

namespace {

// Output of at least this size is set aside before the first picture.
constexpr qsizetype InitialOutputBytes = 16 * 1024;

// Qt's 32-bit RGB pixels as libjpeg names their byte order.
constexpr J_COLOR_SPACE Rgb32Space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// --- Compression into a kept QByteArray ---------------------------------------------------

struct Destination
{
    // Kept first, so the library's cinfo->dest, which points at pub, can be cast back to the whole
    // struct.
    jpeg_destination_mgr pub;
    QByteArray* buffer;
};

// Called by jpeg_start_compress for each picture. The size is never below 16 KiB, so
// growDestination always has a nonzero size to double.
void initDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    // Up to the capacity already held: no allocation when the last picture fitted.
    dest->buffer->resize(std::max(dest->buffer->capacity(), InitialOutputBytes));
    dest->pub.next_output_byte = reinterpret_cast<JOCTET*>(dest->buffer->data());
    dest->pub.free_in_buffer = size_t(dest->buffer->size());
}

// Called only when free_in_buffer has reached 0, so the whole buffer is written and used equals
// its size. Doubling 16384 gives 32768, with writing resumed at byte 16384. Returning TRUE tells
// the library the space is ready and it should not suspend.
boolean growDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    const qsizetype used = dest->buffer->size();
    dest->buffer->resize(used * 2);
    dest->pub.next_output_byte = reinterpret_cast<JOCTET*>(dest->buffer->data()) + used;
    dest->pub.free_in_buffer = size_t(dest->buffer->size() - used);
    return TRUE;
}

// Called by jpeg_finish_compress, it cuts off the unwritten tail: 32768 bytes with 5000 still free
// leave 27768.
void termDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    dest->buffer->resize(dest->buffer->size() - qsizetype(dest->pub.free_in_buffer));
}

// Plain C data only between setjmp and the library calls. After a failure the compressor is
// ready for the next picture.
bool compress(j_compress_ptr cinfo, JpegErrorManager* err, const unsigned char* bits,
              qsizetype stride, JDIMENSION width, JDIMENSION height, int quality)
{
    // Reached a second time, with a nonzero value, when an error jumps to err->jump.
    // jpeg_abort_compress ends the half-done picture without releasing the compressor.
    if (setjmp(err->jump)) {
        jpeg_abort_compress(cinfo);
        return false;
    }
    cinfo->image_width = width;
    cinfo->image_height = height;
    // Four bytes per pixel match the 32-bit layout. The library skips the X byte, so an ARGB
    // picture's alpha is not compressed.
    cinfo->input_components = 4;
    cinfo->in_color_space = Rgb32Space;
    // Must follow in_color_space, because jpeg_set_defaults chooses the JPEG colour space and
    // component settings from it.
    jpeg_set_defaults(cinfo);
    // TRUE keeps the quantisation table values within baseline JPEG.
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    // Rows are passed one per call, each at its own stride, so padding past 4 × width bytes in a
    // row is never read as pixels.
    while (cinfo->next_scanline < cinfo->image_height) {
        // libjpeg only reads the rows it is given.
        JSAMPROW row = const_cast<JSAMPROW>(bits + qsizetype(cinfo->next_scanline) * stride);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// --- Bounded decompression --------------------------------------------------------------

struct Decoder
{
    // All library state for one decode lives in this one local, and onProgress finds err and
    // maxScans through cinfo.client_data.
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    jpeg_progress_mgr progress;
    int maxScans;
};

// Installed as the progress monitor, which libjpeg calls as it works through the input. With
// maxScans 100, the 101st scan writes the message and jumps to decode's setjmp, which destroys the
// decompressor and returns false.
void onProgress(j_common_ptr cinfo)
{
    auto* decoder = static_cast<Decoder*>(cinfo->client_data);
    if (decoder->cinfo.input_scan_number > decoder->maxScans) {
        std::snprintf(decoder->err.message, sizeof decoder->err.message,
                      "JPEG picture has more than %d scans", decoder->maxScans);
        std::longjmp(decoder->err.jump, 1);
    }
}

// Plain C data only between setjmp and the library calls, so the jump skips no destructor:
// the picture is made through `out`, which belongs to the caller.
bool decode(const unsigned char* data, unsigned long size, const CamJpegLimits& limits, QImage* out,
            QString* error)
{
    Decoder d;
    d.cinfo.err = InitJpegErrors(&d.err);
    d.maxScans = limits.maxScans;
    // Every library error, and the scan limit in onProgress, lands here. *out is reset so that a
    // partly read picture is never returned.
    if (setjmp(d.err.jump)) {
        jpeg_destroy_decompress(&d.cinfo);
        *out = QImage();
        SetJpegError(error, d.err.message);
        return false;
    }
    jpeg_create_decompress(&d.cinfo);
    d.cinfo.client_data = &d;
    // Caps the memory manager's own working memory, apart from the QImage the rows are decoded
    // into.
    d.cinfo.mem->max_memory_to_use = limits.maxMemory;
    d.progress.progress_monitor = onProgress;
    d.cinfo.progress = &d.progress;
    jpeg_mem_src(&d.cinfo, data, size);
    // The dimensions come from the header alone, so the limits below are checked before any pixel
    // buffer exists.
    if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&d.cinfo);
        SetJpegError(error, "JPEG data holds no picture");
        return false;
    }
    // Widened to qint64 so width × height cannot overflow. 4096 × 1024 = 4194304 equals maxPixels
    // and passes, while 4096 × 4096 is rejected although each side is within its limit.
    const qint64 width = d.cinfo.image_width;
    const qint64 height = d.cinfo.image_height;
    if (width < 1 || height < 1 || width > limits.maxWidth || height > limits.maxHeight ||
        width * height > limits.maxPixels) {
        jpeg_destroy_decompress(&d.cinfo);
        SetJpegError(error, "JPEG picture too large");
        return false;
    }
    // CMYK and YCCK cannot be converted to the RGB layout requested below, so they are turned away
    // before decompression starts.
    if (d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&d.cinfo);
        SetJpegError(error, "JPEG picture of an unsupported colour kind");
        return false;
    }
    d.cinfo.out_color_space = Rgb32Space;
    jpeg_start_decompress(&d.cinfo);
    // The scale stays at 1, so the output must match the header. The component check makes each
    // decoded row fill exactly 4 bytes per pixel of its QImage row.
    if (d.cinfo.output_width != width || d.cinfo.output_height != height ||
        d.cinfo.output_components != 4) {
        jpeg_destroy_decompress(&d.cinfo);
        SetJpegError(error, "JPEG picture of an unsupported kind");
        return false;
    }
    *out = QImage(int(width), int(height), QImage::Format_RGB32);
    // A null QImage here means the allocation failed.
    if (out->isNull()) {
        jpeg_destroy_decompress(&d.cinfo);
        SetJpegError(error, "Out of memory for the JPEG picture");
        return false;
    }
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        // Rows are decoded straight into the picture, whose stride may exceed 4 × width.
        JSAMPROW row = out->scanLine(int(d.cinfo.output_scanline));
        jpeg_read_scanlines(&d.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&d.cinfo);
    jpeg_destroy_decompress(&d.cinfo);
    return true;
}

} // namespace

// Held on the heap behind m_compressor, so its address, which the library keeps through
// cinfo.dest, stays the same for the encoder's life.
struct CamJpegEncoder::Compressor
{
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    Destination dest;
};

// The compressor is set up once, with its destination pointing at m_jpeg. Copying is deleted and
// no move is declared, so that pointer always refers to this encoder's own buffer.
CamJpegEncoder::CamJpegEncoder() : m_compressor(std::make_unique<Compressor>())
{
    Compressor& c = *m_compressor;
    c.cinfo.err = InitJpegErrors(&c.err);
    jpeg_create_compress(&c.cinfo);
    c.dest.pub.init_destination = initDestination;
    c.dest.pub.empty_output_buffer = growDestination;
    c.dest.pub.term_destination = termDestination;
    c.dest.buffer = &m_jpeg;
    c.cinfo.dest = &c.dest.pub;
}

// Frees the library's memory before unique_ptr frees the struct that holds it.
CamJpegEncoder::~CamJpegEncoder()
{
    jpeg_destroy_compress(&m_compressor->cinfo);
}

namespace {
// Relaxed ordering is enough because the value is only a count and orders nothing else.
std::atomic<quint64> g_compressions{0};
} // namespace

quint64 CamJpegEncoder::CompressionsSoFar()
{
    return g_compressions.load(std::memory_order_relaxed);
}

bool CamJpegEncoder::Compress(const QImage& picture, int quality)
{
    // Counted before any check, so a null picture also counts as a compression begun.
    g_compressions.fetch_add(1, std::memory_order_relaxed);
    m_error.clear();
    if (picture.isNull()) {
        m_jpeg.resize(0);
        m_error = QStringLiteral("No picture to compress");
        return false;
    }
    // These three 32-bit formats store their bytes in the order Rgb32Space names, so their bits go
    // in unchanged. converted stays null for them; for any other format it holds the converted
    // copy until compress has read it.
    const bool direct = picture.format() == QImage::Format_RGB32 ||
                        picture.format() == QImage::Format_ARGB32 ||
                        picture.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage converted = direct ? QImage() : picture.convertToFormat(QImage::Format_RGB32);
    const QImage& source = direct ? picture : converted;

    Compressor& c = *m_compressor;
    if (!compress(&c.cinfo, &c.err, source.constBits(), source.bytesPerLine(),
                  JDIMENSION(source.width()), JDIMENSION(source.height()),
                  std::clamp(quality, 1, 100))) {
        m_jpeg.resize(0);
        m_error = QString::fromLocal8Bit(c.err.message);
        return false;
    }
    return true;
}

QImage DecodeCamJpeg(const QByteArray& jpeg, QString* error, const CamJpegLimits& limits)
{
    // Handled before the library is involved, so empty input gets its own reason.
    if (jpeg.isEmpty()) {
        SetJpegError(error, "Empty JPEG data");
        return {};
    }
    QImage image;
    if (!decode(reinterpret_cast<const unsigned char*>(jpeg.constData()),
                static_cast<unsigned long>(jpeg.size()), limits, &image, error))
        return {};
    return image;
}
