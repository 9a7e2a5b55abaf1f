#pragma once

#include <QObject>
#include <QString>
#include <QtPlugin>

#include <memory>

class VideoGrabber;
class WaveAudio;

// Sound effects as the backend plays them: asynchronously, the last few files kept loaded,
// one at a time (a new one cuts off the one playing).
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const QString& file) = 0;
    // Whether that file's sound is playing (or waiting for its file to load to play).
    virtual bool isPlaying(const QString& file) const = 0;
};

// The Qt Multimedia backends of the capture layer, the wave layer and the sound effects. They
// live in a module of their own beside the program (plugins/libkivmediaqt.so), loaded the
// first time one of them is wanted, so that Qt Multimedia and the sound system's libraries
// stay off the program's start. The factories (CreateVideoGrabber, CreateWaveAudio and the
// desktop's Sounds) are what callers use; this is their way in.
class MediaBackend
{
public:
    virtual ~MediaBackend() = default;

    // The system's cameras (a QtVideoGrabber).
    virtual std::unique_ptr<VideoGrabber> CreateCamera(QObject* parent) = 0;
    // The system's sound devices.
    virtual std::unique_ptr<WaveAudio> CreateWaveAudio() = 0;
    virtual std::unique_ptr<SoundPlayer> CreateSoundPlayer() = 0;
};

#define KivMediaBackend_iid "net.kiv.MediaBackend/1"
Q_DECLARE_INTERFACE(MediaBackend, KivMediaBackend_iid)

// The backends, loaded on the first call and kept for the rest of the run; nullptr when the
// module is missing or does not load (said once on stderr, with the loader's reason).
MediaBackend* LoadMediaBackend();
// True once LoadMediaBackend has loaded the module in this run.
bool MediaBackendLoaded();
// The module's file: the folder "plugins" beside this library.
QString MediaBackendFile();
