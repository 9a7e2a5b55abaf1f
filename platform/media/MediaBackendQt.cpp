// The media module: the Qt Multimedia backends behind MediaBackend, loaded on first use.
#include "platform/media/MediaBackend.h"
#include "platform/media/QtVideoGrabber.h"
#include "platform/media/SoundPlayerQt.h"
#include "platform/media/WaveAudioQt.h"

#include <QObject>

// The plugin object that Qt's loader creates from this module. LoadMediaBackend reaches it with
// qobject_cast, which works because Q_INTERFACES names the same IID. Each factory returns a new
// object that the caller owns, and nothing is kept here.
class MediaBackendQt : public QObject, public MediaBackend
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KivMediaBackend_iid)
    Q_INTERFACES(MediaBackend)

public:
    std::unique_ptr<VideoGrabber> CreateCamera(QObject* parent) override
    {
        return std::make_unique<QtVideoGrabber>(parent);
    }
    std::unique_ptr<WaveAudio> CreateWaveAudio() override
    {
        return std::make_unique<WaveAudioQt>();
    }
    std::unique_ptr<SoundPlayer> CreateSoundPlayer() override
    {
        return std::make_unique<SoundPlayerQt>();
    }
};

#include "MediaBackendQt.moc"
