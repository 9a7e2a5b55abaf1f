#include "platform/media/MediaBackend.h"
#include "platform/media/SyntheticGrabber.h"
#include "platform/media/VideoGrabber.h"

namespace {

// The cameras when the media module is missing: no backend, no devices, and a start that
// says so as the camera backend does without Qt Multimedia.
class NoCameraGrabber : public VideoGrabber
{
public:
    using VideoGrabber::VideoGrabber;

    bool BackendPresent() const override { return false; }
    int VideoDeviceCount() const override { return 0; }
    QStringList VideoDevices() const override { return {}; }
    bool StartPreview() override
    {
        PostErrorLog(ErrDeviceFailed, QStringLiteral("No video capture backend is installed"));
        return false;
    }
    void StopPreview() override {}
    bool IsPreviewing() const override { return false; }
    double CurrentFrameRate() const override { return 0.0; }
    QSize VideoSize() const override { return {}; }

protected:
    void RequestFrame() override {}
};

} // namespace

VideoGrabberKind ChosenVideoGrabberKind()
{
    const QString chosen = QString::fromLocal8Bit(qgetenv("KIV_VIDEO")).trimmed();
    return chosen.compare(QLatin1String("synthetic"), Qt::CaseInsensitive) == 0
               ? VideoGrabberKind::Synthetic
               : VideoGrabberKind::Camera;
}

std::unique_ptr<VideoGrabber> CreateVideoGrabber(VideoGrabberKind kind, QObject* parent)
{
    if (kind == VideoGrabberKind::Synthetic)
        return std::make_unique<SyntheticGrabber>(parent);
    // Qt Multimedia is loaded with the first camera, not at the program's start.
    if (MediaBackend* backend = LoadMediaBackend())
        return backend->CreateCamera(parent);
    return std::make_unique<NoCameraGrabber>(parent);
}
