#include "ui/platform/KnownPictures.h"

#include "platform/JpegErrors.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleOption>

#include <span>

namespace {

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
    QIcon arrows;
    for (const int size : std::span(sizes, 3)) {
        const QImage picture =
            ReadKnownPicture(QStringLiteral(":/qt-project.org/styles/commonstyle/images/") +
                                 prefix + QString::number(size) + QStringLiteral(".png"),
                             "png");
        // Another Qt may keep other files: then the base style answers as it would.
        if (picture.isNull())
            return QProxyStyle::standardIcon(icon, option, widget);
        arrows.addPixmap(QPixmap::fromImage(picture));
    }
    return arrows;
}
