// One member of the voice bench, in a process of its own: the real voice chat (TVoice and its
// links) over the scripted sound device, whose clock follows the wall clock, so that the
// recorder takes samples and the player plays them at their real pace.
//   kivbench_voice_member listen
//       listens for the partner's voice links; prints "port N", then after each buffer the
//       player hands to the device "out <bytes so far> <monotonic ns>"; "wrong <byte>" when a
//       byte is not the one spoken there
//   kivbench_voice_member talk PORT BUFFERS
//       connects its voice links to PORT; once both are up prints "ready", then speaks
//       BUFFERS buffers of 1024 samples, each buffer's bytes 20 + its number % 200, and after
//       each turn of the device's clock prints "in <bytes so far> <monotonic ns>"
#include "core/PeerListener.h"
#include "fakes/WaveAudioFake.h"
#include "media/VoiceMod.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int BufferBytes = 1024;
constexpr int Token = 4242;
constexpr int TickMs = 2;

long long MonotonicNanos()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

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
    void DrawOutLevel(int) override {}
    void DrawInLevel(int) override {}
    bool HandsFree() const override { return false; }
    void LogError(const QString& text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
    int started = 0;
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

// Moves the device's clock with the wall clock, a few milliseconds a turn, the fractions kept.
class RealTimeClock
{
public:
    explicit RealTimeClock(WaveAudioFake& audio) : m_audio(audio), m_last(MonotonicNanos()) {}
    void Restart() { m_last = MonotonicNanos(); }
    // The milliseconds the device moved; *when the time it moved at.
    int Turn(long long* when = nullptr)
    {
        const long long now = MonotonicNanos();
        if (when)
            *when = now;
        const int ms = int((now - m_last) / 1000000);
        m_last += (long long)ms * 1000000;
        if (ms > 0)
            m_audio.advance(ms);
        return ms;
    }

private:
    WaveAudioFake& m_audio;
    long long m_last;
};

char Spoken(qsizetype byte)
{
    return char(20 + (byte / BufferBytes) % 200);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const bool talk = std::strcmp(argv[1], "talk") == 0;
    NoSettings settings;
    WaveAudioFake audio;
    MemberContext ctx;
    ctx.registry = &settings;
    ctx.waveAudio = &audio;
    Owner owner;
    Host host;
    PeerListener peers(ctx, host);
    auto* voice = new TVoice(ctx, &owner, nullptr, nullptr);
    if (!voice->InitAudio())
        return 1;
    voice->FToken = Token;
    RealTimeClock clock(audio);
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(TickMs);

    if (!talk) {
        peers.SetListenAddress(NetAddress::LocalHost());
        if (!peers.StartListener(QStringLiteral("0")))
            return 1;
        peers.ExpectVoice(Token, NetAddress::LocalHost());
        host.voice = voice;
        qsizetype heard = 0;
        audio.onWrite = [&](const char* data, int bytes) {
            for (int i = 0; i < bytes; ++i) {
                if (data[i] != Spoken(heard + i) && data[i] != char(0x80)) {
                    std::printf("wrong %lld\n", static_cast<long long>(heard + i));
                    break;
                }
            }
            heard += bytes;
            std::printf("out %lld %lld\n", static_cast<long long>(heard), MonotonicNanos());
            std::fflush(stdout);
        };
        // The speakers play at their pace, so the player's buffers come back.
        QObject::connect(&ticks, &QTimer::timeout, [&] { clock.Turn(); });
        ticks.start();
        std::printf("port %d\n", int(peers.ServerPort()));
        std::fflush(stdout);
        return app.exec();
    }

    if (argc < 4)
        return 2;
    const int buffers = std::atoi(argv[3]);
    voice->FPeerAddr = QStringLiteral("127.0.0.1");
    voice->FPeerPort = QString::fromLatin1(argv[2]);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (owner.started == 0)
            return;
        if (audio.input.isEmpty()) {
            // Both links up: the member starts speaking now.
            for (int k = 0; k < buffers; ++k)
                audio.input += QByteArray(BufferBytes, Spoken(qsizetype(k) * BufferBytes));
            std::printf("ready\n");
            voice->StartTalking();
            clock.Restart();
            return;
        }
        long long when = 0;
        if (clock.Turn(&when) > 0) {
            std::printf("in %lld %lld\n", static_cast<long long>(audio.inputTaken), when);
            std::fflush(stdout);
        }
    });
    ticks.start();
    voice->ConnectVoice();
    return app.exec();
}
