// Pictures read as their known format, and the style that reads the menu bar's arrows so:
// nothing at start-up may load the picture plugins Qt would ask in turn about every picture.

#include "fakes/TestMain.h"
#include "ui/platform/KnownPictures.h"

#include <QApplication>
#include <QFile>
#include <QImage>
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
    { QMenuBar bar; }
    const QImage icon = ReadKnownPicture(QStringLiteral(":/kiv/kiv.png"), "png");
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(LoadedPicturePlugins(), QString()) << "PNG is read by Qt itself";

    // The program's banner (written pictures would load the plugins to write them).
    const QString jpeg =
        qEnvironmentVariable("KIV_TEST_SOURCE_DIR") + QStringLiteral("/assets/program/logo.jpg");
    EXPECT_FALSE(ReadKnownPicture(jpeg).isNull()) << "the format from the suffix";
    const QString loaded = LoadedPicturePlugins();
    EXPECT_TRUE(loaded.contains(QStringLiteral("libqjpeg"))) << loaded.toStdString();
    EXPECT_FALSE(loaded.contains(QStringLiteral("libqgif"))) << loaded.toStdString();
    EXPECT_FALSE(loaded.contains(QStringLiteral("libqico"))) << loaded.toStdString();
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
