/*
 * Drives one camera through Qt Multimedia. StartPreview opens the selected device, with the wanted
 * format when one matches, and joins camera and sink in a capture session; Teardown undoes all of
 * it, and every stop or restart goes through it. Each frame the sink delivers adds to a window of
 * arrival times for the rate and reports size changes. Only when AwaitingFrame() holds is a frame
 * converted and handed to FrameReady; the timeout that RequestFrame starts hands on an empty image
 * instead. Before any device is touched, the backend check loads a Qt media plugin and pins its
 * key in QT_MEDIA_BACKEND.
 */
#include "platform/media/QtVideoGrabber.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPluginLoader>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <algorithm>
#include <utility>

namespace {

constexpr int RateWindow = 30; // frames the rate is measured over

// These keys tie VideoSettings to ApplyVideoSetting: a setting is applied only when its key comes
// back exactly as listed.
const QString ExposureKey = QStringLiteral("Exposure");
const QString WhiteBalanceKey = QStringLiteral("WhiteBalance");
const QString TemperatureKey = QStringLiteral("ColourTemperature");
const QString ZoomKey = QStringLiteral("Zoom");

// The white balance modes by their names, in the order the Options dialog lists them.
const struct
{
    QCamera::WhiteBalanceMode mode;
    const char* name;
} WhiteBalances[] = {{QCamera::WhiteBalanceAuto, "Automatic"},
                     {QCamera::WhiteBalanceManual, "Manual"},
                     {QCamera::WhiteBalanceSunlight, "Sunlight"},
                     {QCamera::WhiteBalanceCloudy, "Cloudy"},
                     {QCamera::WhiteBalanceShade, "Shade"},
                     {QCamera::WhiteBalanceTungsten, "Tungsten"},
                     {QCamera::WhiteBalanceFluorescent, "Fluorescent"},
                     {QCamera::WhiteBalanceFlash, "Flash"},
                     {QCamera::WhiteBalanceSunset, "Sunset"}};

// The minimum frame rate is dropped, so two Qt formats that differ only there compare equal.
// Matching therefore takes the first of them, and listing shows them once.
VideoFormat FormatOf(const QCameraFormat& format)
{
    return {format.resolution(), QVideoFrameFormat::pixelFormatToString(format.pixelFormat()),
            double(format.maxFrameRate())};
}

// A plugin file with several keys gives one entry per key.
struct Backend
{
    QString key;
    QString file;
};

// The multimedia backends Qt could load, in the order Qt prefers them (ffmpeg last).
QList<Backend> InstalledBackends()
{
    QList<Backend> found;
    const QString iid = QStringLiteral("org.qt-project.Qt.QPlatformMediaPlugin");
    for (const QString& path : QCoreApplication::libraryPaths()) {
        // Metadata is read without loading the library, so a plugin that would fail to load is
        // still listed here and is weeded out only by Loads.
        const QDir dir(path + QStringLiteral("/multimedia"));
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            const QString file = dir.absoluteFilePath(name);
            const QJsonObject meta = QPluginLoader(file).metaData();
            if (meta.value(QStringLiteral("IID")).toString() != iid)
                continue;
            const QJsonArray keys = meta.value(QStringLiteral("MetaData"))
                                        .toObject()
                                        .value(QStringLiteral("Keys"))
                                        .toArray();
            for (const auto& key : keys)
                found.append({key.toString(), file});
        }
    }
    // The partition is stable, so each group keeps its scan order (library paths in order, files
    // by name). For example, [ffmpeg, gstreamer] becomes [gstreamer, ffmpeg].
    std::stable_partition(found.begin(), found.end(),
                          [](const Backend& b) { return b.key != QLatin1String("ffmpeg"); });
    return found;
}

bool Loads(const Backend& backend)
{
    QPluginLoader loader(backend.file);
    return loader.load(); // stays loaded: Qt takes the same library
}

