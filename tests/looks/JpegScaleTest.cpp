/*
 * Tests the scaled JPEG decoder against pictures made by the JPEG writer fake, each split into
 * four solid quadrants. The cases cover the scale denominator chosen for a view height, the size
 * and colours of the decoded RGB at scales 1, 2, 4 and 8, gray input coming out as RGB, choosing a
 * scale for a file on disk, refusing a header that announces a huge frame, and failing with an
 * error message on unreadable data. The helpers at and expectNear read one pixel from the packed
 * three-bytes-per-pixel buffer and compare it within a tolerance, because JPEG is lossy.
 */
#include "conversation/JpegScale.h"
#include "fakes/JpegWrite.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace {

// A picture in four solid quadrants (red, green / blue, white), written by the library.
QByteArray makeJpeg(int width, int height, bool gray = false)
{
    // Gray pictures have one component per pixel and colour pictures have three, so the row stride
    // passed to WriteJpeg is width * comps.
    const int comps = gray ? 1 : 3;
    std::vector<unsigned char> pixels(size_t(width * height * comps));
    for (int y = 0; y < height; ++y) {
        const bool top = y < height / 2;
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            unsigned char rgb[3] = {0, 0, 0};
            // The quadrant follows from halving each axis: in a 64 x 50 picture, pixel (10, 10) is
            // top-left and red, while (50, 40) is bottom-right and white.
            if (top && left)
                rgb[0] = 255;
            else if (top)
                rgb[1] = 255;
            else if (left)
                rgb[2] = 255;
            else
                rgb[0] = rgb[1] = rgb[2] = 255;
            // In gray mode only the half matters: the left half is black and the right half is
            // white, whatever the quadrant colour would have been.
            for (int c = 0; c < comps; ++c)
                pixels[size_t((y * width + x) * comps + c)] = gray ? (left ? 0 : 255) : rgb[c];
        }
    }
    // Quality 95 keeps compression error small next to the 40-unit tolerance used in expectNear.
    return WriteJpeg(pixels.data(), width, height, width * comps, gray, 95);
}

struct Pixel
{
    int r, g, b;
};

Pixel at(const RgbImage& image, int x, int y)
{
    // Widening to qsizetype before multiplying keeps the offset from overflowing int; for example,
    // (2, 1) in a 16-wide image starts at byte (16 + 2) * 3 = 54.
    const auto* p = reinterpret_cast<const unsigned char*>(image.rgb.constData()) +
                    (qsizetype(y) * image.width + x) * 3;
    return {p[0], p[1], p[2]};
}

void expectNear(Pixel p, Pixel want)
{
    // A 40-unit allowance per channel absorbs JPEG loss and the colour blending that happens near
    // quadrant borders.
    EXPECT_NEAR(p.r, want.r, 40);
    EXPECT_NEAR(p.g, want.g, 40);
    EXPECT_NEAR(p.b, want.b, 40);
}

TEST(JpegScale, DenominatorFollowsTheViewHeight)
{
    // The rows trace the choice: a 1000-row picture in a 245 view gives 8, 480 gives 2, 246 gives
    // 2, 979 gives 4 while 980 gives 8, and a zero view gives 8, or 1 when the picture is also
    // zero.
    const struct
    {
        int picture, view, scale;
    } rows[] = {
        {1000, 245, 8}, {480, 245, 2}, {200, 245, 1}, {245, 245, 1}, {246, 245, 2}, {490, 245, 4},
        {979, 245, 4},  {980, 245, 8}, {981, 245, 8}, {0, 0, 1},     {100, 0, 8},   {2000, 300, 8},
    };
    for (const auto& r : rows)
        EXPECT_EQ(JpegScaleDenominator(r.picture, r.view), r.scale)
            << r.picture << " in " << r.view;
}

