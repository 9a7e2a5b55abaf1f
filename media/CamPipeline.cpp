/*
 * Implements the size, quality and speed tables and the frame pipeline shared by the cam windows.
 * Each settings change goes through Place, which recomputes the overlay font and text position.
 * ProcessFrame then reuses the kept picture, paints the frame and overlay onto it, and compresses
 * it with the pipeline's own encoder, whose JPEG stays until the next compression.
 */
#include "media/CamPipeline.h"

#include "conversation/ColorText.h"
#include "core/ErrorLog.h"

#include <QColor>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Each track position names the TrackQualities entry that gives the private quality: position 4
// gives 50 and position 1 gives 30.
constexpr CamSizeEntry SmallEntry{CamSmallPicture, QPoint(42, 32), 50, 4, 40};
constexpr CamSizeEntry LargeEntry{CamLargePicture, QPoint(2, 2), 30, 1, 25};

constexpr std::array<int, 9> TrackQualities = {20, 30, 40, 45, 50, 55, 60, 65, 75};
constexpr int TrackQualityOther = 50;
// SpeedBarStartPosition 2 picks 1000 ms, equal to PrivateCamStartIntervalMs.
constexpr std::array<int, 9> SpeedIntervals = {333, 500, 1000, 2000, 3000, 4000, 5000, 6000, 7500};
constexpr int SpeedIntervalOther = 3000;

// Dots per metre of a CamPicturePixelsPerInch picture.
const int PictureDotsPerMeter = int(std::lround(CamPicturePixelsPerInch / 0.0254));

} // namespace

// Only an exact width of 240 is large; 320 or 0 gives the small row.
const CamSizeEntry& CamSizeFor(int width)
{
    return width == CamLargePicture.width() ? LargeEntry : SmallEntry;
}

int CamQualityFor(int width, CamWindowKind window)
{
    const CamSizeEntry& entry = CamSizeFor(width);
    return window == CamWindowKind::Private ? entry.privateQuality : entry.publicQuality;
}

// Out-of-range positions such as -1 or 9 give 50.
int TrackQualityToJpeg(int position)
{
    if (position < 0 || position >= int(TrackQualities.size()))
        return TrackQualityOther;
    return TrackQualities[size_t(position)];
}

int SpeedBarToInterval(int position)
{
    if (position < 0 || position >= int(SpeedIntervals.size()))
        return SpeedIntervalOther;
    return SpeedIntervals[size_t(position)];
}

// Integer division truncates: 8 points at 96 ppi give 768 / 72 = 10, so on a 120-pixel picture the
// top is 120 − 10 − 5 = 105.
QPoint PlaceOverlayText(bool atBottom, int pictureHeight, int pointSize, int pixelsPerInch)
{
    if (!atBottom)
        return QPoint(OverlayMargin, OverlayMargin);
    return QPoint(OverlayMargin, pictureHeight - pointSize * pixelsPerInch / 72 - OverlayMargin);
}

QString CamTimeText(const QTime& time)
{
    // The long form may name the time zone; a picture's stamp has no room for it.
    return LongTimeText(time, QLocale::system());
}

// The clock reads the real time until SetClock replaces it. Place sets the font and position for
// the default overlay.
CamFramePipeline::CamFramePipeline() : m_clock([] { return QTime::currentTime(); })
{
    Place();
}

void CamFramePipeline::SetPictureSize(const QSize& size)
{
    // For example, 0 × 2000 becomes 1 × 1024.
    m_size = QSize(std::clamp(size.width(), 1, MaxCamPictureSide),
                   std::clamp(size.height(), 1, MaxCamPictureSide));
    m_picture = QImage();
    // Bottom placement depends on the height, so the position is recomputed.
    Place();
}

void CamFramePipeline::SetQuality(int quality)
{
    m_quality = std::clamp(quality, 1, 100);
}

void CamFramePipeline::SetOverlay(const CamOverlay& overlay)
{
    m_overlay = overlay;
    Place();
}

void CamFramePipeline::Place()
{
    // A point size drawn at the picture's own resolution, rounded as the pixel height of a
    // point font is; the place uses the whole pixels of the point size.
    m_font = QFont(m_overlay.fontFace);
    // A size of 0 or less is taken as 1 point.
    const int points = std::max(1, m_overlay.fontSize);
    // 8 points give lround(10.67) = 11 pixels, while the place subtracts the truncated 10.
    m_font.setPixelSize(std::max(1, int(std::lround(points * CamPicturePixelsPerInch / 72.0))));
    m_textPos = PlaceOverlayText(m_overlay.atBottom, m_size.height(), points);
}

QString CamFramePipeline::OverlayText(const QTime& now) const
{
    if (!m_overlay.timeStamp)
        return m_overlay.text;
    return m_overlay.text + u' ' + CamTimeText(now);
}

CamFramePipeline::Result CamFramePipeline::ProcessFrame(const QImage& frame, bool success,
                                                        bool paused)
{
    // A failed capture is dropped even when paused, so it never yields the pause result.
    if (!success || frame.isNull())
        return Result::Dropped;
    if (paused)
        return Result::Paused;
    // The picture is kept between frames and replaced only when its size differs, which includes
    // the null picture left by SetPictureSize.
    if (m_picture.size() != m_size) {
        m_picture = QImage(m_size, QImage::Format_RGB32);
        // 3780 dots per metre, which is 96 per inch, stored with the picture.
        m_picture.setDotsPerMeterX(PictureDotsPerMeter);
        m_picture.setDotsPerMeterY(PictureDotsPerMeter);
    }
    {
        // Scoped so that painting has ended before the picture is compressed.
        QPainter painter(&m_picture);
        if (frame.size() == m_size) {
            // Source mode copies the frame's pixels as they are instead of blending them over the
            // previous picture; blending is restored for the text.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, frame);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            // A frame of another size is stretched over the whole picture, and its aspect ratio is
            // not kept.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect(QPoint(0, 0), m_size), frame);
        }
        if (m_overlay.enabled) {
            painter.setFont(m_font);
            const TColor color = ColorFromText(m_overlay.fontColor, clWhite);
            // A QColor built from a QRgb ignores its alpha, so the pen is always opaque.
            painter.setPen(QColor(QRgb(ColorToRgb(color, 0xFFFFFF))));
            painter.setBackgroundMode(Qt::TransparentMode);
            // Qt draws from the baseline; the place is the top of the character cell.
            painter.drawText(m_textPos.x(), m_textPos.y() + painter.fontMetrics().ascent(),
                             OverlayText(m_clock()));
        }
    }
    // A failed compression empties Jpeg(), so the caller has no stale picture to send.
    if (!m_jpeg.Compress(m_picture, m_quality))
        return Result::CompressFailed;
    return Result::Compressed;
}
