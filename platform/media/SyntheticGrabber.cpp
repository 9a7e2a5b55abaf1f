/*
 * Implements a synthetic capture device whose state lives in plain fields and whose frames are
 * drawn on demand. StartPreview checks the device count, the backend flag and the fail switch,
 * takes the wanted format from the base class, and posts resizeVideo and then previewStarted.
 * RequestFrame either arms the single-shot timer for one frame period (Automatic) or leaves the
 * request for an outside DeliverFrame call (OnDemand). DeliverFrame numbers the frame, draws the
 * bars and the square, applies brightness and contrast, and hands the result to the base's
 * FrameReady. StopPreview stops the timer and cancels the pending capture, so a late answer finds
 * nothing to fill.
 */
#include "platform/media/SyntheticGrabber.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Colour bars, left to right.
constexpr std::array<QRgb, 8> Bars = {0xFFC0C0C0, 0xFFC0C000, 0xFF00C0C0, 0xFF00C000,
                                      0xFFC000C0, 0xFFC00000, 0xFF0000C0, 0xFF101010};

const QString PixelFormat = QStringLiteral("RGB32");
const QString BrightnessKey = QStringLiteral("Brightness");
const QString ContrastKey = QStringLiteral("Contrast");

} // namespace

SyntheticGrabber::SyntheticGrabber(QObject* parent) : VideoGrabber(parent)
{
    m_frameTimer.setSingleShot(true);
    // A timeout always offers success; DeliverFrame still drops it when no request awaits, and a
    // pending FailNextCapture still turns it into a failure.
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { DeliverFrame(true); });
}

SyntheticGrabber::~SyntheticGrabber() = default;

QStringList SyntheticGrabber::VideoDevices() const
{
    QStringList names;
    // Names count from 1, so a count of 2 gives "Synthetic Camera 1" and "Synthetic Camera 2".
    for (int i = 1; i <= m_devices; ++i)
        names << QStringLiteral("Synthetic Camera %1").arg(i);
    return names;
}

QList<VideoFormat> SyntheticGrabber::VideoFormats() const
{
    if (m_devices == 0)
        return {};
    // The default size is offered at two rates, which only frameRate tells apart; their Text
    // values are "320 x 240, RGB32, 15 fps" and "320 x 240, RGB32, 30 fps".
    return {{QSize(160, 120), PixelFormat, 30},
            {QSize(DefaultWidth, DefaultHeight), PixelFormat, DefaultFrameRate},
            {QSize(DefaultWidth, DefaultHeight), PixelFormat, 30},
            {QSize(640, 480), PixelFormat, DefaultFrameRate}};
}

VideoFormat SyntheticGrabber::CurrentVideoFormat() const
{
    return m_previewing ? VideoFormat{m_size, PixelFormat, m_frameRate} : VideoFormat{};
}

QList<VideoSetting> SyntheticGrabber::VideoSettings() const
{
    if (m_devices == 0)
        return {};
    // Each setting lists its key, its shown name, its range, its value now and its device default,
    // with no choices, so the base's HeldWithin clamps to the range.
    return {{BrightnessKey, QStringLiteral("Brightness"), -100, 100, m_brightness, 0, {}},
            {ContrastKey, QStringLiteral("Contrast"), 0, 200, m_contrast, 100, {}}};
}

bool SyntheticGrabber::ApplyVideoFormat(const VideoFormat& format)
{
    // An invalid rate or an empty size is ignored by the setters and the old one is kept, yet the
    // answer is still true.
    SetFrameRate(format.frameRate);
    SetFrameSize(format.size);
    return true;
}

bool SyntheticGrabber::ApplyVideoSetting(const QString& key, int value)
{
    if (key == BrightnessKey)
        m_brightness = std::clamp(value, -100, 100);
    else if (key == ContrastKey)
        m_contrast = std::clamp(value, 0, 200);
    else
        return false;
    return true;
}

void SyntheticGrabber::SetDeviceCount(int count)
{
    // A negative count becomes 0, which empties both lists and makes StartPreview post
    // noVideoDevices.
    m_devices = std::max(0, count);
}

void SyntheticGrabber::SetFrameSize(const QSize& size)
{
    if (size.isEmpty() || size == m_size)
        return;
    // The old size is kept so resizeVideo reports the change, e.g. 320x240 to 640x480.
    const QSize old = m_size;
    m_size = size;
    if (m_previewing)
        PostResize(old, size);
}

