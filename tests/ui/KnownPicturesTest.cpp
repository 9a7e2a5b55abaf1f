// Pictures read as their known format, and the style that reads the menu bar's arrows so:
// nothing at start-up may load the picture plugins Qt would ask in turn about every picture.

#include "ui/platform/KnownPictures.h"
#include "fakes/JpegWrite.h"
#include "fakes/TestMain.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMenuBar>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTemporaryDir>
#include <memory>

namespace {

QString LoadedPicturePlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return QStringLiteral("(no maps)");
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int at = line.indexOf("/imageformats/");
        if (at >= 0 && !found.contains(QString::fromUtf8(line.mid(at))))
            found << QString::fromUtf8(line.mid(at));
    }
    return found.join(' ');
}

// Runs first, in a process that has read no picture yet.
TEST(KnownPictures, StartUpPicturesLoadOnlyTheirOwnPlugin)
{
    ASSERT_EQ(LoadedPicturePlugins(), QString());
    QApplication::setStyle(new KnownPictureStyle(QStringLiteral("fusion")));
    {
        QMenuBar bar;
    }
    const QImage arrow = ReadKnownPicture(
        QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-16.png"), "png");
    EXPECT_FALSE(arrow.isNull());
    EXPECT_EQ(LoadedPicturePlugins(), QString()) << "PNG is read by Qt itself";

    // The program's banner (written pictures would load the plugins to write them).
    const QString jpeg =
        qEnvironmentVariable("KIV_TEST_SOURCE_DIR") + QStringLiteral("/assets/program/logo.jpg");
    EXPECT_FALSE(ReadKnownPicture(jpeg).isNull()) << "the format from the suffix";
    EXPECT_EQ(LoadedPicturePlugins(), QString()) << "JPEG is decoded by libjpeg itself";
}

QByteArray JpegOf(const QImage& picture, bool gray, bool progressive)
{
    const QImage rows =
        picture.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    return WriteJpeg(rows.constBits(), rows.width(), rows.height(), rows.bytesPerLine(), gray, 90,
                     progressive);
}

// Whatever the picture, the result is Qt's own reading of it (the JPEG plugin's), pixel for
// pixel, and nothing where Qt reads nothing.
TEST(KnownPictures, JpegPicturesReadAsQtReadsThem)
{
    QTemporaryDir dir;
    const auto writeBytes = [&](const QString& name, const QByteArray& data) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
        return dir.filePath(name);
    };
    QImage colours(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < colours.height(); ++y)
        for (int x = 0; x < colours.width(); ++x)
            colours.setPixel(x, y, qRgb(x * 7, y * 11, (x * y) % 256));
    const QByteArray bytes = JpegOf(colours, false, false);
    QByteArray huge = bytes; // the frame header made to announce 28029 x 31602 pixels
    const qsizetype sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    huge[sof + 5] = char(31602 >> 8);
    huge[sof + 6] = char(31602 & 0xFF);
    huge[sof + 7] = char(28029 >> 8);
    huge[sof + 8] = char(28029 & 0xFF);

    // The first five libjpeg decodes itself; Qt's reader has the last three.
    const QString files[] = {
        qEnvironmentVariable("KIV_TEST_SOURCE_DIR") + QStringLiteral("/assets/program/logo.jpg"),
        writeBytes(QStringLiteral("plain.jpg"), bytes),
        writeBytes(QStringLiteral("gray.jpg"), JpegOf(colours, true, false)),
        writeBytes(QStringLiteral("progressive.jpg"), JpegOf(colours, false, true)),
        writeBytes(QStringLiteral("cut.jpg"), bytes.left(bytes.size() * 2 / 3)),
        writeBytes(QStringLiteral("header.jpg"), bytes.left(200)),
        writeBytes(QStringLiteral("huge.jpg"), huge),
        writeBytes(QStringLiteral("empty.jpg"), QByteArray()),
    };
    QList<QImage> ours;
    for (const QString& file : files) {
        ours << ReadKnownPicture(file);
        if (ours.size() == 5) {
            ASSERT_EQ(LoadedPicturePlugins(), QString()) << "Qt's reader was not needed";
        }
    }
    for (qsizetype i = 0; i < ours.size(); ++i) {
        const QString& file = files[i];
        QImageReader reader(file, "jpg");
        reader.setAutoDetectImageFormat(false);
        const QImage theirs = reader.read();
        ASSERT_EQ(ours[i].isNull(), theirs.isNull()) << file.toStdString();
        if (!theirs.isNull()) {
            EXPECT_EQ(ours[i].convertToFormat(QImage::Format_RGB32),
                      theirs.convertToFormat(QImage::Format_RGB32))
                << file.toStdString();
        }
    }
}

