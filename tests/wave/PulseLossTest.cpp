// The sound server goes away while recording: the member's next step (releasing Talk,
// pressing it again, hanging up) must not touch what Qt freed with the stream. This test
// starts a PulseAudio server of its own so that it can kill it.

#include "fakes/OwnPulseServer.h"
#include "fakes/TestMain.h"
#include "media/WavRecorder.h"
#include "platform/media/WaveAudio.h"

#include <gtest/gtest.h>

TEST(PulseLoss, RecorderStopsAndResetsAfterTheServerDied)
{
    OwnPulseServer server;
    QString why;
    if (!server.start(why)) {
        if (qEnvironmentVariableIntValue("KIV_TEST_PULSE") == 1)
            FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    const std::unique_ptr<WaveAudio> system = CreateWaveAudio();
    ASSERT_GT(system->inDeviceCount(), 0);
    TWavRecorder rec(*system);
    rec.SetAutoStart(false);
    rec.SetAudioBitsPerSample(8);
    rec.SetAudioChannels(1);
    rec.SetSamplesPerBuffer(1024);
    rec.SetAudioFrequency(6400);
    int samples = 0;
    QObject::connect(&rec, &TWavRecorder::OnSample, [&] { ++samples; });
    rec.Reset();
    rec.Start();
    ASSERT_TRUE(kivWaitFor([&] { return samples >= 2; }, 15000));

    server.kill();
    // Qt learns of the loss, and drops the stream, from its event loop.
    kivWaitFor([] { return false; }, 2000);
    rec.Stop();
    rec.Reset();
    rec.Start();
    rec.Stop();
}
