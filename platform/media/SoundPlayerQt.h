#pragma once

#include "platform/media/MediaBackend.h"

#include <QList>
#include <QString>
#include <memory>

class QSoundEffect;

// Sound effects through Qt Multimedia, the last few files kept loaded. One sound at a time:
// a new one cuts off the one playing.
class SoundPlayerQt : public SoundPlayer
{
public:
    SoundPlayerQt();
    ~SoundPlayerQt() override;

    void play(const QString& file) override;
    bool isPlaying(const QString& file) const override;

private:
    struct Loaded
    {
        QString file;
        std::unique_ptr<QSoundEffect> effect;
    };
    QList<std::shared_ptr<Loaded>> m_cache; // most recent first
};
