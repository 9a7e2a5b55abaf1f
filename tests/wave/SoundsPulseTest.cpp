// The sound effects of the program over a PulseAudio server with a null sink, as scripts/test
// runs one (KIV_TEST_PULSE=1 there: a missing server is then a failure).

#include "fakes/TestMain.h"
#include "ui/platform/SoundsQt.h"

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <gtest/gtest.h>

namespace {

TEST(SoundsPulse, ANewSoundCutsOffTheOnePlaying)
{
    if (QMediaDevices::audioOutputs().isEmpty()) {
        if (qEnvironmentVariableIntValue("KIV_TEST_PULSE") == 1)
            FAIL() << "no PulseAudio server with an output is reachable";
        GTEST_SKIP() << "no PulseAudio server reachable (scripts/test starts one)";
    }
    const QString sounds = qEnvironmentVariable("KIV_PROGRAM_DIR") + "/Sounds/";
    const QString longOne = sounds + "moo.wav";
    const QString other = sounds + "boing.wav";
    SoundsQt effects;
    effects.play(longOne);
    ASSERT_TRUE(kivWaitFor([&] { return effects.isPlaying(longOne); }));
    effects.play(other);
    EXPECT_FALSE(effects.isPlaying(longOne));
    EXPECT_TRUE(effects.isPlaying(other));
}

} // namespace

KIV_SOUND_TEST_MAIN(QApplication)
