#include "platform/media/QtVideoGrabber.h"
#include "platform/media/SyntheticGrabber.h"
#include "platform/media/VideoGrabber.h"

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
    return std::make_unique<QtVideoGrabber>(parent);
}
