#include "platform/media/SoundPlayerQt.h"

#include <QSoundEffect>
#include <QUrl>

namespace {
constexpr qsizetype cacheSize = 8;
}

SoundPlayerQt::SoundPlayerQt() = default;
SoundPlayerQt::~SoundPlayerQt() = default;

void SoundPlayerQt::play(const QString& file)
{
    // The sound playing ends here, also when it is this one again: it starts anew. An effect
    // still loading would play once loaded whatever stop() says, so it goes instead.
    m_cache.removeIf([&](const std::shared_ptr<Loaded>& loaded) {
        return loaded->file != file && loaded->effect->status() == QSoundEffect::Loading;
    });
    for (const std::shared_ptr<Loaded>& loaded : m_cache)
        loaded->effect->stop();
    for (qsizetype i = 0; i < m_cache.size(); ++i) {
        if (m_cache[i]->file == file) {
            m_cache.move(i, 0);
            m_cache.front()->effect->play();
            return;
        }
    }
    auto loaded = std::make_shared<Loaded>();
    loaded->file = file;
    loaded->effect = std::make_unique<QSoundEffect>();
    loaded->effect->setSource(QUrl::fromLocalFile(file));
    // A new effect loads asynchronously; play as soon as it can.
    loaded->effect->play();
    m_cache.prepend(loaded);
    while (m_cache.size() > cacheSize)
        m_cache.removeLast();
}

bool SoundPlayerQt::isPlaying(const QString& file) const
{
    for (const std::shared_ptr<Loaded>& loaded : m_cache) {
        if (loaded->file == file)
            return loaded->effect->isPlaying() ||
                   loaded->effect->status() == QSoundEffect::Loading;
    }
    return false;
}
