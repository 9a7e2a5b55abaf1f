#pragma once

#include "platform/Sounds.h"

#include <QList>
#include <QString>
#include <memory>

class QSoundEffect;

// Sound effects through Qt Multimedia, the last few files kept loaded. One sound at a time:
// a new one cuts off the one playing.
class SoundsQt : public Sounds
{
public:
    SoundsQt();
    ~SoundsQt() override;

    void play(const QString& file) override;
    void beep() override;
    // Whether that file's sound is playing (or waiting for its file to load to play).
    bool isPlaying(const QString& file) const;

private:
    struct Loaded
    {
        QString file;
        std::unique_ptr<QSoundEffect> effect;
    };
    QList<std::shared_ptr<Loaded>> m_cache; // most recent first
};