// True when a media plugin loads. A backend named in the environment is the only one tried;
// otherwise the first that loads is written into the variable, so that Qt, when it picks its
// backend, takes the one just loaded.
bool CheckBackend()
{
    const QList<Backend> backends = InstalledBackends();
    const QString named = QString::fromLocal8Bit(qgetenv("QT_MEDIA_BACKEND"));
    if (!named.isEmpty()) {
        for (const Backend& b : backends)
            if (b.key == named && Loads(b))
                return true;
        // A named backend that is missing or fails to load gives false, with no fallback to the
        // others.
        return false;
    }
    for (const Backend& b : backends) {
        if (Loads(b)) {
            qputenv("QT_MEDIA_BACKEND", b.key.toLocal8Bit());
            return true;
        }
    }
    return false;
}

} // namespace

bool QtMultimediaBackendPresent()
{
    // Checked once per run: a plugin installed or repaired later is not seen until the next start.
    static const bool present = CheckBackend();
    return present;
}

QtVideoGrabber::QtVideoGrabber(QObject* parent) : VideoGrabber(parent)
{
    m_captureTimeout.setSingleShot(true);
    m_captureTimeout.setInterval(CaptureTimeoutMs);
    // A capture that no frame answers in time is reported as failed, with a null image.
    connect(&m_captureTimeout, &QTimer::timeout, this, [this] { FrameReady(QImage(), false); });
    // Frame times are milliseconds on this clock, so only their differences matter.
    m_clock.start();
}

QtVideoGrabber::~QtVideoGrabber()
{
    Teardown();
}

bool QtVideoGrabber::BackendPresent() const
{
    return QtMultimediaBackendPresent();
}

int QtVideoGrabber::VideoDeviceCount() const
{
    // Without a backend, QMediaDevices is never queried.
    return BackendPresent() ? int(QMediaDevices::videoInputs().size()) : 0;
}

QStringList QtVideoGrabber::VideoDevices() const
{
    QStringList names;
    if (!BackendPresent())
        return names;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        names << device.description();
    return names;
}

// The watcher is made once and survives Teardown, so device changes keep arriving after a stop.
// DevicesChanged ignores them while no camera is open.
void QtVideoGrabber::WatchDevices()
{
    if (m_watch)
        return;
    m_watch = std::make_unique<QMediaDevices>();
    connect(m_watch.get(), &QMediaDevices::videoInputsChanged, this,
            &QtVideoGrabber::DevicesChanged);
}

bool QtVideoGrabber::StartPreview()
{
    // An open camera is kept as it is. Switching devices needs DeviceChanged, which tears it down
    // first.
    if (m_camera)
        return true;
    if (!BackendPresent()) {
        PostErrorLog(ErrDeviceFailed, QStringLiteral("No video capture backend is installed"));
        return false;
    }
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    if (devices.isEmpty()) {
        PostNoVideoDevices();
        return false;
    }
    WatchDevices();
    // An out-of-range selection takes the nearest device: 5 with two devices opens index 1, and -1
    // opens index 0.
    const QCameraDevice& device = devices.at(std::clamp(VideoDevice(), 0, int(devices.size()) - 1));
    // Kept for DevicesChanged, which looks for this id among the inputs.
    m_cameraId = device.id();
    m_sink = std::make_unique<QVideoSink>();
    m_camera = std::make_unique<QCamera>(device);
    // A format chosen or kept opens the device with it.
    if (const auto wanted = WantedFormat()) {
        for (const QCameraFormat& format : device.videoFormats())
            if (FormatOf(format) == *wanted) {
                m_camera->setCameraFormat(format);
                break;
            }
    }
    m_session = std::make_unique<QMediaCaptureSession>();
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink.get());
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, &QtVideoGrabber::FrameArrived);
    connect(m_camera.get(), &QCamera::activeChanged, this, &QtVideoGrabber::CameraActiveChanged);
    connect(m_camera.get(), &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString& text) { PostErrorLog(ErrDeviceFailed, text); });
    // Reset so that each start reports PostPreviewStarted once.
    m_startReported = false;
    m_frameTimes.clear();
    // True here means only that the camera was asked to start. IsPreviewing stays false, and the
    // preview is reported through CameraActiveChanged, once it becomes active.
    m_camera->start();
    return true;
}

