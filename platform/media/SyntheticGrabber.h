#pragma once

#include "platform/media/VideoGrabber.h"

#include <QTimer>

// A capture device of our own: a moving test picture (colour bars with a white square that
// moves four pixels per frame), the same for the same frame number on every machine. It
// stands in for a camera in tests and where no camera exists. In Automatic pace a request is
// answered one frame period later; in OnDemand pace it waits for DeliverFrame. Its formats are
// a few sizes and rates of RGB32 pictures; its adjustments are brightness and contrast.
class SyntheticGrabber : public VideoGrabber
{
    Q_OBJECT
public:
    enum class Pace
    {
        Automatic,
        OnDemand
    };

    static constexpr int DefaultWidth = 320;
    static constexpr int DefaultHeight = 240;
    static constexpr double DefaultFrameRate = 15.0;

    explicit SyntheticGrabber(QObject* parent = nullptr);
    ~SyntheticGrabber() override;

    bool BackendPresent() const override { return m_backend; }
    int VideoDeviceCount() const override { return m_devices; }
    QStringList VideoDevices() const override;
    bool StartPreview() override;
    void StopPreview() override;
    bool IsPreviewing() const override { return m_previewing; }
    double CurrentFrameRate() const override { return m_previewing ? m_frameRate : 0.0; }
    QSize VideoSize() const override { return m_previewing ? m_size : QSize(); }
    QList<VideoFormat> VideoFormats() const override;
    VideoFormat CurrentVideoFormat() const override;
    QList<VideoSetting> VideoSettings() const override;

    // What the device offers; each takes effect at once.
    void SetDeviceCount(int count);
    void SetBackendPresent(bool present) { m_backend = present; }
    void SetFrameSize(const QSize& size); // resizeVideo while previewing
    void SetFrameRate(double framesPerSecond);
    void SetPace(Pace pace) { m_pace = pace; }
    // StartPreview fails with errorLog(ErrDeviceFailed, …) while set.
    void SetFailStart(bool fail) { m_failStart = fail; }

    // Answers the outstanding request with the next frame (or a failure); false when none.
    bool DeliverFrame(bool success = true);
    // The next answer, in either pace, reports no success.
    void FailNextCapture() { m_failNext = true; }
    // The device goes away: the preview stops and deviceLost follows.
    void LoseDevice();
    // The device reports an error; the preview keeps running.
    void RaiseError(int code, const QString& message);

    // Frames delivered since the device was made.
    quint64 FrameNumber() const { return m_frame; }
    // The test picture for a frame number, in QImage::Format_RGB32.
    static QImage RenderFrame(quint64 frame, const QSize& size);
    // The picture with the adjustments: each colour moved by `brightness` (-100..100) and
    // spread around the middle by `contrast` percent (0..200).
    static QImage Adjusted(QImage picture, int brightness, int contrast);

protected:
    void RequestFrame() override;
    void DeviceChanged() override;
    bool ApplyVideoFormat(const VideoFormat& format) override;
    bool ApplyVideoSetting(const QString& key, int value) override;

private:
    int m_devices = 1;
    bool m_backend = true;
    bool m_previewing = false;
    bool m_failStart = false;
    bool m_failNext = false;
    QSize m_size{DefaultWidth, DefaultHeight};
    double m_frameRate = DefaultFrameRate;
    Pace m_pace = Pace::Automatic;
    int m_brightness = 0;
    int m_contrast = 100;
    quint64 m_frame = 0;
    QTimer m_frameTimer;
};
