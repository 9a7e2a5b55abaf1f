/*
 * Implements the backend-independent half of the capture layer: the device, format and adjustment
 * choices with their registry storage, the single outstanding capture and the queued signal posts.
 * A choice is recorded in member fields, written by SaveDeviceSettings, and, while previewing,
 * passed to the backend through ApplyVideoFormat or ApplyVideoSetting. Stored values are read by
 * LoadDeviceSettings and WantedSetting, and ApplyWanted puts them into effect, which
 * PostPreviewStarted runs just before previewStarted. A capture runs from Request to the backend's
 * RequestFrame and then to FrameReady, which writes any JPEG and queues the completion tagged with
 * the request serial.
 */
#include "platform/media/VideoGrabber.h"

#include "platform/Registry.h"

#include <QImageWriter>

#include <algorithm>

namespace {

const QString FormatValueName = QStringLiteral("CaptureFormat");

QString SettingValueName(const QString& key)
{
    return QStringLiteral("Capture") + key;
}

// For choices the value is an index clamped to 0..n-1, so 5 among three choices gives 2; for a
// range a maximum below the minimum is raised to it, and 150 in -100..100 gives 100.
int HeldWithin(const VideoSetting& setting, int value)
{
    if (!setting.choices.isEmpty())
        return std::clamp(value, 0, int(setting.choices.size()) - 1);
    return std::clamp(value, setting.minimum, std::max(setting.minimum, setting.maximum));
}

} // namespace

QString VideoFormat::Text() const
{
    // The text is both the stored value and the match key in WantedFormat; a rate of 29.97 prints
    // as "29.97", 30 as "30".
    return QStringLiteral("%1 x %2, %3, %4 fps")
        .arg(size.width())
        .arg(size.height())
        .arg(pixelFormat)
        .arg(frameRate, 0, 'g', 4);
}

VideoGrabber::VideoGrabber(QObject* parent) : QObject(parent) {}

VideoGrabber::~VideoGrabber() = default;

QString VideoGrabber::DeviceSettingsValueName()
{
    return QStringLiteral("CaptureDevice");
}

void VideoGrabber::SetVideoDevice(int index)
{
    // Any index is ignored when there are no devices.
    if (index < 0 || index >= VideoDeviceCount())
        return;
    // Picking the index already in use still marks it chosen and saves it, but does not call
    // DeviceChanged.
    m_deviceChosen = true;
    const bool changed = index != m_device;
    m_device = index;
    SaveDeviceSettings();
    if (changed)
        DeviceChanged();
}

void VideoGrabber::SetJPEGQuality(int quality)
{
    // 0 becomes 1 and 150 becomes 100.
    m_jpegQuality = std::clamp(quality, 1, 100);
}

void VideoGrabber::SetDeviceSettingsKey(Registry* registry, const QString& key)
{
    m_registry = registry;
    m_settingsKey = key;
    // Stored values are read at once, and while previewing they may switch the device and take
    // effect.
    LoadDeviceSettings();
}

void VideoGrabber::SetStoreDeviceSettingsInRegistry(bool on)
{
    // Turning storing off only stops later reads and writes; nothing stored is removed.
    if (m_store == on)
        return;
    m_store = on;
    if (!on)
        return;
    // A choice made in this run wins over the stored one, and is kept now that storing is on.
    SaveDeviceSettings();
    LoadDeviceSettings();
}

