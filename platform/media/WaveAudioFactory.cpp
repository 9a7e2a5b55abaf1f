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

// The system's sound devices, made on the first call: the media module and the sound system's
// libraries stay off the program's start.
class LazyWaveAudio : public WaveAudio
{
public:
    int inDeviceCount() override { return real().inDeviceCount(); }
    int inDeviceCaps(int id, WaveDeviceCaps& caps) override
    {
        return real().inDeviceCaps(id, caps);
    }
    int queryIn(int id, const WaveFormat& format) override { return real().queryIn(id, format); }
    int openIn(int id, const WaveFormat& format, QObject* callback,
               std::unique_ptr<WaveIn>& device) override
    {
        return real().openIn(id, format, callback, device);
    }
    int outDeviceCount() override { return real().outDeviceCount(); }
    int outDeviceCaps(int id, WaveDeviceCaps& caps) override
    {
        return real().outDeviceCaps(id, caps);
    }
    int queryOut(int id, const WaveFormat& format) override { return real().queryOut(id, format); }
    int openOut(int id, const WaveFormat& format, QObject* callback,
                std::unique_ptr<WaveOut>& device) override
    {
        return real().openOut(id, format, callback, device);
    }

private:
    // Without the module, none for now: a later call may load it yet.
    WaveAudio& real()
    {
        if (!m_real) {
            if (MediaBackend* backend = LoadMediaBackend())
                m_real = backend->CreateWaveAudio();
        }
        return m_real ? *m_real : m_none;
    }

    std::unique_ptr<WaveAudio> m_real;
    NoWaveAudio m_none;
};

} // namespace

std::unique_ptr<WaveAudio> CreateWaveAudio()
{
    return std::make_unique<LazyWaveAudio>();
}
