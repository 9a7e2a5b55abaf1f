// A voice chat over the real wave backend: two modules on loopback, each recording from and
// playing to a PulseAudio server's null devices (scripts/test starts one, KIV_TEST_PULSE=1).

#include "VoiceRig.h"

#include "fakes/TestMain.h"
#include "platform/media/WaveAudio.h"

#include <gtest/gtest.h>

namespace {

TEST(VoicePulse, TalksOverTheNullDevices)
{
    if (qEnvironmentVariableIntValue("KIV_TEST_PULSE") != 1)
        GTEST_SKIP() << "KIV_TEST_PULSE is not set: scripts/test runs this with null devices";
    // The system's sound devices, through the media module as the program gets them.
    const std::unique_ptr<WaveAudio> system = CreateWaveAudio();
    WaveAudio& real = *system;
    ASSERT_GT(real.inDeviceCount(), 0) << "no PulseAudio source reachable";
    ASSERT_GT(real.outDeviceCount(), 0) << "no PulseAudio sink reachable";

    VoiceSide ann;
    VoiceSide bob;
    ann.m.ctx.waveAudio = &real;
    bob.m.ctx.waveAudio = &real;
    ASSERT_TRUE(ann.make());
    ASSERT_TRUE(bob.make());
    VoiceListener listener(ann);
    ann.voice->FToken = 77;
    listener.listener().ExpectVoice(77, NetAddress::LocalHost());
    bob.voice->FToken = 77;
    bob.voice->FPeerAddr = "127.0.0.1";
    bob.voice->FPeerPort = QString::number(listener.port());
    bob.voice->ConnectVoice();
    ASSERT_TRUE(kivWaitFor([&] { return ann.owner.started == 1 && bob.owner.started == 1; }));
    ann.voice->SetVolume(2);
    bob.voice->SetVolume(2);

    // The null source is silent; without Auto Voice every buffer travels all the same.
    bob.voice->StartTalking();
    ASSERT_TRUE(bob.voice->Recorder().Recording()) << bob.owner.lines.join('\n').toStdString();
    const qsizetype fourBuffers = 4 * 1024 / VoiceLevelStep;
    ASSERT_TRUE(kivWaitFor([&] { return ann.owner.inLevels.size() >= fourBuffers; }, 15000))
        << ann.owner.inLevels.size() << " levels of received sound";
    for (int level : ann.owner.inLevels)
        EXPECT_EQ(level, 0);
    bob.voice->StopTalking();
    bob.voice->CloseVoice();
    ASSERT_TRUE(kivWaitFor([&] { return ann.owner.ended == 1; }));
    EXPECT_TRUE(ann.owner.log.isEmpty()) << ann.owner.log.join('\n').toStdString();
    EXPECT_TRUE(bob.owner.log.isEmpty()) << bob.owner.log.join('\n').toStdString();
    delete ann.voice.data();
    delete bob.voice.data();
}

} // namespace