void VideoGrabber::LoadDeviceSettings()
{
    if (!m_store || !m_registry || !m_registry->keyExists(m_settingsKey))
        return;
    // Only string values count; a missing value or one of another type gives nothing.
    const auto text = [this](const QString& name) -> std::optional<QString> {
        const auto stored = m_registry->value(m_settingsKey, name);
        if (!stored || stored->type != Registry::Type::String)
            return std::nullopt;
        return stored->text;
    };
    if (!m_formatChosen)
        m_format = text(FormatValueName).value_or(QString());
    if (!m_deviceChosen) {
        if (const auto device = text(DeviceSettingsValueName())) {
            // The device is matched by name, so one that moved in the list is still found and one
            // no longer listed is passed over.
            const int index = int(VideoDevices().indexOf(*device));
            if (index >= 0 && index != m_device) {
                m_device = index;
                DeviceChanged();
            }
        }
    }
    // When the device is not running, the kept values wait for PostPreviewStarted.
    if (IsPreviewing())
        ApplyWanted();
}

void VideoGrabber::SaveDeviceSettings()
{
    // The WebCam key is made by the wizard's Finish alone: without it nothing is written.
    if (!m_store || !m_registry || !m_registry->keyExists(m_settingsKey))
        return;
    const QStringList devices = VideoDevices();
    // Only choices made in this run are written; stored values the member never touched stay as
    // they are.
    if (m_deviceChosen && m_device >= 0 && m_device < devices.size())
        m_registry->setValue(m_settingsKey, DeviceSettingsValueName(),
                             Registry::Value::ofString(devices.at(m_device)));
    if (m_formatChosen && !m_format.isEmpty())
        m_registry->setValue(m_settingsKey, FormatValueName, Registry::Value::ofString(m_format));
    // Each chosen adjustment is written as an integer, e.g. Brightness under "CaptureBrightness".
    for (const QString& key : std::as_const(m_settingsChosen))
        m_registry->setValue(m_settingsKey, SettingValueName(key),
                             Registry::Value::ofInteger(m_settings.value(key)));
}

bool VideoGrabber::SetVideoFormat(const VideoFormat& format)
{
    // Size, pixel format and rate must all equal an offered format; a refused format is neither
    // stored nor applied.
    if (!VideoFormats().contains(format))
        return false;
    m_format = format.Text();
    m_formatChosen = true;
    SaveDeviceSettings();
    // When not previewing, or already delivering this format, the choice waits for the next start.
    if (IsPreviewing() && CurrentVideoFormat() != format)
        return ApplyVideoFormat(format);
    return true;
}

bool VideoGrabber::SetVideoSetting(const QString& key, int value)
{
    for (const VideoSetting& setting : VideoSettings()) {
        if (setting.key != key)
            continue;
        value = HeldWithin(setting, value);
        m_settings.insert(key, value);
        if (!m_settingsChosen.contains(key))
            m_settingsChosen << key;
        SaveDeviceSettings();
        // Not previewing: true, applied later by ApplyWanted. Equal to the value now: nothing to
        // apply. Otherwise the backend's answer.
        return !IsPreviewing() || value == setting.value || ApplyVideoSetting(key, value);
    }
    return false;
}

std::optional<VideoFormat> VideoGrabber::WantedFormat() const
{
    // A text the device in use no longer offers, e.g. after a change of device, yields no format.
    if (m_format.isEmpty())
        return std::nullopt;
    for (const VideoFormat& format : VideoFormats())
        if (format.Text() == m_format)
            return format;
    return std::nullopt;
}

std::optional<int> VideoGrabber::WantedSetting(const QString& key) const
{
    // A choice made in this run wins over the stored value, which counts only as an integer.
    if (m_settingsChosen.contains(key))
        return m_settings.value(key);
    if (!m_store || !m_registry || !m_registry->keyExists(m_settingsKey))
        return std::nullopt;
    const auto stored = m_registry->value(m_settingsKey, SettingValueName(key));
    if (!stored || stored->type != Registry::Type::Integer)
        return std::nullopt;
    return stored->number;
}

void VideoGrabber::ApplyWanted()
{
    // A refusal by the backend is ignored here and leaves the device as it was.
    if (const auto format = WantedFormat(); format && CurrentVideoFormat() != *format)
        ApplyVideoFormat(*format);
    for (const VideoSetting& setting : VideoSettings()) {
        const std::optional<int> wanted = WantedSetting(setting.key);
        if (!wanted)
            continue;
        // A stored value may come from another device, so it is held within this device's range
        // first.
        const int value = HeldWithin(setting, *wanted);
        if (value != setting.value)
            ApplyVideoSetting(setting.key, value);
    }
}

