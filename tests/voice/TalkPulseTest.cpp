// What the partner receives of one press of Talk over the real wave backend: no more sound than
// the time Talk was held, and none of what was played before the press or after the release.
// It runs a PulseAudio server of its own with, besides the null source, a microphone that
// hears what is played to a sink of its own, so that tones of known loudness mark the moments.

#include "VoiceRig.h"

#include "core/ParserModule.h"
#include "core/RegDataUnit.h"
#include "core/protocol/Commands.h"
#include "fakes/OwnPulseServer.h"
#include "fakes/TestMain.h"
#include "platform/media/WaveAudio.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtMath>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

constexpr int Token = 4321;
constexpr int BytesPerSecond = 6400; // 8-bit mono at 6400 samples a second
// Loud is what only the tones before the press and after the release reach; the tone played
// while Talk is held lies between the two marks.
constexpr int Loud = 110;
constexpr int Marker = 50;
constexpr int LoudMark = 80;
constexpr int MarkerMark = 30;

QByteArray Line(int command, const QString& params = {})
{
    return TPar::BuildFrame(command, params);
}

QByteArray Bare(int command, const QString& params = {})
{
    return TPar::StripLineEnd(Line(command, params));
}

int Amplitude(char sample)
{
    return std::abs(int(quint8(sample)) - 128);
}

struct TalkCase
{
    const char* name;
    const char* microphone; // the device's name as the system lists it
    bool tones;             // whether the microphone hears the tones
};

class TalkPulse : public ::testing::TestWithParam<TalkCase>
{
protected:
    static void SetUpTestSuite()
    {
        server = new OwnPulseServer(
            {QStringLiteral("module-null-sink sink_name=tone "
                            "sink_properties=device.description=ToneOutput"),
             QStringLiteral("module-remap-source master=tone.monitor source_name=heard "
                            "source_properties=device.description=ToneInput")});
        QString why;
        if (!server->start(why))
            failure = why;
        else
            system = CreateWaveAudio().release();
    }

    static void TearDownTestSuite()
    {
        delete system;
        system = nullptr;
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        if (failure) {
            if (qEnvironmentVariableIntValue("KIV_TEST_PULSE") == 1)
                FAIL() << failure->toStdString();
            GTEST_SKIP() << failure->toStdString();
        }
        if (QStandardPaths::findExecutable(QStringLiteral("pacat")).isEmpty())
            GTEST_SKIP() << "pacat is not installed";
    }

    static int InDevice(const QString& name)
    {
        for (int id = 0; id < system->inDeviceCount(); ++id) {
            WaveDeviceCaps caps;
            if (system->inDeviceCaps(id, caps) == 0 && caps.productName == name)
                return id;
        }
        return -2;
    }

    static int OutDevice(const QString& name)
    {
        for (int id = 0; id < system->outDeviceCount(); ++id) {
            WaveDeviceCaps caps;
            if (system->outDeviceCaps(id, caps) == 0 && caps.productName == name)
                return id;
        }
        return -2;
    }

    // Plays `ms` of a 400 Hz tone of `amplitude` to the tone sink and returns once it is
    // played, the event loop running meanwhile.
    static bool PlayTone(int amplitude, int ms)
    {
        QByteArray tone(BytesPerSecond * ms / 1000, Qt::Uninitialized);
        for (qsizetype i = 0; i < tone.size(); ++i)
            tone[i] = char(128 + qRound(amplitude * qSin(2 * M_PI * 400 * i / BytesPerSecond)));
        QProcess pacat;
        pacat.start(QStringLiteral("pacat"),
                    {QStringLiteral("--playback"), QStringLiteral("--device=tone"),
                     QStringLiteral("--raw"), QStringLiteral("--format=u8"),
                     QStringLiteral("--rate=6400"), QStringLiteral("--channels=1"),
                     QStringLiteral("--latency-msec=20")});
        if (!pacat.waitForStarted(5000))
            return false;
        pacat.write(tone);
        pacat.closeWriteChannel();
        // It ends once the sink has played the last sample.
        return kivWaitFor([&] { return pacat.state() == QProcess::NotRunning; }, 15000) &&
               pacat.exitCode() == 0;
    }