void SyntheticGrabber::SetFrameRate(double framesPerSecond)
{
    // Zero, negative, NaN and infinite rates are ignored, so the period RequestFrame derives from
    // the rate stays finite and positive.
    if (framesPerSecond > 0 && std::isfinite(framesPerSecond))
        m_frameRate = framesPerSecond;
}

bool SyntheticGrabber::StartPreview()
{
    // A second start while running succeeds and posts nothing.
    if (m_previewing)
        return true;
    if (m_devices == 0) {
        PostNoVideoDevices();
        return false;
    }
    if (!m_backend || m_failStart) {
        PostErrorLog(ErrDeviceFailed, QStringLiteral("The video device could not be opened"));
        return false;
    }
    // A format chosen or kept opens the device with it.
    if (const auto format = WantedFormat()) {
        // This replaces any size or rate set through SetFrameSize or SetFrameRate.
        m_size = format->size;
        m_frameRate = format->frameRate;
    }
    m_previewing = true;
    // The resize is reported from an empty size; both posts are queued, so resizeVideo reaches
    // listeners before previewStarted.
    PostResize(QSize(), m_size);
    PostPreviewStarted();
    return true;
}

void SyntheticGrabber::StopPreview()
{
    m_previewing = false;
    m_frameTimer.stop();
    // CancelCapture raises the request serial, so a completion already queued by FrameReady is
    // dropped.
    CancelCapture();
}

void SyntheticGrabber::RequestFrame()
{
    // At 15 fps the period is int(1000 / 15) = 66 ms; above 1000 fps it is held at 1 ms.
    if (m_pace == Pace::Automatic)
        m_frameTimer.start(std::max(1, int(1000.0 / m_frameRate)));
}

bool SyntheticGrabber::DeliverFrame(bool success)
{
    // Nothing changes, not even the frame number, when no request awaits or the preview is off.
    if (!AwaitingFrame() || !m_previewing)
        return false;
    m_frameTimer.stop();
    if (m_failNext) {
        m_failNext = false;
        success = false;
    }
    // The number also advances on a failure, so the square skips one step.
    ++m_frame;
    FrameReady(success ? Adjusted(RenderFrame(m_frame, m_size), m_brightness, m_contrast)
                       : QImage(),
               success);
    return true;
}

void SyntheticGrabber::LoseDevice()
{
    if (!m_previewing)
        return;
    StopPreview();
    PostDeviceLost();
}

void SyntheticGrabber::RaiseError(int code, const QString& message)
{
    PostErrorLog(code, message);
}

void SyntheticGrabber::DeviceChanged()
{
    // Another device: the running preview starts again on it.
    if (!m_previewing)
        return;
    StopPreview();
    StartPreview();
}

QImage SyntheticGrabber::RenderFrame(quint64 frame, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width();
    const int h = size.height();
    // At 320x240 and frame 70: square 60, travel 260, sx = 280 % 260 = 20, sy = 90.
    const int square = std::max(1, h / 4);
    const int travel = std::max(1, w - square);
    const int sx = int((frame * 4) % quint64(travel));
    const int sy = (h - square) / 2;
    // One row of bars, copied to every row; the square drawn over it.
    auto* first = reinterpret_cast<QRgb*>(image.scanLine(0));
    for (int x = 0; x < w; ++x)
        first[x] = Bars[size_t(x * int(Bars.size()) / w)];
    for (int y = 1; y < h; ++y)
        std::copy(first, first + w, reinterpret_cast<QRgb*>(image.scanLine(y)));
    for (int y = sy; y < std::min(h, sy + square); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The fill stops at the right edge even when the image is narrower than the square.
        std::fill(row + sx, row + std::min(w, sx + square), QRgb(0xFFFFFFFF));
    }
    return image;
}

QImage SyntheticGrabber::Adjusted(QImage picture, int brightness, int contrast)
{
    // Neutral values skip the pixel pass; otherwise scanLine detaches the shared data, so the
    // caller's image stays as it was.
    if (brightness == 0 && contrast == 100)
        return picture;
    // One table for the three colours.
    std::array<uchar, 256> level;
    for (int v = 0; v < 256; ++v)
        level[size_t(v)] = uchar(std::clamp((v - 128) * contrast / 100 + 128 + brightness, 0, 255));
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = row[x];
            row[x] =
                qRgb(level[size_t(qRed(c))], level[size_t(qGreen(c))], level[size_t(qBlue(c))]);
        }
    }
    return picture;
}