TEST(JpegScale, DecodesAtEachScaleWithTheLibrary)
{
    const QByteArray jpeg = makeJpeg(64, 50);
    int w = 0, h = 0;
    ASSERT_TRUE(ReadJpegSize(jpeg, &w, &h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 50);
    for (int scale : {1, 2, 4, 8}) {
        SCOPED_TRACE(scale);
        const RgbImage image = DecodeJpegScaled(jpeg, scale);
        ASSERT_FALSE(image.isNull());
        // The scaled size rounds up, so 50 rows at scale 4 give (50 + 3) / 4 = 13.
        EXPECT_EQ(image.width, (64 + scale - 1) / scale);
        EXPECT_EQ(image.height, (50 + scale - 1) / scale);
        ASSERT_EQ(image.rgb.size(), qsizetype(image.width) * image.height * 3);
        // Sampling a quarter of the way in from each edge keeps every point inside its own
        // quadrant, away from the blended borders.
        const int qx = image.width / 4, qy = image.height / 4;
        expectNear(at(image, qx, qy), {255, 0, 0});
        expectNear(at(image, image.width - 1 - qx, qy), {0, 255, 0});
        expectNear(at(image, qx, image.height - 1 - qy), {0, 0, 255});
        expectNear(at(image, image.width - 1 - qx, image.height - 1 - qy), {255, 255, 255});
    }
}

TEST(JpegScale, GrayPictureComesOutAsRgb)
{
    // A 32 x 16 picture at scale 2 becomes 16 x 8, so (2, 4) lies in the black half and (13, 4) in
    // the white half.
    const RgbImage image = DecodeJpegScaled(makeJpeg(32, 16, true), 2);
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 8);
    expectNear(at(image, 2, 4), {0, 0, 0});
    expectNear(at(image, 13, 4), {255, 255, 255});
}

TEST(JpegScale, FileForTheView)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tall.jpg");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(makeJpeg(40, 480));
    f.close();
    const struct
    {
        int view, height;
    } rows[] = {{245, 240}, {500, 480}, {100, 60}, {10, 60}};
    for (const auto& r : rows) {
        const RgbImage image = DecodeJpegForView(path, r.view);
        EXPECT_EQ(image.height, r.height) << r.view;
    }
}

TEST(JpegScale, HeaderAnnouncingAHugePictureIsRefusedBeforeDecoding)
{
    // A small picture whose frame header is made to announce 28029 x 31602 pixels, as a
    // 254-byte file once did: decoding it would take gigabytes before the first row.
    QByteArray jpeg = makeJpeg(16, 16);
    // After the SOF0 marker come a two-byte length and a one-byte precision, then height and width
    // as big-endian 16-bit values at offsets 5 to 8.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    const int height = 31602, width = 28029;
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    int w = 0, h = 0;
    ASSERT_TRUE(ReadJpegSize(jpeg, &w, &h));
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    // At one eighth the output would still be about 3504 x 3951 pixels, and the test expects the
    // same refusal at that scale as at full size.
    for (int denominator : {1, 8}) {
        QString error;
        const RgbImage image = DecodeJpegScaled(jpeg, denominator, &error);
        EXPECT_TRUE(image.rgb.isEmpty()) << denominator;
        EXPECT_EQ(error, "JPEG picture too large") << denominator;
    }
}

TEST(JpegScale, UnreadableDataFailsCleanly)
{
    const QByteArray good = makeJpeg(16, 16);
    QString error;
    // The bad inputs are empty data, a non-JPEG, a start-of-image marker followed by junk, and a
    // real header cut off after 20 bytes.
    for (const QByteArray& bad : {QByteArray(), QByteArray("BM not a jpeg"),
                                  QByteArray("\xFF\xD8\xFF\xE0garbage", 12), good.left(20)}) {
        error.clear();
        EXPECT_TRUE(DecodeJpegScaled(bad, 1, &error).isNull());
        EXPECT_FALSE(error.isEmpty());
        // Null size pointers are accepted when the data is unreadable.
        EXPECT_FALSE(ReadJpegSize(bad, nullptr, nullptr));
    }
    // A denominator of 3 is not among the accepted scales and gives a null image.
    EXPECT_TRUE(DecodeJpegScaled(good, 3, &error).isNull());
    EXPECT_TRUE(DecodeJpegForView("/nonexistent/x.jpg", 100, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
