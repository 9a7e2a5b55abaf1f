#pragma once

#include "platform/media/VideoGrabber.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QTimer>

#include <deque>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QMediaDevices;
class QVideoFrame;
class QVideoSink;

// True when Qt Multimedia has a backend that loads. Qt ends the process when its chosen
// backend fails to load, so nothing of Qt Multimedia is touched before this says yes; when
// no backend is named in QT_MEDIA_BACKEND, the one found to load is named there for Qt.
// Checked once per run.
bool QtMultimediaBackendPresent();

// The system's cameras through Qt Multimedia (QMediaDevices, QCamera, QMediaCaptureSession,
// QVideoSink). A capture request takes the next frame the sink shows; a device that sends no
// frame within CaptureTimeoutMs answers the request with no success. The formats are the
// camera's own; the adjustments those Qt Multimedia reaches on it (exposure, white balance,
// colour temperature, zoom), while it runs.
class QtVideoGrabber : public VideoGrabber
{
    Q_OBJECT
public:
    static constexpr int CaptureTimeoutMs = 5000;

    explicit QtVideoGrabber(QObject* parent = nullptr);
    ~QtVideoGrabber() override;

    bool BackendPresent() const override;
    int VideoDeviceCount() const override;
    QStringList VideoDevices() const override;
    bool StartPreview() override;
    void StopPreview() override;
    bool IsPreviewing() const override;
    double CurrentFrameRate() const override;
    QSize VideoSize() const override;
    QList<VideoFormat> VideoFormats() const override;
    VideoFormat CurrentVideoFormat() const override;
    QList<VideoSetting> VideoSettings() const override;

protected:
    void RequestFrame() override;
    void DeviceChanged() override;
    bool ApplyVideoFormat(const VideoFormat& format) override;
    bool ApplyVideoSetting(const QString& key, int value) override;

private:
    void WatchDevices();
    void DevicesChanged();
    void FrameArrived(const QVideoFrame& frame);
    void CameraActiveChanged(bool active);
    void Teardown();

    std::unique_ptr<QMediaDevices> m_watch;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_session;
    QByteArray m_cameraId;
    QSize m_size;
    bool m_startReported = false;
    QTimer m_captureTimeout;
    QElapsedTimer m_clock;
    std::deque<qint64> m_frameTimes; // ms of the last frames, for the frame rate
};
