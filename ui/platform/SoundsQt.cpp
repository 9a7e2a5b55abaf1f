#include "ui/platform/SoundsQt.h"

#include "platform/media/MediaBackend.h"

#include <QApplication>
#include <QFileInfo>

SoundsQt::SoundsQt() = default;
SoundsQt::~SoundsQt() = default;

void SoundsQt::play(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return;
    if (!m_player) {
        // Without the module there is no sound; it says once why, unless it was short of
        // descriptors, and then the next sound tries again.
        MediaBackend* backend = LoadMediaBackend();
        if (!backend)
            return;
        m_player = backend->CreateSoundPlayer();
    }
    m_player->play(file);
}

bool SoundsQt::isPlaying(const QString& file) const
{
    return m_player && m_player->isPlaying(file);
}

void SoundsQt::beep()
{
    QApplication::beep();
}
