/*
 * Checks the cam frame pipeline and its tables: the size, quality and speed tables, where the
 * overlay text is placed and how it is drawn, and the size and quality of the compressed picture.
 * Quality is read back from the JPEG's luminance quantisation table through libjpeg and compared
 * with libjpeg's own scaling. A fixture drives the pipeline from the synthetic grabber on demand.
 * Each Capture asks for one frame, delivers it and waits until the frameCaptureCompleted handler
 * has recorded the pipeline's result. Tests can then check which frames were dropped, paused or
 * handed to the sender, and which buffers were kept.
 */
#include "media/CamPipeline.h"
#include "media/CamJpeg.h"
#include "platform/media/SyntheticGrabber.h"

#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csetjmp>
#include <jpeglib.h>

namespace {

// Ceiling in milliseconds for each wait on the event loop; a wait that runs out fails its
// assertion instead of hanging the run.
constexpr int WaitMs = 5000;

// The first entry of a JPEG's luminance quantisation table: what the quality made of the
// standard table's 16.
int LuminanceDc(const QByteArray& jpeg)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    // The standard error manager ends the process on a fatal decode error, so only JPEGs the
    // pipeline itself produced are passed in here.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    // Only the header is read: the quantisation tables are in it, so no scanline is decoded; TRUE
    // makes a tables-only stream an error.
    jpeg_read_header(&cinfo, TRUE);
    // Table 0 is the luminance table; -1 marks a JPEG without one and can never match ExpectedDc,
    // whose results are clamped to 1..255.
    const int dc = cinfo.quant_tbl_ptrs[0] ? cinfo.quant_tbl_ptrs[0]->quantval[0] : -1;
    jpeg_destroy_decompress(&cinfo);
    return dc;
}

// Repeats libjpeg's scaling of the standard table's DC entry 16, rounded and kept in the baseline
// range 1..255. jpeg_quality_scaling gives 5000/q below 50 and 200-2q from 50 up. Quality 40 gives
// 125, so (16*125+50)/100 = 20; quality 25 gives 200, so 32; quality 50 gives 100, leaving 16.
int ExpectedDc(int quality)
{
    return std::clamp((16 * jpeg_quality_scaling(quality) + 50) / 100, 1, 255);
}

// A frame of one colour, so any pixel that differs after processing was drawn by the overlay.
QImage Solid(const QSize& size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Rows of the picture holding a pixel that is more red than the frame around it.
std::pair<int, int> InkRows(const QImage& picture)
{
    // Both stay -1 when no pixel passes, which callers read as no text drawn.
    int top = -1, bottom = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qRed(picture.pixel(x, y)) > 96) {
                if (top < 0)
                    top = y;
                // top keeps the first inked row and bottom is overwritten down to the last one.
                bottom = y;
            }
    return {top, bottom};
}

// One expected row of the size table: the width stored in the settings, the picture size and its
// place in the window, the private quality with the quality bar position that yields it, and the
// public quality.
struct SizeRow
{
    int storedWidth;
    QSize picture;
    QPoint place;
    int privateQuality;
    int trackPosition;
    int publicQuality;
};

TEST(CamTables, PictureSizes)
{
    // Only 240 selects the large entry; 320 and 0 fall back to the small one, like any other
    // width.
    const SizeRow rows[] = {
        {160, {160, 120}, {42, 32}, 50, 4, 40},
        {240, {240, 180}, {2, 2}, 30, 1, 25},
        {320, {160, 120}, {42, 32}, 50, 4, 40}, // any width but 240 is small
        {0, {160, 120}, {42, 32}, 50, 4, 40},
    };
    for (const SizeRow& row : rows) {
        const CamSizeEntry& e = CamSizeFor(row.storedWidth);
        EXPECT_EQ(e.picture, row.picture) << row.storedWidth;
        EXPECT_EQ(e.place, row.place) << row.storedWidth;
        EXPECT_EQ(e.privateTrackPosition, row.trackPosition) << row.storedWidth;
        // Quality depends on the window kind as well as the size: private 50 or 30, public 40 or
        // 25.
        EXPECT_EQ(CamQualityFor(row.storedWidth, CamWindowKind::Private), row.privateQuality);
        EXPECT_EQ(CamQualityFor(row.storedWidth, CamWindowKind::Public), row.publicQuality);
        // The quality bar's position for the size gives the size's quality.
        EXPECT_EQ(TrackQualityToJpeg(e.privateTrackPosition), row.privateQuality);
    }
}

