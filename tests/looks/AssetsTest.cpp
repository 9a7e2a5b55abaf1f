/*
 * Checks the conversation assets kept under assets/program in the source folder named by
 * KIV_TEST_SOURCE_DIR. It covers the emoticon bitmaps, every sound listed by TPar::AllSoundFiles,
 * the themes file with each theme's picture, colours and font, and the banner JPEG.
 */
#include "conversation/ColorText.h"
#include "conversation/ConversationLooks.h"
#include "conversation/JpegScale.h"
#include "core/IniDocument.h"
#include "core/ParserModule.h"

#include <QFile>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

// The conversation assets committed under assets/program, as the program folder gets them.
namespace {

QString programAssets()
{
    return qEnvironmentVariable("KIV_TEST_SOURCE_DIR") + "/assets/program/";
}

TEST(ConversationAssets, EmoticonPicturesAreTwentyBitmaps)
{
    for (int n = 1; n <= TPar::EmoticonCount; ++n) {
        const QString path = programAssets() + "Icons/" + QString::number(n) + ".bmp";
        QImage image;
        ASSERT_TRUE(image.load(path, "BMP")) << path.toStdString();
        EXPECT_EQ(image.size(), QSize(20, 20)) << n;
    }
}

struct Wave
{
    int format = 0, channels = 0, rate = 0, bits = 0;
    qint64 dataBytes = 0;
};

// Walks the RIFF chunks after the 12-byte RIFF/WAVE header, reading format, channels, rate and
// bits from the fmt chunk and the byte length of the data chunk; it returns true only if fmt was
// found and data is non-empty.
bool readWave(const QString& path, Wave* w)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray b = f.readAll();
    if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE")
        return false;
    const auto* d = reinterpret_cast<const uchar*>(b.constData());
    qsizetype pos = 12;
    bool fmt = false;
    while (pos + 8 <= b.size()) {
        const QByteArray id = b.mid(pos, 4);
        const qint64 size = qFromLittleEndian<quint32>(d + pos + 4);
        if (id == "fmt " && size >= 16 && pos + 8 + 16 <= b.size()) {
            w->format = qFromLittleEndian<quint16>(d + pos + 8);
            w->channels = qFromLittleEndian<quint16>(d + pos + 10);
            w->rate = int(qFromLittleEndian<quint32>(d + pos + 12));
            w->bits = qFromLittleEndian<quint16>(d + pos + 22);
            fmt = true;
        } else if (id == "data") {
            // Clipped to the bytes actually present, so a truncated file still gives a usable
            // length.
            w->dataBytes = std::min<qint64>(size, b.size() - pos - 8);
        }
        // Chunks are padded to an even size, so an odd size skips one extra byte.
        pos += 8 + size + (size & 1);
    }
    return fmt && w->dataBytes > 0;
}

TEST(ConversationAssets, EverySoundOfBothTablesIsASmallMonoWave)
{
    // 57 files across both sound tables.
    const QStringList files = TPar::AllSoundFiles();
    ASSERT_EQ(files.size(), 57);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        Wave w;
        ASSERT_TRUE(readWave(programAssets() + "Sounds/" + file, &w));
        EXPECT_EQ(w.format, 1) << "PCM";
        EXPECT_EQ(w.channels, 1);
        EXPECT_TRUE(w.rate == 8000 || w.rate == 16000) << w.rate;
        EXPECT_TRUE(w.bits == 8 || w.bits == 16) << w.bits;
        // Mono bytes per second is rate times bytes per sample; e.g. 16000 data bytes at 8000 Hz
        // and 16 bits is 1 second.
        const double seconds = double(w.dataBytes) / (w.rate * (w.bits / 8));
        EXPECT_GT(seconds, 0.05);
        EXPECT_LT(seconds, 6.0);
    }
}

TEST(ConversationAssets, ThemesFileNamesEightThemesWithTheirPictures)
{
    const QString dir = programAssets() + "Themes/";
    IniDocument themes(dir + "themes.kiv");
    ASSERT_TRUE(themes.load());
    ASSERT_TRUE(themes.isLoaded());
    // Sections run from Theme1 to ThemeCount, and Theme0 must not exist.
    for (int n = 1; n <= ThemeCount; ++n) {
        SCOPED_TRACE(n);
        const QString section = "Theme" + QString::number(n);
        ASSERT_TRUE(themes.sectionExists(section));
        const Theme t = ReadTheme(themes, n);
        QImage picture;
        EXPECT_TRUE(picture.load(dir + t.bgImg, "BMP")) << t.bgImg.toStdString();
        EXPECT_TRUE(ColorFromText(t.inFont.color).has_value());
        EXPECT_TRUE(ColorFromText(t.outFont.color).has_value());
        EXPECT_GE(t.inFont.size, 8);
        EXPECT_LE(t.inFont.size, 18);
        EXPECT_GE(t.inFont.style, 0);
        EXPECT_LE(t.inFont.style, 3);
        EXPECT_TRUE(BackgroundModeOf(t.imgStyle).has_value());
        EXPECT_GE(t.margin, 0);
    }
    EXPECT_FALSE(themes.sectionExists("Theme0"));
}

TEST(ConversationAssets, BannerIsAJpegFortyPixelsHigh)
{
    QFile f(programAssets() + "chatlogo.jpg");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int width = 0, height = 0;
    ASSERT_TRUE(ReadJpegSize(f.readAll(), &width, &height));
    EXPECT_EQ(height, 40);
    EXPECT_GE(width, 200);
}

} // namespace
