#include "platform/media/MediaBackend.h"
#include "platform/media/WaveAudio.h"

namespace {

// No devices at all: every id is a bad one, and the default device has no driver.
class NoWaveAudio : public WaveAudio
{
public:
    int inDeviceCount() override { return 0; }
    int inDeviceCaps(int id, WaveDeviceCaps&) override { return missing(id); }
    int queryIn(int id, const WaveFormat&) override { return missing(id); }
    int openIn(int id, const WaveFormat&, QObject*, std::unique_ptr<WaveIn>&) override
    {
        return missing(id);
    }
    int outDeviceCount() override { return 0; }
    int outDeviceCaps(int id, WaveDeviceCaps&) override { return missing(id); }
    int queryOut(int id, const WaveFormat&) override { return missing(id); }
    int openOut(int id, const WaveFormat&, QObject*, std::unique_ptr<WaveOut>&) override
    {
        return missing(id);
    }

private:
    static int missing(int id)
    {
        return id == WaveMapper ? WaveResult::NoDriver : WaveResult::BadDeviceId;
    }
};

} // namespace

std::unique_ptr<WaveAudio> CreateWaveAudio()
{
    if (MediaBackend* backend = LoadMediaBackend())
        return backend->CreateWaveAudio();
    return std::make_unique<NoWaveAudio>();
}
