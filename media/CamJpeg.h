#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

// JPEG compression of cam pictures with libjpeg-turbo. One encoder serves every picture of
// a window: the compressor and its output buffer are kept, so pictures of an unchanged size
// are compressed without allocating a new buffer.
//   CamJpegEncoder jpeg;
//   if (jpeg.Compress(picture, 40)) socket.sendString(jpeg.Jpeg());
class CamJpegEncoder
{
public:
    CamJpegEncoder();
    ~CamJpegEncoder();
    CamJpegEncoder(const CamJpegEncoder&) = delete;
    CamJpegEncoder& operator=(const CamJpegEncoder&) = delete;

    // Compresses the picture at `quality` (clamped to 1..100); 32-bit RGB pictures are read
    // as they are, others converted first. On failure the last picture is gone (Jpeg() is
    // empty) and ErrorString() says why.
    bool Compress(const QImage& picture, int quality);
    // The last compressed picture, from the start-of-image to the end-of-image marker; it
    // stays valid until the next Compress or Clear.
    const QByteArray& Jpeg() const { return m_jpeg; }
    bool HasPicture() const { return !m_jpeg.isEmpty(); }
    QString ErrorString() const { return m_error; }
    void Clear() { m_jpeg.resize(0); }

    // Compressions begun so far in this process, by every encoder: a broadcast compresses a
    // picture once whatever the number of its receivers.
    static quint64 CompressionsSoFar();

private:
    struct Compressor;
    std::unique_ptr<Compressor> m_compressor;
    QByteArray m_jpeg; // keeps its capacity between pictures
    QString m_error;
};

// What a picture from the network may announce in its header before any pixel memory is
// taken for it, and what decoding it may use.
struct CamJpegLimits
{
    int maxWidth = 4096;
    int maxHeight = 4096;
    qint64 maxPixels = 4LL * 1024 * 1024;
    int maxScans = 100;                 // progressive pictures: scans read at most
    long maxMemory = 64L * 1024 * 1024; // the decoder's own working memory
};

// Decodes a picture received from a cam link (or any other outside source) into
// QImage::Format_RGB32. The header is read first: a picture larger than the limits, an
// empty or damaged one, or one of a colour kind that has no RGB form gives a null image,
// with the reason in *error.
QImage DecodeCamJpeg(const QByteArray& jpeg, QString* error = nullptr,
                     const CamJpegLimits& limits = {});
