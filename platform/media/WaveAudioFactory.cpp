#include "platform/media/WaveAudio.h"
#include "platform/media/WaveAudioQt.h"

std::unique_ptr<WaveAudio> CreateWaveAudio()
{
    return std::make_unique<WaveAudioQt>();
}
