// Mouth-to-ear latency of a voice chat between two members on loopback, measured on the
// scripted sound device's clock: from the moment the first sample of a recorded buffer is
// spoken to the moment the last of its bytes is handed to the partner's player, against the
// duration of one buffer (1024 bytes at 6400 Hz, 160 ms).

#include "core/PeerListener.h"
#include "fakes/WaveAudioFake.h"
#include "media/VoiceMod.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int BufferBytes = 1024;
constexpr int BufferMs = 1024 * 1000 / 6400;
constexpr int Buffers = 60;
constexpr int StepMs = 5;
constexpr int Token = 4242;

// Settings that keep nothing: every device is the default one.
class NoSettings : public Registry
{
public:
    bool keyExists(const QString&) const override { return false; }
    std::optional<Value> value(const QString&, const QString&) const override { return {}; }
    bool setValue(const QString&, const QString&, const Value&) override { return false; }
    bool createKey(const QString&) override { return false; }
    bool deleteValue(const QString&, const QString&) override { return false; }
};

struct Owner : VoiceOwner
{
    void ShowStatus(const QString&) override {}
    void ShowLine(const QString&) override {}
    void VoiceStarted() override { ++started; }
    void VoiceEnded() override {}
    // One call per sampled byte: the count tells how many buffers went out.
    void DrawOutLevel(int) override { ++outs; }
    void DrawInLevel(int) override {}
    bool HandsFree() const override { return false; }
    void LogError(const QString& text) override { std::printf("error: %s\n", qPrintable(text)); }
    int started = 0;
    int outs = 0;
};

class Host : public PeerHost
{
public:
    void LogError(const QString&) override {}
    bool ServerConnected() override { return true; }
    bool OpenChatWindow(TkivSocket*, const QString&) override { return false; }
    bool AttachVoiceLink(TkivSocket* socket, int token, PeerVoiceLink link) override
    {
        if (!voice || token != Token)
            return false;
        return link == PeerVoiceLink::Out ? voice->AttachVOut(socket) : voice->AttachVIn(socket);
    }
    QPointer<TVoice> voice;
};

void RunEvents()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    NoSettings settings;
    WaveAudioFake mouth, ear;
    MemberContext speaker, listener;
    speaker.registry = &settings;
    listener.registry = &settings;
    speaker.waveAudio = &mouth;
    listener.waveAudio = &ear;

    Owner speakerOwner, listenerOwner;
    Host host;
    PeerListener peers(listener, host);
    peers.SetListenAddress(NetAddress::LocalHost());
    if (!peers.StartListener(QStringLiteral("0")))
        return 1;
    peers.ExpectVoice(Token, NetAddress::LocalHost());

    auto* heard = new TVoice(listener, &listenerOwner, nullptr, nullptr);
    auto* talking = new TVoice(speaker, &speakerOwner, nullptr, nullptr);
    if (!heard->InitAudio() || !talking->InitAudio())
        return 1;
    host.voice = heard;
    heard->FToken = Token;
    talking->FToken = Token;
    talking->FPeerAddr = QStringLiteral("127.0.0.1");
    talking->FPeerPort = QString::number(peers.ServerPort());
    talking->ConnectVoice();
    QElapsedTimer wait;
    wait.start();
    while ((speakerOwner.started == 0 || listenerOwner.started == 0) && wait.elapsed() < 10000)
        RunEvents();
    if (speakerOwner.started == 0 || listenerOwner.started == 0) {
        std::printf("the voice links did not come up\n");
        return 1;
    }

    // Every buffer spoken is told apart by its bytes; the ear notes when each byte arrives.
    for (int k = 0; k < Buffers; ++k)
        mouth.input += QByteArray(BufferBytes, char(20 + k % 200));
    qint64 now = 0;
    std::vector<qint64> arrived; // the clock when byte i reached the player
    ear.onWrite = [&](const char*, int bytes) {
        arrived.insert(arrived.end(), size_t(bytes), now);
    };

    talking->StartTalking();
    const size_t total = size_t(Buffers) * BufferBytes;
    while (arrived.size() < total && now < qint64(Buffers + 20) * BufferMs) {
        mouth.advance(StepMs);
        ear.advance(StepMs); // the speakers play, so the player's slots come back
        now += StepMs;
        RunEvents();
        // The clock stands while what was sent travels: it measures the voice chat's own
        // buffering, not how busy this machine is.
        const size_t sent =
            size_t(speakerOwner.outs / (BufferBytes / VoiceLevelStep)) * BufferBytes;
        QElapsedTimer travel;
        travel.start();
        while (arrived.size() < std::min(sent, total) && travel.elapsed() < 2000)
            RunEvents();
    }
    talking->StopTalking();
    if (arrived.size() < total || !ear.written.startsWith(mouth.input)) {
        std::printf("the sound did not arrive whole: %zu of %d bytes\n", arrived.size(),
                    Buffers * BufferBytes);
        return 1;
    }

    double sum = 0;
    qint64 worst = 0;
    for (int k = 0; k < Buffers; ++k) {
        const qint64 spoken = qint64(k) * BufferMs;
        const qint64 latency = arrived[size_t(k + 1) * BufferBytes - 1] - spoken;
        sum += double(latency);
        worst = std::max(worst, latency);
    }
    const double mean = sum / Buffers;
    std::printf("%d buffers of %d ms, clock steps of %d ms\n", Buffers, BufferMs, StepMs);
    std::printf("mouth-to-ear latency: %.1f ms on average, %lld ms at most\n", mean,
                static_cast<long long>(worst));
    std::printf("one buffer:           %d ms\n", BufferMs);
    std::printf("ratio latency/buffer: %.2f\n", mean / BufferMs);
    delete talking;
    delete heard;
    return 0;
}