TEST(CamTables, QualityAndSpeedBars)
{
    // Both arrays are indexed by position + 1. Positions 0 to 8 are the bar itself, and -1 and 9,
    // just outside it, give 50 and 3000, the same as position 4.
    const int qualities[] = {50, 20, 30, 40, 45, 50, 55, 60, 65, 75, 50};
    const int intervals[] = {3000, 333, 500, 1000, 2000, 3000, 4000, 5000, 6000, 7500, 3000};
    // Runs from -1 to 9 so that the positions just outside 0..8 are covered too.
    for (int position = -1; position <= 9; ++position) {
        EXPECT_EQ(TrackQualityToJpeg(position), qualities[position + 1]) << position;
        EXPECT_EQ(SpeedBarToInterval(position), intervals[position + 1]) << position;
    }
    EXPECT_EQ(SpeedBarToInterval(SpeedBarStartPosition), PrivateCamStartIntervalMs);
}

TEST(CamOverlayPlace, TopOrAboveTheBottomByTheFontHeight)
{
    // The x is always 5. At the bottom y is height - text height - 5, the text height being the
    // point size at 96 dpi. So 8 pt is 10 px (8*96/72 truncated), giving 120-10-5 = 105. 12 pt is
    // 16 px, giving 120-16-5 = 99. At the top y is 5 whatever the height.
    EXPECT_EQ(PlaceOverlayText(true, 120, 8), QPoint(5, 105));
    EXPECT_EQ(PlaceOverlayText(true, 180, 8), QPoint(5, 165));
    EXPECT_EQ(PlaceOverlayText(false, 180, 8), QPoint(5, 5));
    EXPECT_EQ(PlaceOverlayText(true, 120, 12), QPoint(5, 99));
    EXPECT_EQ(PlaceOverlayText(true, 120, 8, 120), QPoint(5, 102)); // 8 × 120 ÷ 72 = 13
}

TEST(CamOverlayPlace, FollowsFontSideAndPictureSize)
{
    CamFramePipeline pipeline;
    // A fresh pipeline holds its text at the top of the small picture.
    EXPECT_EQ(pipeline.TextPosition(), QPoint(5, 5));
    CamOverlay overlay;
    overlay.atBottom = true;
    pipeline.SetOverlay(overlay);
    EXPECT_EQ(pipeline.TextPosition(), QPoint(5, 105));
    // Changing the size re-places the text: 180 - 10 - 5 = 165.
    pipeline.SetPictureSize(CamLargePicture);
    EXPECT_EQ(pipeline.TextPosition(), QPoint(5, 165));
    overlay.fontSize = 12;
    pipeline.SetOverlay(overlay);
    // A 12-point font is 16 px high: 180 - 16 - 5 = 159.
    EXPECT_EQ(pipeline.TextPosition(), QPoint(5, 159));
}

// Parameters are the picture size and whether the text sits at the bottom.
class OverlayDrawing : public ::testing::TestWithParam<std::tuple<QSize, bool>>
{
};

// The text's top edge is where it was placed (Qt draws from the baseline), it stays inside
// the picture, it takes the colour of its colour text and leaves the frame around its
// letters alone.
TEST_P(OverlayDrawing, TextHangsFromItsPlace)
{
    const auto [size, bottom] = GetParam();
    CamFramePipeline pipeline;
    pipeline.SetPictureSize(size);
    CamOverlay overlay;
    overlay.enabled = true;
    overlay.atBottom = bottom;
    overlay.text = QStringLiteral("HEH");
    overlay.fontColor = QStringLiteral("$000000FF"); // red, as $00BBGGRR
    pipeline.SetOverlay(overlay);
    const QRgb frameColour = qRgb(0, 0, 160);
    // The 320x240 frame is larger than either picture size; the result is drawn on the chosen
    // size, and the frame's one colour survives the reduction.
    ASSERT_EQ(pipeline.ProcessFrame(Solid(QSize(320, 240), frameColour), true, false),
              CamFramePipeline::Result::Compressed);

    const QPoint place = pipeline.TextPosition();
    // 15 at the bottom is the default 8-point font's 10 px plus the 5 px margin.
    EXPECT_EQ(place.y(), bottom ? size.height() - 15 : 5);
    const QFontMetrics metrics(pipeline.OverlayFont());
    const auto [top, last] = InkRows(pipeline.Picture());
    ASSERT_GE(top, 0) << "no text drawn";
    EXPECT_GE(top, place.y());
    // "HEH" is all capitals, so the first inked row lies below the place by at most the gap
    // between the ascent and the cap height, plus one row for antialiasing.
    EXPECT_LE(top, place.y() + metrics.ascent() - metrics.capHeight() + 1);
    EXPECT_LE(last, place.y() + metrics.height());
    EXPECT_LT(last, size.height());
    // No background behind the letters: the cell's corner shows the frame.
    EXPECT_EQ(pipeline.Picture().pixel(place), frameColour);
    // The middle ink row crosses the letters, so its strongest red shows whether the colour text
    // was read as red.
    int red = 0;
    for (int x = 0; x < size.width(); ++x)
        red = std::max(red, qRed(pipeline.Picture().pixel(x, (top + last) / 2)));
    EXPECT_GT(red, 200);
}