    static inline OwnPulseServer* server = nullptr;
    static inline WaveAudio* system = nullptr;
    static inline std::optional<QString> failure;
};

TEST_P(TalkPulse, ThePartnerGetsOnlyWhatWasRecordedWhileTalkWasHeld)
{
    const TalkCase& c = GetParam();
    const int microphone = InDevice(QString::fromLatin1(c.microphone));
    ASSERT_GE(microphone, 0) << c.microphone << " is not listed";
    const int speakers = OutDevice(QStringLiteral("Null Output"));
    ASSERT_GE(speakers, 0) << "the null sink is not listed";

    VoiceSide bob;
    bob.m.ctx.waveAudio = system;
    TReg reg(bob.m.ctx);
    reg.WriteInteger(QStringLiteral("Voice"), QStringLiteral("InDevice"), microphone);
    reg.WriteInteger(QStringLiteral("Voice"), QStringLiteral("OutDevice"), speakers);
    ASSERT_TRUE(bob.make());

    // Ann invited Bob: her side is plain TCP, reading what Bob's module sends.
    RawListener ann;
    bob.voice->FToken = Token;
    bob.voice->FPeerAddr = QStringLiteral("127.0.0.1");
    bob.voice->FPeerPort = QString::number(ann.port());
    bob.voice->ConnectVoice();
    ASSERT_TRUE(ann.waitForConnection(1));
    RawLink& heard = *ann.links[0];
    heard.send(Line(PEER_HELLO));
    ASSERT_TRUE(heard.waitForLine(Bare(PEER_VOICE_IN, QString::number(Token) + "{p}")));
    heard.send(Line(PEER_VOICE_IN_OK));
    ASSERT_TRUE(ann.waitForConnection(2));
    RawLink& spoken = *ann.links[1];
    spoken.send(Line(PEER_HELLO));
    ASSERT_TRUE(spoken.waitForLine(Bare(PEER_VOICE_OUT, QString::number(Token) + "{p}")));
    spoken.send(Line(PEER_VOICE_OUT_OK));
    ASSERT_TRUE(kivWaitFor([&] { return bob.owner.started == 1; }));

    // Bob presses Talk a while after the chat began, the microphone open all that time.
    if (c.tones) {
        ASSERT_TRUE(PlayTone(Loud, 600));
        kivWaitFor([] { return false; }, 200);
    } else {
        kivWaitFor([] { return false; }, 1500);
    }
    heard.received.clear();

    QElapsedTimer held;
    held.start();
    bob.voice->StartTalking();
    ASSERT_TRUE(bob.voice->Recorder().Recording()) << bob.owner.lines.join('\n').toStdString();
    if (c.tones) {
        ASSERT_TRUE(PlayTone(Marker, 1000));
    } else {
        kivWaitFor([] { return false; }, 1000);
    }
    bob.voice->StopTalking();
    const qint64 heldMs = held.elapsed();

    if (c.tones) {
        ASSERT_TRUE(PlayTone(Loud, 300));
    }
    // What is on its way arrives.
    kivWaitFor([] { return false; }, 500);

    const QByteArray sound = heard.received;
    EXPECT_GT(sound.size(), 0);
    EXPECT_LE(sound.size(), heldMs * BytesPerSecond / 1000 + 64)
        << "Talk was held for " << heldMs << " ms";
    if (c.tones) {
        qsizetype loud = 0;
        qsizetype marked = 0;
        for (char sample : sound) {
            loud += Amplitude(sample) > LoudMark;
            marked += Amplitude(sample) > MarkerMark && Amplitude(sample) <= LoudMark;
        }
        EXPECT_EQ(loud, 0) << "sound from before the press or after the release";
        EXPECT_GT(marked, BytesPerSecond / 10) << "the tone played while Talk was held";
    }
    EXPECT_TRUE(bob.owner.log.isEmpty()) << bob.owner.log.join('\n').toStdString();
    bob.voice->CloseVoice();
    delete bob.voice.data();
}

INSTANTIATE_TEST_SUITE_P(Microphones, TalkPulse,
                         ::testing::Values(TalkCase{"NullSource", "Null Input", false},
                                           TalkCase{"HearsTones", "ToneInput", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
