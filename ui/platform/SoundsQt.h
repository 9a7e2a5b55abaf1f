#pragma once

#include "platform/Sounds.h"

#include <QString>
#include <memory>

class SoundPlayer;

// Sound effects through the media module, which is loaded with the first sound played (not at
// the program's start); the beep is the desktop's own. One sound at a time: a new one cuts off
// the one playing.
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
    std::unique_ptr<SoundPlayer> m_player;
};