// Two sizes times top or bottom: four cases.
INSTANTIATE_TEST_SUITE_P(Sizes, OverlayDrawing,
                         ::testing::Combine(::testing::Values(CamSmallPicture, CamLargePicture),
                                            ::testing::Bool()));

TEST(CamOverlayText, TimeStampFollowsTheText)
{
    CamFramePipeline pipeline;
    CamOverlay overlay;
    overlay.text = QStringLiteral("Hello");
    pipeline.SetOverlay(overlay);
    // Distinct minute and second digits show that both are formatted with a leading zero, without
    // fixing the rest of the format.
    const QTime at(13, 4, 5);
    EXPECT_EQ(pipeline.OverlayText(at), QStringLiteral("Hello"));
    overlay.timeStamp = true;
    pipeline.SetOverlay(overlay);
    // With the stamp on, the time follows the text after one space.
    EXPECT_EQ(pipeline.OverlayText(at), QStringLiteral("Hello ") + CamTimeText(at));
    EXPECT_TRUE(CamTimeText(at).contains(QLatin1String("04")));
    EXPECT_TRUE(CamTimeText(at).contains(QLatin1String("05")));
}

TEST(CamOverlayText, TimeStampIsDrawn)
{
    CamOverlay overlay;
    overlay.enabled = true;
    overlay.text = QStringLiteral("x");
    overlay.fontColor = QStringLiteral("$000000FF");
    CamFramePipeline plain;
    plain.SetOverlay(overlay);
    overlay.timeStamp = true;
    CamFramePipeline stamped;
    stamped.SetOverlay(overlay);
    // A fixed clock keeps the stamped text the same whatever the hour the test runs at.
    stamped.SetClock([] { return QTime(12, 0, 0); });
    // The plain and stamped pipelines get the same black frame and the same "x", so any difference
    // between their pictures comes from the stamp.
    const QImage frame = Solid(CamSmallPicture, qRgb(0, 0, 0));
    plain.ProcessFrame(frame, true, false);
    stamped.ProcessFrame(frame, true, false);
    EXPECT_NE(plain.Picture(), stamped.Picture());
}

// Parameters are the stored width and the window kind.
class Quality : public ::testing::TestWithParam<std::tuple<int, CamWindowKind>>
{
};

// The picture sent has the chosen size and was compressed at the size's quality.
TEST_P(Quality, BySize)
{
    const auto [width, window] = GetParam();
    const CamSizeEntry& entry = CamSizeFor(width);
    CamFramePipeline pipeline;
    pipeline.SetPictureSize(entry.picture);
    pipeline.SetQuality(CamQualityFor(width, window));
    ASSERT_EQ(pipeline.ProcessFrame(SyntheticGrabber::RenderFrame(1, QSize(320, 240)), true, false),
              CamFramePipeline::Result::Compressed);
    // The decoded size shows the picture was drawn at the chosen size, and the DC entry shows its
    // quality. For example, 240 in a public window means quality 25 and a DC of 32.
    EXPECT_EQ(DecodeCamJpeg(pipeline.Jpeg()).size(), entry.picture);
    EXPECT_EQ(LuminanceDc(pipeline.Jpeg()), ExpectedDc(CamQualityFor(width, window)));
}

// Two widths times two window kinds: four cases.
INSTANTIATE_TEST_SUITE_P(Table, Quality,
                         ::testing::Combine(::testing::Values(160, 240),
                                            ::testing::Values(CamWindowKind::Private,
                                                              CamWindowKind::Public)));

// The synthetic device feeding the pipeline, with a sender that counts what it is handed.
class PipelineOnDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // On demand, the device makes a frame only when asked, so each Capture stands for exactly
        // one frame.
        grabber.SetPace(SyntheticGrabber::Pace::OnDemand);
        // The handler plays the sender. Every result other than Dropped counts as a hand-over, and
        // sent keeps a copy of the JPEG, or nothing while paused or before the first JPEG.
        QObject::connect(&grabber, &VideoGrabber::frameCaptureCompleted, &grabber,
                         [this](const QImage& picture, bool success) {
                             const auto result = pipeline.ProcessFrame(picture, success, paused);
                             results << result;
                             if (result != CamFramePipeline::Result::Dropped) {
                                 ++handedOver;
                                 // A paused hand-over carries no picture; sent shares the JPEG's
                                 // bytes until it is cleared.
                                 sent = pipeline.HasJpeg() && !paused ? pipeline.Jpeg() : "";
                             }
                         });
        // The spy exists before StartPreview so that a previewStarted emitted during the call is
        // not missed.
        QSignalSpy started(&grabber, &VideoGrabber::previewStarted);
        ASSERT_TRUE(grabber.StartPreview());
        ASSERT_TRUE(started.wait(WaitMs));
    }

    void Capture(bool fail = false)
    {
        // The wait below ends once the handler has added one result past this count, so each call
        // accounts for one frame.
        const qsizetype before = results.size();
        // FailNextCapture makes the next frame arrive with success false.
        if (fail)
            grabber.FailNextCapture();
        ASSERT_TRUE(grabber.CaptureFrame());
        // CaptureFrame asks for the frame and DeliverFrame hands it over, in that order.
        ASSERT_TRUE(grabber.DeliverFrame());
        ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() > before; }, WaitMs));
    }

    SyntheticGrabber grabber;
    CamFramePipeline pipeline;
    // Passed as ProcessFrame's third argument; tests flip it between captures.
    bool paused = false;
    QList<CamFramePipeline::Result> results;
    int handedOver = 0;
    QByteArray sent;
};