bool VideoGrabber::CaptureFrame()
{
    return Request(CaptureDestination::Picture, QString());
}

bool VideoGrabber::CaptureFrameToFile(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    return Request(CaptureDestination::JpegFile, fileName);
}

bool VideoGrabber::Request(CaptureDestination destination, const QString& fileName)
{
    // m_pending stays set until the queued completion runs, so a second request before then fails.
    if (m_pending || !IsPreviewing())
        return false;
    m_pending = true;
    m_answered = false;
    m_destination = destination;
    m_fileName = fileName;
    // The new serial marks this request; a completion carrying an older one is dropped.
    ++m_requestSerial;
    RequestFrame();
    return true;
}

void VideoGrabber::FrameReady(const QImage& frame, bool success)
{
    if (!AwaitingFrame())
        return;
    // Marking the answer at once makes a second FrameReady a no-op while m_pending still blocks
    // new requests.
    m_answered = true;
    const quint64 serial = m_requestSerial;
    const CaptureDestination destination = m_destination;
    const QString fileName = m_fileName;
    QImage picture = success ? frame : QImage();
    // A success with a null picture becomes a failure, and a failure never carries a picture.
    success = success && !picture.isNull();
    if (success && destination == CaptureDestination::JpegFile) {
        QImageWriter writer(fileName, "jpeg");
        writer.setQuality(m_jpegQuality);
        // A write failure makes the completion unsuccessful and also queues ErrSnapshotFailed with
        // the writer's error text, ahead of the completion.
        if (!writer.write(picture)) {
            success = false;
            PostErrorLog(ErrSnapshotFailed, writer.errorString());
        }
    }
    QMetaObject::invokeMethod(
        this,
        [this, serial, destination, fileName, picture = std::move(picture), success] {
            // Nothing is emitted when CancelCapture ran since, or a newer request raised the
            // serial.
            if (!m_pending || serial != m_requestSerial)
                return;
            // Cleared first, so the handler may ask for the next frame at once.
            m_pending = false;
            emit frameCaptureCompleted(
                success ? picture : QImage(), success,
                destination == CaptureDestination::JpegFile ? fileName : QString(), destination);
        },
        Qt::QueuedConnection);
}

void VideoGrabber::CancelCapture()
{
    m_pending = false;
    // A completion already queued for the dropped request then finds a newer serial and returns
    // without emitting.
    ++m_requestSerial;
}

void VideoGrabber::PostPreviewStarted()
{
    // ApplyWanted is skipped when the preview stopped before the queued call ran, but
    // previewStarted is still emitted.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The device runs: what was chosen or kept takes effect before anyone is told.
            if (IsPreviewing())
                ApplyWanted();
            emit previewStarted();
        },
        Qt::QueuedConnection);
}

void VideoGrabber::PostDeviceLost()
{
    QMetaObject::invokeMethod(
        this, [this] { emit deviceLost(); }, Qt::QueuedConnection);
}

void VideoGrabber::PostNoVideoDevices()
{
    QMetaObject::invokeMethod(
        this, [this] { emit noVideoDevices(); }, Qt::QueuedConnection);
}

void VideoGrabber::PostErrorLog(int code, const QString& message)
{
    QMetaObject::invokeMethod(
        this, [this, code, message] { emit errorLog(code, message); }, Qt::QueuedConnection);
}

void VideoGrabber::PostResize(const QSize& oldSize, const QSize& newSize)
{
    QMetaObject::invokeMethod(
        this, [this, oldSize, newSize] { emit resizeVideo(oldSize, newSize); },
        Qt::QueuedConnection);
}