// Read once while the file stays as it was; a file written anew is read anew.
TEST(KnownPictures, PixmapIsReadOnceForTheFileAsItIs)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("banner.png"));
    const auto write = [&](const QSize& size, const QColor& colour) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(name, "PNG"));
    };
    EXPECT_TRUE(KnownPixmap(name).isNull()) << "no file yet";
    write(QSize(8, 8), Qt::red);
    const QPixmap first = KnownPixmap(name);
    ASSERT_FALSE(first.isNull()) << "a missing file was not kept as missing";
    EXPECT_EQ(KnownPixmap(name).cacheKey(), first.cacheKey()) << "read once";
    write(QSize(9, 9), Qt::blue);
    const QPixmap second = KnownPixmap(name);
    EXPECT_EQ(second.size(), QSize(9, 9));
    EXPECT_EQ(second.toImage().pixel(0, 0), QColor(Qt::blue).rgb());
}

// The pictures built in as pixels are their pictures, pixel for pixel; nothing else reads as
// one.
TEST(KnownPictures, BuiltInPicturesAreTheirSourcePictures)
{
    const QString images = qEnvironmentVariable("KIV_TEST_SOURCE_DIR") + "/assets/images/";
    const struct
    {
        const char* name;
        QSize size;
    } pictures[] = {{"treeimgs", QSize(768, 16)},
                    {"treeimgs24", QSize(1152, 24)},
                    {"treeimgs32", QSize(1536, 32)},
                    {"kiv", QSize(64, 64)},
                    {"kiv16", QSize(16, 16)}};
    for (const auto& p : pictures) {
        const QImage built = BuiltInPicture(QStringLiteral(":/kiv/") + p.name + ".argb");
        const QImage source =
            QImage(images + p.name + ".png").convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(source.isNull()) << p.name;
        EXPECT_EQ(built.size(), p.size) << p.name;
        EXPECT_EQ(built, source) << p.name;
    }
    for (const char* other :
         {":/kiv/missing.argb", ":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-16.png"})
        EXPECT_TRUE(BuiltInPicture(QString::fromLatin1(other)).isNull()) << other;
}

// A strip icon's picture of each size is the square at its index in the strip of that size;
// an index past the end, or a strip that is not built in, gives no picture of that size.
TEST(KnownPictures, StripIconIsTheSquareAtItsIndexOfEachStrip)
{
    const QString small = ":/kiv/treeimgs.argb", large = ":/kiv/treeimgs24.argb";
    const struct
    {
        QStringList strips;
        int index;
        QList<int> sides; // the sizes the icon has
    } cases[] = {
        {{small, large}, 0, {16, 24}},
        {{small, large}, 47, {16, 24}},
        {{small, large}, 48, {}},
        {{small, large}, -1, {}},
        {{":/kiv/missing.argb", large}, 5, {24}},
    };
    for (const auto& c : cases) {
        const QIcon icon = BuiltInStripIcon(c.strips, c.index);
        QList<int> sides;
        for (const QSize& size : icon.availableSizes())
            sides << size.width();
        EXPECT_EQ(sides, c.sides) << c.index;
        for (const int side : c.sides) {
            const QImage strip = BuiltInPicture(side == 16 ? small : large);
            const QImage square = strip.copy(c.index * side, 0, side, side);
            EXPECT_EQ(icon.pixmap(side).toImage().convertToFormat(square.format()), square)
                << c.index << " at " << side;
        }
    }
}

TEST(KnownPictures, PictureNotOfItsNamedFormatIsNotRead)
{
    QTemporaryDir dir;
    const QString named = dir.filePath(QStringLiteral("banner.jpg"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(named, "PNG"));
    EXPECT_TRUE(ReadKnownPicture(named).isNull());
    EXPECT_FALSE(ReadKnownPicture(named, "png").isNull());
    EXPECT_TRUE(ReadKnownPicture(dir.filePath(QStringLiteral("missing.png"))).isNull());
}

TEST(KnownPictures, StyleDrawsTheBaseStylesArrows)
{
    const KnownPictureStyle style(QStringLiteral("fusion"));
    const std::unique_ptr<QStyle> base(QStyleFactory::create(QStringLiteral("fusion")));
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QStyleOption option;
        option.direction = direction;
        for (const QStyle::StandardPixmap which :
             {QStyle::SP_ToolBarHorizontalExtensionButton,
              QStyle::SP_ToolBarVerticalExtensionButton, QStyle::SP_DialogOkButton}) {
            const QIcon ours = style.standardIcon(which, &option);
            const QIcon theirs = base->standardIcon(which, &option);
            ASSERT_FALSE(theirs.isNull());
            EXPECT_EQ(ours.availableSizes(), theirs.availableSizes()) << which;
            for (const int size : {5, 8, 10, 16, 20, 32}) {
                EXPECT_EQ(ours.pixmap(size).toImage(), theirs.pixmap(size).toImage())
                    << "picture " << which << " at " << size << " direction " << direction;
            }
        }
    }
}

} // namespace

KIV_TEST_MAIN(QApplication)