TEST_F(PipelineOnDevice, FailedCaptureSendsNothing)
{
    Capture();
    ASSERT_EQ(handedOver, 1);
    const QByteArray first = sent;
    const QImage shown = pipeline.Picture();
    Capture(true);
    // A failed capture is Dropped, leaving the JPEG and the picture exactly as the last good frame
    // made them.
    EXPECT_EQ(results.last(), CamFramePipeline::Result::Dropped);
    EXPECT_EQ(handedOver, 1);
    EXPECT_EQ(pipeline.Jpeg(), first);
    EXPECT_EQ(pipeline.Picture(), shown);
    Capture();
    EXPECT_EQ(handedOver, 2);
    EXPECT_NE(pipeline.Jpeg(), first); // the square moved
}

TEST_F(PipelineOnDevice, PauseBeforeTheFirstFrameHasNoPictureToSend)
{
    paused = true;
    Capture();
    EXPECT_EQ(results.last(), CamFramePipeline::Result::Paused);
    // Paused frames still count as hand-overs even though they carry no picture.
    EXPECT_EQ(handedOver, 1); // the sender still runs: it sends the pause codes
    EXPECT_FALSE(pipeline.HasJpeg());
    EXPECT_TRUE(pipeline.Picture().isNull());
}

TEST_F(PipelineOnDevice, PauseKeepsTheLastPicture)
{
    Capture();
    const QByteArray before = pipeline.Jpeg();
    const QImage shown = pipeline.Picture();
    paused = true;
    Capture();
    Capture();
    // One good frame plus two paused ones: three hand-overs, with the JPEG and picture of the
    // first.
    EXPECT_EQ(handedOver, 3);
    EXPECT_EQ(pipeline.Jpeg(), before);
    EXPECT_EQ(pipeline.Picture(), shown);
}

TEST_F(PipelineOnDevice, SizeChangeClearsThePicture)
{
    Capture();
    EXPECT_EQ(DecodeCamJpeg(pipeline.Jpeg()).size(), CamSmallPicture);
    pipeline.SetPictureSize(CamLargePicture);
    // The kept picture is cleared at once, before any new frame, so a picture of the old size is
    // never shown.
    EXPECT_TRUE(pipeline.Picture().isNull());
    Capture();
    EXPECT_EQ(pipeline.Picture().size(), CamLargePicture);
    EXPECT_EQ(DecodeCamJpeg(pipeline.Jpeg()).size(), CamLargePicture);
}

TEST_F(PipelineOnDevice, StoredSizeIsBounded)
{
    pipeline.SetPictureSize(QSize(100000, -3));
    // Each side is kept within 1..MaxCamPictureSide: 100000 falls to the maximum and -3 rises to
    // 1.
    EXPECT_EQ(pipeline.PictureSize(), QSize(MaxCamPictureSide, 1));
    pipeline.SetPictureSize(QSize(200, 150)); // not a table size: drawn as stored
    Capture();
    EXPECT_EQ(DecodeCamJpeg(pipeline.Jpeg()).size(), QSize(200, 150));
}

TEST_F(PipelineOnDevice, BuffersAreKeptBetweenFramesOfOneSize)
{
    Capture();
    // The pointers come from copies that share the pipeline's buffers, so they point into the
    // pipeline's own storage.
    const void* jpeg = pipeline.Jpeg().constData();
    const uchar* picture = pipeline.Picture().constBits();
    // A QByteArray still shared with sent would be detached on the pipeline's next write and move
    // to new storage, so the copy is dropped before each comparison.
    sent.clear(); // no copy of the picture may outlive its frame
    for (int i = 0; i < 5; ++i) {
        Capture();
        sent.clear();
        // The same addresses frame after frame show that the buffers are reused in place for one
        // size.
        EXPECT_EQ(pipeline.Jpeg().constData(), jpeg);
        EXPECT_EQ(pipeline.Picture().constBits(), picture);
    }
}

} // namespace
