#include "platform/media/VideoGrabber.h"

#include "platform/Registry.h"

#include <QImageWriter>

#include <algorithm>

VideoGrabber::VideoGrabber(QObject* parent) : QObject(parent) {}

VideoGrabber::~VideoGrabber() = default;

QString VideoGrabber::DeviceSettingsValueName()
{
    return QStringLiteral("CaptureDevice");
}

void VideoGrabber::SetVideoDevice(int index)
{
    if (index < 0 || index >= VideoDeviceCount())
        return;
    m_deviceChosen = true;
    const bool changed = index != m_device;
    m_device = index;
    SaveDeviceSettings();
    if (changed)
        DeviceChanged();
}

void VideoGrabber::SetJPEGQuality(int quality)
{
    m_jpegQuality = std::clamp(quality, 1, 100);
}

void VideoGrabber::SetDeviceSettingsKey(Registry* registry, const QString& key)
{
    m_registry = registry;
    m_settingsKey = key;
    LoadDeviceSettings();
}

void VideoGrabber::SetStoreDeviceSettingsInRegistry(bool on)
{
    if (m_store == on)
        return;
    m_store = on;
    if (!on)
        return;
    // A choice made in this run wins over the stored one, and is kept now that storing is on.
    if (m_deviceChosen)
        SaveDeviceSettings();
    else
        LoadDeviceSettings();
}

void VideoGrabber::LoadDeviceSettings()
{
    if (!m_store || !m_registry || m_deviceChosen || !m_registry->keyExists(m_settingsKey))
        return;
    const auto stored = m_registry->value(m_settingsKey, DeviceSettingsValueName());
    if (!stored || stored->type != Registry::Type::String)
        return;
    const int index = int(VideoDevices().indexOf(stored->text));
    if (index >= 0 && index != m_device) {
        m_device = index;
        DeviceChanged();
    }
}

void VideoGrabber::SaveDeviceSettings()
{
    // The WebCam key is made by the wizard's Finish alone: without it nothing is written.
    if (!m_store || !m_registry || !m_deviceChosen || !m_registry->keyExists(m_settingsKey))
        return;
    const QStringList devices = VideoDevices();
    if (m_device < 0 || m_device >= devices.size())
        return;
    m_registry->setValue(m_settingsKey, DeviceSettingsValueName(),
                         Registry::Value::ofString(devices.at(m_device)));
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
    if (m_pending || !IsPreviewing())
        return false;
    m_pending = true;
    m_answered = false;
    m_destination = destination;
    m_fileName = fileName;
    ++m_requestSerial;
    RequestFrame();
    return true;
}

void VideoGrabber::FrameReady(const QImage& frame, bool success)
{
    if (!AwaitingFrame())
        return;
    m_answered = true;
    const quint64 serial = m_requestSerial;
    const CaptureDestination destination = m_destination;
    const QString fileName = m_fileName;
    QImage picture = success ? frame : QImage();
    success = success && !picture.isNull();
    if (success && destination == CaptureDestination::JpegFile) {
        QImageWriter writer(fileName, "jpeg");
        writer.setQuality(m_jpegQuality);
        if (!writer.write(picture)) {
            success = false;
            PostErrorLog(ErrSnapshotFailed, writer.errorString());
        }
    }
    QMetaObject::invokeMethod(
        this,
        [this, serial, destination, fileName, picture = std::move(picture), success] {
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
    ++m_requestSerial;
}

void VideoGrabber::PostPreviewStarted()
{
    QMetaObject::invokeMethod(
        this, [this] { emit previewStarted(); }, Qt::QueuedConnection);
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