void QtVideoGrabber::StopPreview()
{
    Teardown();
}

// With nothing open, this only clears state. Signals are cut before the camera stops, so no
// activeChanged or late frame from the stop reaches this object. The session, which was given the
// camera and the sink, is destroyed before them.
void QtVideoGrabber::Teardown()
{
    m_captureTimeout.stop();
    CancelCapture();
    if (m_sink)
        disconnect(m_sink.get(), nullptr, this, nullptr);
    if (m_camera) {
        disconnect(m_camera.get(), nullptr, this, nullptr);
        m_camera->stop();
    }
    m_session.reset();
    m_camera.reset();
    m_sink.reset();
    m_cameraId.clear();
    // Cleared so that the first frame of the next start reports its size.
    m_size = QSize();
    m_frameTimes.clear();
}

bool QtVideoGrabber::IsPreviewing() const
{
    return m_camera && m_camera->isActive();
}

void QtVideoGrabber::CameraActiveChanged(bool active)
{
    // Later deactivations are not reported from here.
    if (active && !m_startReported) {
        m_startReported = true;
        PostPreviewStarted();
    }
}

void QtVideoGrabber::DevicesChanged()
{
    if (!m_camera)
        return;
    // Any change that leaves the open camera's id among the inputs is ignored.
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        if (device.id() == m_cameraId)
            return;
    Teardown();
    PostDeviceLost();
}

void QtVideoGrabber::RequestFrame()
{
    // A repeated request restarts the timer, pushing the deadline out.
    m_captureTimeout.start();
}

void QtVideoGrabber::FrameArrived(const QVideoFrame& frame)
{
    const qint64 now = m_clock.elapsed();
    m_frameTimes.push_back(now);
    // Keeps the last RateWindow arrival times for CurrentFrameRate.
    while (m_frameTimes.size() > RateWindow)
        m_frameTimes.pop_front();
    const QSize size = frame.size();
    // The first valid frame after a start reports a resize from the invalid size.
    if (size.isValid() && size != m_size) {
        PostResize(m_size, size);
        m_size = size;
    }
    if (!AwaitingFrame())
        return;
    m_captureTimeout.stop();
    const QImage image = frame.toImage();
    // A frame that cannot be made into an image is reported as a failed capture.
    FrameReady(image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32),
               !image.isNull());
}

double QtVideoGrabber::CurrentFrameRate() const
{
    if (!IsPreviewing())
        return 0.0;
    // The rate counts intervals, not frames. With 30 times, the first at 0 ms and the last at 1160
    // ms: 29 × 1000 / 1160 ≈ 25 fps. With fewer than two times, or all in one millisecond, the
    // format's maximum rate is given instead.
    if (m_frameTimes.size() >= 2 && m_frameTimes.back() > m_frameTimes.front())
        return double(m_frameTimes.size() - 1) * 1000.0 /
               double(m_frameTimes.back() - m_frameTimes.front());
    return m_camera->cameraFormat().maxFrameRate();
}

QSize QtVideoGrabber::VideoSize() const
{
    return IsPreviewing() ? m_size : QSize();
}

// Restarts only an open camera. StartPreview then opens whichever device VideoDevice() now names.
void QtVideoGrabber::DeviceChanged()
{
    if (!m_camera)
        return;
    Teardown();
    StartPreview();
}

QList<VideoFormat> QtVideoGrabber::VideoFormats() const
{
    QList<VideoFormat> formats;
    if (!BackendPresent())
        return formats;
    // Read from the selected device even while no preview runs.
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    if (devices.isEmpty())
        return formats;
    const QCameraDevice& device = devices.at(std::clamp(VideoDevice(), 0, int(devices.size()) - 1));
    // Formats that differ only in their slowest rate are one to the member.
    for (const QCameraFormat& format : device.videoFormats()) {
        const VideoFormat offered = FormatOf(format);
        // The first of each equal group is kept, in the device's order.
        if (!formats.contains(offered))
            formats << offered;
    }
    return formats;
}

