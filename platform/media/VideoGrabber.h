#pragma once

#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Registry;

// Where a finished capture goes: a picture handed to the completion event, or a JPEG file.
enum class CaptureDestination
{
    Picture,
    JpegFile
};

// A picture format the device offers: the frames' size, their pixel format as the device names
// it, and the most frames per second.
struct VideoFormat
{
    QSize size;
    QString pixelFormat;
    double frameRate = 0;

    // "640 x 480, YUYV, 30 fps": how the Format dialog lists it and how it is kept.
    QString Text() const;
    bool operator==(const VideoFormat& other) const = default;
};

// An adjustment the device exposes: a whole number within a range, or one of its choices
// (the value the choice's index).
struct VideoSetting
{
    QString key;  // how it is kept ("Brightness")
    QString name; // how the Options dialog shows it
    int minimum = 0;
    int maximum = 0;
    int value = 0;
    int standard = 0; // the device's own default
    QStringList choices;
};

// The video capture layer the cam windows and the cam wizard use: the devices, the preview,
// one asynchronous frame capture at a time and the device's events. Every event and every
// completion arrives as a queued call on the GUI thread, never from inside the call that
// caused it.
//
//   grabber->SetDeviceSettingsKey(ctx.registry, TReg::KeyPath("WebCam"));
//   grabber->SetStoreDeviceSettingsInRegistry(reg.HasWebCamKey());
//   connect(grabber, &VideoGrabber::frameCaptureCompleted, this, &Window::FrameDone);
//   if (grabber->VideoDeviceCount() > 0 && grabber->BackendPresent()) grabber->StartPreview();
//   grabber->CaptureFrame(); // at each tick; FrameDone(picture, success, …) follows
class VideoGrabber : public QObject
{
    Q_OBJECT
public:
    // The codes of errorLog.
    enum ErrorCode
    {
        ErrDeviceFailed = 1,  // the device could not be opened or stopped working
        ErrNoFrame = 2,       // the device delivers no pictures
        ErrSnapshotFailed = 3 // a snapshot file could not be written
    };

    static constexpr int DefaultJpegQuality = 50;

    explicit VideoGrabber(QObject* parent = nullptr);
    ~VideoGrabber() override;

    // True when a capture backend is installed and works (the check the windows make before
    // they start the preview).
    virtual bool BackendPresent() const = 0;
    virtual int VideoDeviceCount() const = 0;
    // One name per device, in device order.
    virtual QStringList VideoDevices() const = 0;
    // The device list as one text, one name per line.
    QString VideoDevicesText() const { return VideoDevices().join(u'\n'); }

    // Index of the device in use (0 unless chosen); a change while previewing restarts the
    // preview on the new device. An index outside the list is ignored.
    int VideoDevice() const { return m_device; }
    void SetVideoDevice(int index);

    // Opens the chosen device and runs it. previewStarted follows, or noVideoDevices when
    // there is no device, or errorLog when the device cannot be opened. False when nothing
    // was started.
    virtual bool StartPreview() = 0;
    virtual void StopPreview() = 0;
    virtual bool IsPreviewing() const = 0;

    // Asks for the next frame; frameCaptureCompleted follows with the picture and a success
    // flag. A request while the device is not running, or while an earlier one is still
    // outstanding, produces nothing and answers false.
    bool CaptureFrame();
    // The same, the frame written as a JPEG file at JPEGQuality (the snapshot); the event
    // carries the file name, success false when the file could not be written.
    bool CaptureFrameToFile(const QString& fileName);
    bool CapturePending() const { return m_pending; }

    // Frames per second the device delivers; 0 while not previewing.
    virtual double CurrentFrameRate() const = 0;
    // The size of the frames the device delivers; empty while not previewing.
    virtual QSize VideoSize() const = 0;

    // The device's own dialogs, "Format" and "Options", as data: the ui shows them. What the
    // member chooses applies to a running preview at once (a new frame size is reported by
    // resizeVideo) and is kept with the device settings below; a choice the device does not
    // offer is refused (false). Choices wait for the preview to start when it is not running,
    // and one the device in use does not offer (after a change of device) is passed over.
    // The formats of the device in use; empty when it offers no choice.
    virtual QList<VideoFormat> VideoFormats() const { return {}; }
    // The format the device delivers now; empty size while not previewing.
    virtual VideoFormat CurrentVideoFormat() const { return {}; }
    bool SetVideoFormat(const VideoFormat& format);
    // The device's adjustments with their values now; empty when it offers none.
    virtual QList<VideoSetting> VideoSettings() const { return {}; }
    // The value is held within the setting's range (or its choices).
    bool SetVideoSetting(const QString& key, int value);

