#pragma once

#include "media/CamJpeg.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTime>

#include <functional>

// What the two cam windows do alike with a captured frame: draw it stretched onto the
// picture of the chosen size, draw the overlay text, compress the picture to JPEG once for
// every receiver. Tables of sizes, qualities and capture intervals beside it.

enum class CamWindowKind
{
    Private,
    Public
};

inline constexpr QSize CamSmallPicture{160, 120};
inline constexpr QSize CamLargePicture{240, 180};
// A stored size beyond this on either side is cut to it: the picture is drawn and sent.
inline constexpr int MaxCamPictureSide = 1024;

// One row of the picture size table.
struct CamSizeEntry
{
    QSize picture;
    QPoint place;             // the picture's place on the preview page
    int privateQuality;       // JPEG quality in the private window
    int privateTrackPosition; // the private window's quality bar
    int publicQuality;        // JPEG quality in the public window
};

// The row for a stored picture width: large exactly when the width is 240, small for any
// other width.
const CamSizeEntry& CamSizeFor(int width);
int CamQualityFor(int width, CamWindowKind window);

// The private window's "Broadcast Quality" bar: position 0..8 to JPEG quality, 50 otherwise.
int TrackQualityToJpeg(int position);
// The private window's "Broadcast Speed" bar: position 0..8 to the capture interval in ms,
// 3000 otherwise.
int SpeedBarToInterval(int position);

inline constexpr int SpeedBarStartPosition = 2;
inline constexpr int PrivateCamStartIntervalMs = 1000;
inline constexpr int PublicCamTickMs = 2000;

// The resolution of every cam picture, whatever the screen's: the overlay's size and place
// are the same for every member and every platform.
inline constexpr int CamPicturePixelsPerInch = 96;
inline constexpr int OverlayMargin = 5;

// Where the overlay text's top-left corner goes: left 5; top 5, or at the bottom the picture
// height − (points × pixels per inch ÷ 72, whole pixels) − 5.
QPoint PlaceOverlayText(bool atBottom, int pictureHeight, int pointSize,
                        int pixelsPerInch = CamPicturePixelsPerInch);

// The overlay settings of a cam window (section WebCam).
struct CamOverlay
{
    bool enabled = false; // EnableText
    QString text = QStringLiteral("Enter Video Text");
    bool timeStamp = false; // TimeStamp
    bool atBottom = false;  // "Text at Bottom"
    QString fontFace = QStringLiteral("Tahoma");
    QString fontColor = QStringLiteral("clWhite"); // colour text
    int fontSize = 8;                              // points
};

// The time of day as the overlay and the log show it: the locale's long time form, without
// a time zone.
QString CamTimeText(const QTime& time);

// The frame pipeline of one cam window.
//   CamFramePipeline pipeline;
//   pipeline.SetPictureSize(CamSizeFor(width).picture);
//   pipeline.SetQuality(CamQualityFor(width, CamWindowKind::Public));
//   // frame completed:
//   if (pipeline.ProcessFrame(picture, success, paused) != CamFramePipeline::Result::Dropped)
//       sender.SendFrame(pipeline.Jpeg(), paused); // the picture, or the pause codes
class CamFramePipeline
{
public:
    enum class Result
    {
        Dropped,       // the capture failed: nothing drawn, nothing to send
        Paused,        // nothing drawn; the JPEG is the last one before the pause (maybe none)
        Compressed,    // drawn and compressed: Jpeg() is the new picture
        CompressFailed // drawn, but no JPEG (ErrorString says why): Jpeg() is empty
    };

    CamFramePipeline();

    // The picture's size (each side cut to 1..MaxCamPictureSide); a change clears the
    // picture, so the next frame is drawn on a new picture of the new size.
    void SetPictureSize(const QSize& size);
    QSize PictureSize() const { return m_size; }
    // JPEG quality 1..100 for the next compressions.
    void SetQuality(int quality);
    int Quality() const { return m_quality; }

    // The overlay; PlaceOverlayText follows the new font, side and text at once.
    void SetOverlay(const CamOverlay& overlay);
    const CamOverlay& Overlay() const { return m_overlay; }
    // The text's place for the current font, side and picture height.
    QPoint TextPosition() const { return m_textPos; }
    // The font the overlay is drawn with (its pixel size fixed by CamPicturePixelsPerInch).
    QFont OverlayFont() const { return m_font; }
    // What the overlay reads at `now`: the text, and " " + the time when the time stamp is on.
    QString OverlayText(const QTime& now) const;

    // Tests set the clock the time stamp reads.
    void SetClock(std::function<QTime()> clock) { m_clock = std::move(clock); }

    Result ProcessFrame(const QImage& frame, bool success, bool paused);

    // The picture as the preview shows it and as it was compressed; null before the first
    // frame and after a size change.
    const QImage& Picture() const { return m_picture; }
    const QByteArray& Jpeg() const { return m_jpeg.Jpeg(); }
    bool HasJpeg() const { return m_jpeg.HasPicture(); }
    QString ErrorString() const { return m_jpeg.ErrorString(); }

private:
    void Place();

    QSize m_size = CamSmallPicture;
    int m_quality = 50;
    CamOverlay m_overlay;
    QFont m_font;
    QPoint m_textPos{OverlayMargin, OverlayMargin};
    QImage m_picture;
    CamJpegEncoder m_jpeg;
    std::function<QTime()> m_clock;
};
