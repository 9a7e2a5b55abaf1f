/*
 * Tests for the cam JPEG encoder and decoder. A synthetic frame is encoded and decoded again, and
 * headers are rewritten to announce huge sizes that the decoder must refuse before decoding.
 * Further cases check caller-supplied size and pixel limits and feed in damaged data. Encode wraps
 * the encoder for the tests, and Announcing patches the frame header of a finished JPEG.
 */
#include "media/CamJpeg.h"
#include "platform/media/SyntheticGrabber.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QByteArray Encode(const QImage& image, int quality = 75)
{
    CamJpegEncoder encoder;
    // A failed Compress is a non-fatal test failure; the test goes on with whatever Jpeg returns.
    EXPECT_TRUE(encoder.Compress(image, quality)) << encoder.ErrorString().toStdString();
    return encoder.Jpeg();
}

// The same picture with other dimensions written into its frame header.
QByteArray Announcing(QByteArray jpeg, int width, int height)
{
    // Scans from byte 2, past the start-of-image marker, for an FF C0, C1 or C2 frame marker.
    // After the marker come a two-byte length and one precision byte, then height and width, each
    // big-endian, at offsets 5 to 8; the loop bound keeps offset 8 inside the data.
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && marker >= 0xC0 && marker <= 0xC2) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

TEST(CamJpeg, RoundTripKeepsSizeAndColours)
{
    const QImage frame = SyntheticGrabber::RenderFrame(0, QSize(240, 180));
    const QByteArray jpeg = Encode(frame);
    ASSERT_GT(jpeg.size(), 4);
    // Every JPEG starts with FF D8 and ends with FF D9.
    EXPECT_EQ(jpeg.left(2), QByteArray("\xFF\xD8"));
    EXPECT_EQ(jpeg.right(2), QByteArray("\xFF\xD9"));
    QString error;
    const QImage decoded = DecodeCamJpeg(jpeg, &error);
    ASSERT_FALSE(decoded.isNull()) << error.toStdString();
    EXPECT_EQ(decoded.size(), QSize(240, 180));
    EXPECT_EQ(decoded.format(), QImage::Format_RGB32);
    // The middle of each colour bar, away from the square.
    for (int bar = 0; bar < 8; ++bar) {
        // Eight bars across 240 pixels are 30 wide each, so x = 15, 45, …, 225 are their centres.
        // The tolerance of 24 per channel allows for lossy compression.
        const QPoint at(bar * 30 + 15, 10);
        const QRgb want = frame.pixel(at);
        const QRgb got = decoded.pixel(at);
        EXPECT_NEAR(qRed(got), qRed(want), 24) << bar;
        EXPECT_NEAR(qGreen(got), qGreen(want), 24) << bar;
        EXPECT_NEAR(qBlue(got), qBlue(want), 24) << bar;
    }
}

TEST(CamJpeg, EncoderConvertsOtherFormatsAndRefusesNothing)
{
    QImage rgb888(64, 48, QImage::Format_RGB888);
    rgb888.fill(Qt::green);
    EXPECT_EQ(DecodeCamJpeg(Encode(rgb888)).size(), QSize(64, 48));
    CamJpegEncoder encoder;
    // A null image fails, leaves no picture and sets an error message.
    EXPECT_FALSE(encoder.Compress(QImage(), 50));
    EXPECT_FALSE(encoder.HasPicture());
    EXPECT_FALSE(encoder.ErrorString().isEmpty());
}

struct Declared
{
    int width;
    int height;
};

class HugeHeader : public ::testing::TestWithParam<Declared>
{
};

// A header may announce up to 65500 x 65500: 16 GiB of pixels from a few bytes. It is
// refused before anything is allocated for it (an allocation that size would end the test
// under the sanitizers).
TEST_P(HugeHeader, IsRefusedBeforeDecoding)
{
    const QByteArray jpeg = Announcing(Encode(SyntheticGrabber::RenderFrame(0, QSize(32, 32))),
                                       GetParam().width, GetParam().height);
    QString error;
    EXPECT_TRUE(DecodeCamJpeg(jpeg, &error).isNull());
    EXPECT_EQ(error, QStringLiteral("JPEG picture too large"));
}

// The default limits refuse even 2049 x 2049, as well as long thin sizes where only one side is
// large.
INSTANTIATE_TEST_SUITE_P(Sizes, HugeHeader,
                         ::testing::Values(Declared{65500, 65500}, Declared{65000, 1},
                                           Declared{1, 65000}, Declared{4096, 4096},
                                           Declared{2049, 2049}));

TEST(CamJpeg, TwentyByteHeaderIsRefused)
{
    // Start of image and a baseline frame header for 65500 x 65500, three components.
    const QByteArray header("\xFF\xD8\xFF\xC0\x00\x11\x08\xFF\xDC\xFF\xDC\x03\x01\x22\x00\x02"
                            "\x11\x01\x03\x11",
                            20);
    QString error;
    EXPECT_TRUE(DecodeCamJpeg(header, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

TEST(CamJpeg, LimitsAreTheCallers)
{
    const QByteArray jpeg = Encode(SyntheticGrabber::RenderFrame(0, QSize(320, 240)));
    EXPECT_EQ(DecodeCamJpeg(jpeg).size(), QSize(320, 240));
    CamJpegLimits camOnly;
    camOnly.maxWidth = 240;
    camOnly.maxHeight = 180;
    // A 240 x 180 cap refuses the 320 x 240 picture, and so does a pixel cap of 76799, one below
    // its 76800 pixels; the default limits accept it.
    EXPECT_TRUE(DecodeCamJpeg(jpeg, nullptr, camOnly).isNull());
    CamJpegLimits fewPixels;
    fewPixels.maxPixels = 320 * 240 - 1;
    EXPECT_TRUE(DecodeCamJpeg(jpeg, nullptr, fewPixels).isNull());
}

TEST(CamJpeg, DamagedDataGivesNoPicture)
{
    const QByteArray jpeg = Encode(SyntheticGrabber::RenderFrame(3, QSize(160, 120)));
    QString error;
    // Both empty input and bytes that are not a JPEG give a null image and an error.
    EXPECT_TRUE(DecodeCamJpeg(QByteArray(), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_TRUE(DecodeCamJpeg(QByteArray("not a picture at all"), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    // A cut picture still decodes (the rest grey), as the library fills what is missing.
    const QImage cut = DecodeCamJpeg(jpeg.left(jpeg.size() / 2));
    EXPECT_EQ(cut.size(), QSize(160, 120));
}

} // namespace
