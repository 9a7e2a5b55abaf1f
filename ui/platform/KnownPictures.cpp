#include "ui/platform/KnownPictures.h"

#include "platform/JpegErrors.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>
#include <QResource>
#include <QStyleOption>
#include <QtEndian>

#include <functional>
#include <span>

namespace {

// The largest built-in picture side that is believed.
constexpr quint32 MaxBuiltInSide = 4096;

// Larger files and pictures are left to Qt's reader and its own limits.
constexpr qint64 MaxJpegFileBytes = 16LL * 1024 * 1024;
constexpr qint64 MaxJpegPixels = 24LL * 1000 * 1000;

// Plain C data only between setjmp and the library calls, so the jump skips no destructor;
// `picture` belongs to the caller. False for anything the library cannot give as RGB.
bool decodeJpeg(const unsigned char* data, unsigned long size, QImage* picture)
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    cinfo.err = InitJpegErrors(&err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    if (qint64(cinfo.image_width) * qint64(cinfo.image_height) > MaxJpegPixels) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // The byte order of QImage::Format_RGB32.
    cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_start_decompress(&cinfo);
    *picture = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    if (picture->isNull()) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = picture->scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// An icon whose pictures are read when it is first asked for a size or a drawing.
class LaterPicturesEngine : public QIconEngine
{
public:
    using Reader = std::function<void(QIcon&)>;
    explicit LaterPicturesEngine(Reader read) : m_read(std::move(read)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return pictures().pixmap(size, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        pictures().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return pictures().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return pictures().availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new LaterPicturesEngine(*this); }

private:
    const QIcon& pictures()
    {
        if (m_read) {
            m_read(m_icon);
            m_read = nullptr;
        }
        return m_icon;
    }

    Reader m_read; // until it has run
    QIcon m_icon;
};

} // namespace

QImage DecodeJpegPicture(const QByteArray& jpeg)
{
    if (jpeg.isEmpty() || jpeg.size() > MaxJpegFileBytes)
        return {};
    QImage picture;
    if (!decodeJpeg(reinterpret_cast<const unsigned char*>(jpeg.constData()),
                    static_cast<unsigned long>(jpeg.size()), &picture))
        return {};
    return picture;
}

QImage ReadKnownPicture(const QString& fileName, QByteArray format)
{
    if (format.isEmpty())
        format = QFileInfo(fileName).suffix().toLower().toLatin1();
    // libjpeg is in the program for its cams: decoding with it spares loading Qt's JPEG
    // plugin at start-up. What it does not take (CMYK, say) Qt's reader reads.
    if (format == "jpg" || format == "jpeg") {
        QFile file(fileName);
        if (file.open(QIODevice::ReadOnly) && file.size() <= MaxJpegFileBytes) {
            const QImage picture = DecodeJpegPicture(file.readAll());
            if (!picture.isNull())
                return picture;
        }
    }
    QImageReader reader(fileName, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QImage BuiltInPicture(const QString& resource)
{
    const QResource file(resource);
    // Stored uncompressed, so the pixels are used where they lie in the program.
    if (!file.isValid() || file.compressionAlgorithm() != QResource::NoCompression ||
        file.size() < 8)
        return {};
    const uchar* data = file.data();
    const quint32 width = qFromLittleEndian<quint32>(data);
    const quint32 height = qFromLittleEndian<quint32>(data + 4);
    if (width == 0 || height == 0 || width > MaxBuiltInSide || height > MaxBuiltInSide ||
        qint64(width) * height * 4 != file.size() - 8)
        return {};
    const uchar* pixels = data + 8;
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN && quintptr(pixels) % alignof(quint32) == 0)
        return QImage(pixels, int(width), int(height), int(width) * 4,
                      QImage::Format_ARGB32_Premultiplied);
    QImage picture(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < int(height); ++y) {
        auto* row = reinterpret_cast<quint32*>(picture.scanLine(y));
        for (int x = 0; x < int(width); ++x)
            row[x] = qFromLittleEndian<quint32>(pixels + (qint64(y) * width + x) * 4);
    }
    return picture;
}

QPixmap KnownPixmap(const QString& fileName, QByteArray format)
{
    const QFileInfo file(fileName);
    const QString key = QStringLiteral("kiv-picture|") + file.absoluteFilePath() + '|' +
                        QString::number(file.size()) + '|' +
                        QString::number(file.lastModified().toMSecsSinceEpoch());
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    picture = QPixmap::fromImage(ReadKnownPicture(fileName, std::move(format)));
    if (!picture.isNull())
        QPixmapCache::insert(key, picture);
    return picture;
}

KnownPictureStyle::KnownPictureStyle(const QString& baseKey) : QProxyStyle(baseKey) {}

QIcon KnownPictureStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                      const QWidget* widget) const
{
    // The base style's files for the two arrows, at the sizes it offers.
    const bool rtl =
        (option ? option->direction : QGuiApplication::layoutDirection()) == Qt::RightToLeft;
    static constexpr int horizontal[] = {8, 16, 32}, vertical[] = {5, 10, 20};
    QString prefix;
    const int* sizes = nullptr;
    if (icon == SP_ToolBarHorizontalExtensionButton) {
        prefix = rtl ? QStringLiteral("toolbar-ext-h-rtl-") : QStringLiteral("toolbar-ext-h-");
        sizes = horizontal;
    } else if (icon == SP_ToolBarVerticalExtensionButton) {
        prefix = QStringLiteral("toolbar-ext-v-");
        sizes = vertical;
    } else {
        return QProxyStyle::standardIcon(icon, option, widget);
    }
    QStringList files;
    for (const int size : std::span(sizes, 3)) {
        files << QStringLiteral(":/qt-project.org/styles/commonstyle/images/") + prefix +
                     QString::number(size) + QStringLiteral(".png");
        // Another Qt may keep other files: then the base style answers as it would.
        if (!QResource(files.back()).isValid())
            return QProxyStyle::standardIcon(icon, option, widget);
    }
    return QIcon(new LaterPicturesEngine([files](QIcon& icon) {
        for (const QString& file : files)
            icon.addPixmap(QPixmap::fromImage(ReadKnownPicture(file, "png")));
    }));
}

QIcon BuiltInStripIcon(const QStringList& strips, int index)
{
    if (index < 0)
        return {};
    return QIcon(new LaterPicturesEngine([strips, index](QIcon& icon) {
        for (const QString& resource : strips) {
            const QImage strip = BuiltInPicture(resource);
            const int side = strip.height();
            if (side > 0 && qint64(index + 1) * side <= strip.width())
                icon.addPixmap(QPixmap::fromImage(strip.copy(index * side, 0, side, side)));
        }
    }));
}