    // The chosen JPEG quality, kept for the pipeline and used by the snapshot (1..100).
    int JPEGQuality() const { return m_jpegQuality; }
    void SetJPEGQuality(int quality);

    // Device settings (the chosen device's name, value "CaptureDevice"; the chosen format,
    // "CaptureFormat" as its Text; each chosen adjustment, "Capture" + its key) live under
    // `key`. They are read when storing is on and the key exists, and written only when storing
    // is on, the member chose them in this run, and the key already exists: this layer never
    // creates the key itself.
    void SetDeviceSettingsKey(Registry* registry, const QString& key);
    bool StoreDeviceSettingsInRegistry() const { return m_store; }
    void SetStoreDeviceSettingsInRegistry(bool on);

    static QString DeviceSettingsValueName();

signals:
    // `picture` is null when `success` is false; `fileName` is empty for Picture.
    void frameCaptureCompleted(const QImage& picture, bool success, const QString& fileName,
                               CaptureDestination destination);
    void previewStarted();
    void deviceLost();
    void noVideoDevices();
    void errorLog(int code, const QString& message);
    void resizeVideo(const QSize& oldSize, const QSize& newSize);

protected:
    // The backend starts fetching one frame and later calls FrameReady once.
    virtual void RequestFrame() = 0;
    // The device choice changed (the base has stored the index).
    virtual void DeviceChanged() {}
    // Puts one of VideoFormats(), or one value of a setting of VideoSettings() (within its
    // range), into effect on the running device; false when it could not.
    virtual bool ApplyVideoFormat(const VideoFormat& /*format*/) { return false; }
    virtual bool ApplyVideoSetting(const QString& /*key*/, int /*value*/) { return false; }
    // The format chosen or kept, when the device in use offers it: a backend opens the device
    // with it.
    std::optional<VideoFormat> WantedFormat() const;

    // The backend's answer to RequestFrame; ignored unless a request awaits its frame.
    void FrameReady(const QImage& frame, bool success);
    // A request is outstanding and its frame has not been given yet.
    bool AwaitingFrame() const { return m_pending && !m_answered; }
    // Drops an outstanding request without an answer (device stopped or lost).
    void CancelCapture();

    // Queued emits for the backends.
    void PostPreviewStarted();
    void PostDeviceLost();
    void PostNoVideoDevices();
    void PostErrorLog(int code, const QString& message);
    void PostResize(const QSize& oldSize, const QSize& newSize);

private:
    bool Request(CaptureDestination destination, const QString& fileName);
    void LoadDeviceSettings();
    void SaveDeviceSettings();
    // The value of an adjustment chosen in this run, or else kept.
    std::optional<int> WantedSetting(const QString& key) const;
    // The format and the adjustments chosen or kept, put into effect on a device just started.
    void ApplyWanted();

    int m_device = 0;
    int m_jpegQuality = DefaultJpegQuality;
    bool m_pending = false;  // until the completion has been delivered
    bool m_answered = false; // the backend gave the frame; its completion is queued
    CaptureDestination m_destination = CaptureDestination::Picture;
    QString m_fileName;
    quint64 m_requestSerial = 0;

    Registry* m_registry = nullptr;
    QString m_settingsKey;
    bool m_store = false;
    bool m_deviceChosen = false; // the member picked a device in this run
    // The format (its Text) and the adjustments wanted: chosen in this run, or kept.
    QString m_format;
    bool m_formatChosen = false;
    QMap<QString, int> m_settings; // chosen in this run
    QStringList m_settingsChosen;
};

// Which capture layer CreateVideoGrabber makes.
enum class VideoGrabberKind
{
    Camera,   // the system's cameras through Qt Multimedia
    Synthetic // our moving test picture
};

// The environment variable KIV_VIDEO=synthetic (any letter case) chooses the synthetic device.
VideoGrabberKind ChosenVideoGrabberKind();
std::unique_ptr<VideoGrabber> CreateVideoGrabber(VideoGrabberKind kind, QObject* parent = nullptr);
inline std::unique_ptr<VideoGrabber> CreateVideoGrabber(QObject* parent = nullptr)
{
    return CreateVideoGrabber(ChosenVideoGrabberKind(), parent);
}