VideoFormat QtVideoGrabber::CurrentVideoFormat() const
{
    if (!IsPreviewing())
        return {};
    const QCameraFormat format = m_camera->cameraFormat();
    // A null format means the device's default. The measured size and rate are reported with no
    // pixel format.
    return format.isNull() ? VideoFormat{m_size, {}, CurrentFrameRate()} : FormatOf(format);
}

bool QtVideoGrabber::ApplyVideoFormat(const VideoFormat& format)
{
    if (!m_camera)
        return false;
    // Applies only to the open camera. When no offered format matches, the current one stays and
    // false is returned.
    for (const QCameraFormat& offered : m_camera->cameraDevice().videoFormats()) {
        if (FormatOf(offered) == format) {
            m_camera->setCameraFormat(offered);
            return true;
        }
    }
    return false;
}

QList<VideoSetting> QtVideoGrabber::VideoSettings() const
{
    QList<VideoSetting> settings;
    if (!IsPreviewing())
        return settings;
    const QCamera& camera = *m_camera;
    const QCamera::Features features = camera.supportedFeatures();
    // Held in tenths: a compensation of 0.35 stops shows as qRound(3.5) = 4. Applying 4 sets 0.4
    // stops.
    if (features.testFlag(QCamera::Feature::ExposureCompensation))
        settings.append({ExposureKey,
                         QStringLiteral("Exposure (tenths of a stop)"),
                         -20,
                         20,
                         qRound(camera.exposureCompensation() * 10),
                         0,
                         {}});
    QStringList balances;
    int balance = 0;
    // The index counts only supported modes, in this table's order, so it is not an index into the
    // table. If the current mode is unsupported, the index stays 0.
    for (const auto& b : WhiteBalances) {
        if (!camera.isWhiteBalanceModeSupported(b.mode))
            continue;
        if (b.mode == camera.whiteBalanceMode())
            balance = int(balances.size());
        balances << QString::fromLatin1(b.name);
    }
    // A single supported mode offers no choice, so the setting is left out.
    if (balances.size() > 1)
        settings.append({WhiteBalanceKey, QStringLiteral("White balance"), 0,
                         int(balances.size()) - 1, balance, 0, balances});
    if (features.testFlag(QCamera::Feature::ColorTemperature))
        settings.append({TemperatureKey,
                         QStringLiteral("Colour temperature (K)"),
                         2000,
                         10000,
                         camera.colorTemperature() > 0 ? camera.colorTemperature() : 6500,
                         6500,
                         {}});
    // Zoom factors are shown as percentages: 1.0 to 4.0 becomes 100 to 400.
    if (camera.maximumZoomFactor() > camera.minimumZoomFactor())
        settings.append({ZoomKey,
                         QStringLiteral("Zoom (%)"),
                         qRound(camera.minimumZoomFactor() * 100),
                         qRound(camera.maximumZoomFactor() * 100),
                         qRound(camera.zoomFactor() * 100),
                         qRound(camera.minimumZoomFactor() * 100),
                         {}});
    return settings;
}

// Values are not checked against the listed ranges here; the camera is given them as they come.
bool QtVideoGrabber::ApplyVideoSetting(const QString& key, int value)
{
    if (!m_camera)
        return false;
    if (key == ExposureKey) {
        m_camera->setExposureCompensation(float(value) / 10);
    } else if (key == WhiteBalanceKey) {
        int index = 0;
        // Counts the supported modes in the same order as VideoSettings, so the listed index names
        // the same mode. An index past the last supported mode gives false.
        for (const auto& b : WhiteBalances) {
            if (!m_camera->isWhiteBalanceModeSupported(b.mode))
                continue;
            if (index++ == value) {
                m_camera->setWhiteBalanceMode(b.mode);
                return true;
            }
        }
        return false;
    } else if (key == TemperatureKey) {
        m_camera->setColorTemperature(value);
    } else if (key == ZoomKey) {
        // 250 becomes a factor of 2.5.
        m_camera->setZoomFactor(float(value) / 100);
    } else {
        return false;
    }
    return true;
}
