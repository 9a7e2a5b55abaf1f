#pragma once

#include "platform/Sounds.h"

#include <QList>
#include <QString>
#include <memory>

class QSoundEffect;

// Sound effects through Qt Multimedia, the last few files kept loaded.
class SoundsQt : public Sounds
{
public:
    SoundsQt();
    ~SoundsQt() override;

    void play(const QString& file) override;
    void beep() override;

private:
    struct Loaded
    {
        QString file;
        std::unique_ptr<QSoundEffect> effect;
    };
    QList<std::shared_ptr<Loaded>> m_cache; // most recent first
};
