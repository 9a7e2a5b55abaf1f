// The real backend over a PulseAudio server with a null source and a null sink, as
// scripts/test runs one (KIV_TEST_PULSE=1 there: a missing server is then a failure).

#include "fakes/TestMain.h"
#include "media/WavPlayer.h"
#include "media/WavRecorder.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/WaveAudio.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

bool pulseRequired()
{
    return qEnvironmentVariableIntValue("KIV_TEST_PULSE") == 1;
}

} // namespace

#define REQUIRE_PULSE_SERVER(audio)                                                                \
    do {                                                                                           \
        if ((audio).inDeviceCount() == 0 || (audio).outDeviceCount() == 0) {                       \
            if (pulseRequired())                                                                   \
                FAIL() << "no PulseAudio server with an input and an output is reachable";         \
            GTEST_SKIP() << "no PulseAudio server reachable (scripts/test starts one with null "   \
                            "devices); the real wave backend was not tried";                       \
        }                                                                                          \
    } while (false)

TEST(WavePulse, RecordsTheNullSourceInTheVoiceFormat)
{
    const std::unique_ptr<WaveAudio> system = CreateWaveAudio();
    WaveAudio& audio = *system;
    audio.inDeviceCount(); // the first call loads the media module
    ASSERT_TRUE(MediaBackendLoaded()) << MediaBackendFile().toStdString();
    REQUIRE_PULSE_SERVER(audio);
    TWavRecorder rec(audio);
    rec.SetAutoStart(false);
    rec.SetAudioBitsPerSample(8);
    rec.SetAudioChannels(1);
    rec.SetSamplesPerBuffer(1024);
    rec.SetAudioFrequency(6400);
    EXPECT_TRUE(rec.GetWavInDevicelist().startsWith("-1: [default] "))
        << rec.GetWavInDevicelist().toStdString();
    EXPECT_TRUE(rec.IsThisQualityPossible());
    EXPECT_EQ(rec.QualityList().size(), 12);

    QList<QByteArray> full;
    QObject::connect(&rec, &TWavRecorder::OnSample, [&] {
        if (rec.BufferBytes() == 1024)
            full << QByteArray(reinterpret_cast<const char*>(rec.BufferData()), 1024);
    });
    rec.Reset();
    rec.Start();
    ASSERT_TRUE(kivWaitFor([&] { return full.size() >= 4; }, 15000))
        << full.size() << " buffers recorded";
    rec.Stop();
    EXPECT_GE(rec.GetSamplePos(), 4u * 1024);

    // Talking again, as every press of a talk button does.
    rec.Reset();
    rec.Start();
    const qsizetype before = full.size();
    ASSERT_TRUE(kivWaitFor([&] { return full.size() >= before + 4; }, 15000))
        << full.size() - before << " buffers recorded after the restart";
    rec.Stop();
    // The null source is silent; unsigned 8-bit silence is 128.
    for (const QByteArray& b : full)
        EXPECT_EQ(b, QByteArray(1024, char(0x80)));
}

TEST(WavePulse, PlaysToTheNullSink)
{
    const std::unique_ptr<WaveAudio> system = CreateWaveAudio();
    WaveAudio& audio = *system;
    audio.inDeviceCount(); // the first call loads the media module
    ASSERT_TRUE(MediaBackendLoaded()) << MediaBackendFile().toStdString();
    REQUIRE_PULSE_SERVER(audio);
    const QString parec = QStandardPaths::findExecutable("parec");
    if (parec.isEmpty()) {
        if (pulseRequired())
            FAIL() << "parec (pulseaudio-utils) is missing";
        GTEST_SKIP() << "parec (pulseaudio-utils) is missing; cannot listen to the null sink";
    }
    // Listens to what the default sink plays.
    QProcess monitor;
    qint64 loud = 0;
    QObject::connect(&monitor, &QProcess::readyReadStandardOutput, [&] {
        for (char c : monitor.readAllStandardOutput())
            if (std::abs(int(quint8(c)) - 128) > 40)
                ++loud;
    });
    monitor.start(parec, {"--device=@DEFAULT_MONITOR@", "--format=u8", "--rate=6400",
                          "--channels=1", "--raw", "--latency-msec=20"});
    ASSERT_TRUE(monitor.waitForStarted(5000));

    TWavPlayer player(audio);
    player.SetAudioFrequency(6400);
    EXPECT_TRUE(player.GetWavOutDeviceList().startsWith("-1: [default] "));
    player.GetHandle()->setVolume(0xFFFFFFFF);
    // A 400 Hz square wave, 160 ms a chunk, kept flowing while the monitor listens.
    QByteArray tone(1024, Qt::Uninitialized);
    for (int i = 0; i < tone.size(); ++i)
        tone[i] = char(i / 8 % 2 ? 200 : 56);
    int chunks = 0;
    const bool heard = kivWaitFor(
        [&] {
            while (player.QueuedSlots() < 4) {
                player.Play(tone);
                ++chunks;
            }
            return loud >= 3200;
        },
        15000);
    EXPECT_TRUE(heard) << loud << " loud bytes heard after " << chunks << " chunks";
    // Every slot comes back once the sink has taken it.
    EXPECT_TRUE(kivWaitFor([&] { return player.QueuedSlots() == 0; }, 10000))
        << player.QueuedSlots();
    monitor.terminate();
    if (!monitor.waitForFinished(3000))
        monitor.kill();
    monitor.waitForFinished(3000);
}
