// The voice module between two members in one process: the set-up of both links on the real
// peer listener, sound both ways, sound in the same packet as a set-up line, wrong set-up
// lines, the gate, the volume, a microphone that does not open, and the teardown.

#include "VoiceRig.h"

#include "core/ParserModule.h"
#include "core/RegDataUnit.h"
#include "core/protocol/Commands.h"
#include "fakes/FreePort.h"
#include "fakes/TestMain.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Token shared by both modules and Ann's listener; the first link's PEER_VOICE_IN line must carry
// it, followed by "{p}", or the set-up fails.
constexpr int Token = 1234567;

// Line is a complete frame as sent on the wire, and Bare is the same frame without its line end,
// which is the form waitForLine matches against.
QByteArray Line(int command, const QString& params = {})
{
    return TPar::BuildFrame(command, params);
}

QByteArray Bare(int command, const QString& params = {})
{
    return TPar::StripLineEnd(Line(command, params));
}

// Bytes 20, 21, ... 239, 20, ...: loud everywhere and telling where they came from.
QByteArray Speech(int bytes, int from = 0)
{
    QByteArray b(bytes, Qt::Uninitialized);
    // The offset `from` shifts the pattern, so Speech(2 * 1024, 7) starts at byte 27 and can be
    // told apart from a buffer that starts at 20. The modulo 220 wraps it after byte 239.
    for (int i = 0; i < bytes; ++i)
        b[i] = char(20 + (from + i) % 220);
    return b;
}

void Settle()
{
    // Posted deferred deletes are delivered first, so objects released with deleteLater are gone
    // before the remaining events run and before the busy counts are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Bob's module opens its first link to `port`, as after his Accept.
void Dial(VoiceSide& bob, quint16 port)
{
    bob.voice->FToken = Token;
    bob.voice->FPeerAddr = QStringLiteral("127.0.0.1");
    bob.voice->FPeerPort = QString::number(port);
    // ConnectVoice uses the token, address and port set just above, so they must be assigned
    // before it is called.
    bob.voice->ConnectVoice();
}

// The inviter's first link, greeted, once Bob's 3099 with the token came on it; null when not.
RawLink* FirstLinkAsked(RawListener& ann)
{
    // Returns null when no link arrives. The listener then greets first, and only after that
    // greeting does the connector send its PEER_VOICE_IN line with the token.
    if (!ann.waitForConnection(1))
        return nullptr;
    RawLink& first = *ann.links[0];
    first.send(Line(PEER_HELLO));
    return first.waitForLine(Bare(PEER_VOICE_IN, QString::number(Token) + "{p}")) ? &first
                                                                                  : nullptr;
}

// Ann invited Bob: Ann's module waits behind her listener, Bob's opens both links.
class VoicePair : public ::testing::Test
{
protected:
    // Both sides are prepared, but Bob's ConnectVoice is left to connect(), so a test can change
    // either side before the links open.
    void SetUp() override
    {
        ASSERT_TRUE(ann.make());
        ASSERT_TRUE(bob.make());
        ann.voice->FToken = Token;
        annListener.listener().ExpectVoice(Token, NetAddress::LocalHost());
        bob.voice->FToken = Token;
        bob.voice->FPeerAddr = QStringLiteral("127.0.0.1");
        bob.voice->FPeerPort = QString::number(annListener.port());
    }

    void TearDown() override
    {
        // Deleting through data() is harmless when the pointer is already null, as it is after
        // AnEndFromTheModulesOwnEventTearsDownOnce releases Ann's module. After Settle, each freed
        // module must have given back its busy count.
        delete ann.voice.data();
        delete bob.voice.data();
        Settle();
        EXPECT_EQ(ann.busy.Count(), 0);
        EXPECT_EQ(bob.busy.Count(), 0);
    }

    bool connect()
    {
        bob.voice->ConnectVoice();
        // Both waits must succeed: first both modules are active, then each owner has been told of
        // the start exactly once.
        return kivWaitFor([&] { return ann.voice->Active() && bob.voice->Active(); }) &&
               kivWaitFor([&] { return ann.owner.started == 1 && bob.owner.started == 1; });
    }

    VoiceSide ann;
    VoiceSide bob;
    // Declared after `ann`, so it is built after Ann's side and destroyed before it.
    VoiceListener annListener{ann};
};

TEST_F(VoicePair, BothLinksComeUpAndSoundTravelsBothWays)
{
    ASSERT_TRUE(connect());
    // The link that came with 3099 is Ann's receiving one.
    EXPECT_EQ(ann.voice->InLink()->peerPort(), bob.voice->OutLink()->localPort());
    EXPECT_EQ(ann.voice->OutLink()->peerPort(), bob.voice->InLink()->localPort());
    EXPECT_EQ(ann.owner.statuses.last(), "Voice is connected");
    EXPECT_EQ(bob.owner.statuses.last(), "Voice is connected");
    // While a voice chat is up, Ann's module holds one busy count, which TearDown expects to fall
    // back to zero.
    EXPECT_EQ(ann.busy.Count(), 1);

    // Bob holds Talk: each 1024-byte buffer reaches Ann's speakers as it was recorded.
    bob.audio.input = Speech(3 * 1024);
    bob.voice->StartTalking();
    // Three buffers of 160 each plus 20 to spare, so all three recorded buffers complete.
    RunClocks({&bob.audio}, 3 * 160 + 20);
    ASSERT_TRUE(kivWaitFor([&] { return ann.audio.written.size() >= 3 * 1024; }));
    // Only the first 3 * 1024 bytes are compared. They must match byte for byte, so order and
    // content survive the trip.
    EXPECT_EQ(ann.audio.written.left(3 * 1024), bob.audio.input);
    bob.voice->StopTalking();
    EXPECT_FALSE(ann.owner.inLevels.isEmpty());
    EXPECT_FALSE(bob.owner.outLevels.isEmpty());

    // And Ann answers.
    ann.audio.input = Speech(2 * 1024, 7);
    ann.voice->StartTalking();
    RunClocks({&ann.audio}, 2 * 160 + 20);
    ASSERT_TRUE(kivWaitFor([&] { return bob.audio.written.size() >= 2 * 1024; }));
    EXPECT_EQ(bob.audio.written.left(2 * 1024), ann.audio.input);
    ann.voice->StopTalking();

    // Either side ending ends the other's once.
    ann.voice->CloseVoice();
    ASSERT_TRUE(kivWaitFor([&] { return bob.owner.ended == 1; }));
    // Ann's own CloseVoice also counts as one end. After Settle, Bob's count is checked again so
    // that no second end arrives late from deferred deletes.
    EXPECT_EQ(ann.owner.ended, 1);
    EXPECT_EQ(bob.owner.lines.last(), "Voice Connection Closed...");
    Settle();
    EXPECT_EQ(bob.owner.ended, 1);
    EXPECT_TRUE(annListener.errors.isEmpty()) << annListener.errors.join('\n').toStdString();
}

TEST_F(VoicePair, TheIncomingMeterFallsToZeroAtTheNextTick)
{
    ASSERT_TRUE(connect());
    bob.audio.input = Speech(1024);
    bob.voice->StartTalking();
    RunClocks({&bob.audio}, 180);
    ASSERT_TRUE(kivWaitFor([&] { return ann.audio.written.size() >= 1024; }));
    ASSERT_FALSE(ann.owner.inLevels.isEmpty());
    EXPECT_NE(ann.owner.inLevels.last(), 0);
    // A short interval brings the next meter tick quickly. With no new sound since the last
    // buffer, that tick must report 0.
    ann.voice->MeterTimer()->setInterval(10);
    ASSERT_TRUE(kivWaitFor([&] { return ann.owner.inLevels.last() == 0; }));
}

// A module that ends itself from one of its own socket events tears down once; the owner's
// release waits until that event has returned.
TEST_F(VoicePair, AnEndFromTheModulesOwnEventTearsDownOnce)
{
    ASSERT_TRUE(connect());
    // Ann's owner frees her module from inside its end callback. The pointer turning null shows
    // that the release ran, and the end is still counted once.
    ann.owner.releaseOnEnd = ann.voice;
    bob.voice->CloseVoice();
    ASSERT_TRUE(kivWaitFor([&] { return ann.voice.isNull(); }));
    EXPECT_EQ(ann.owner.ended, 1);
    EXPECT_EQ(ann.busy.Count(), 0);
}

// --- The gate --------------------------------------------------------------------------------

struct GateCase
{
    const char* name;
    // Offsets 32, 64 and 992 are ones the gate reads; 33 is not, according to the cases below.
    int offset;     // where the one odd byte lies
    quint8 value;   // its value; every other byte is silence
    bool handsFree; // Auto Voice
    bool travels;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const GateCase& c, std::ostream* os)
{
    *os << c.name;
}

class Gate : public VoicePair, public ::testing::WithParamInterface<GateCase>
{
};

TEST_P(Gate, OnlyLoudBuffersTravelWithAutoVoice)
{
    const GateCase& c = GetParam();
    ASSERT_TRUE(connect());
    bob.owner.handsFree = c.handsFree;
    QByteArray buffer = Silence(1024);
    buffer[c.offset] = char(c.value);
    const QByteArray marker = Speech(1024);
    // Cleared so that last() refers to the level of the buffer sent next.
    bob.owner.outLevels.clear();
    bob.voice->SendRecorded(reinterpret_cast<const quint8*>(buffer.constData()), 1024);
    if (!c.travels) {
        EXPECT_EQ(bob.owner.outLevels.last(), 0) << "a quiet buffer leaves the meter at 0";
    }
    // A loud buffer after it always travels: what came before it tells whether the first did.
    bob.voice->SendRecorded(reinterpret_cast<const quint8*>(marker.constData()), 1024);
    ASSERT_TRUE(kivWaitFor([&] { return ann.audio.written.endsWith(marker); }));
    EXPECT_EQ(ann.audio.written, c.travels ? buffer + marker : marker);
}

// As in the VoiceLevels table, 120 and 136 give level 6 and travel, while 121 and 135 give 4 and
// do not. A byte of 0 (level 100) at offset 33 stays unheard because the gate does not read that
// offset. Without Auto Voice, even pure silence is sent.
INSTANTIATE_TEST_SUITE_P(VoiceGate, Gate,
                         ::testing::Values(GateCase{"Silence", 32, 128, true, false},
                                           GateCase{"Byte120IsLoud", 32, 120, true, true},
                                           GateCase{"Byte121IsQuiet", 64, 121, true, false},
                                           GateCase{"Byte135IsQuiet", 992, 135, true, false},
                                           GateCase{"Byte136IsLoud", 992, 136, true, true},
                                           GateCase{"UnsampledByteIsNotHeard", 33, 0, true, false},
                                           GateCase{"WithoutAutoVoiceSilenceTravels", 32, 128,
                                                    false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VoiceLevels, OfSampleBytes)
{
    // Pairs of sample byte and expected level: 128 is silence at 0, and 0 is the loudest at 100.
    const std::pair<int, int> levels[] = {{128, 0}, {0, 100}, {255, 98}, {120, 6},
                                          {121, 4}, {135, 4}, {136, 6},  {64, 50}};
    for (const auto& [byte, level] : levels)
        EXPECT_EQ(VoiceLevel(quint8(byte)), level) << byte;
}

// --- Volume ----------------------------------------------------------------------------------

TEST(VoiceVolume, PositionsAndTheirValues)
{
    // Position 0 is full volume and 10 is mute. Each value repeats one 16-bit level in both
    // halves; for example, position 5 gives 0x7FFF in each half.
    const std::pair<int, quint32> table[] = {{0, 0xFFFFFFFF}, {1, 0xE665E665}, {2, 0xCCCCCCCC},
                                             {3, 0xB332B332}, {4, 0x99999999}, {5, 0x7FFF7FFF},
                                             {6, 0x66666666}, {7, 0x4CCC4CCC}, {8, 0x33333333},
                                             {9, 0x19991999}, {10, 0}};
    for (const auto& [position, value] : table)
        EXPECT_EQ(VoiceVolumeValue(position), value) << position;
    // Positions outside 0..10 yield 0, the same value as position 10.
    EXPECT_FALSE(VoiceVolumeValue(-1));
    EXPECT_FALSE(VoiceVolumeValue(11));
}

TEST(VoiceVolume, SetOnTheOutputDeviceWhichItOpens)
{
    VoiceSide side;
    ASSERT_TRUE(side.make());
    // No output device exists until SetVolume, which opens one at 6400 samples per second.
    EXPECT_EQ(side.audio.openOut(), nullptr);
    side.voice->SetVolume(5);
    WaveOut* out = side.audio.openOut();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->format().samplesPerSec, 6400);
    quint32 volume = 0;
    out->getVolume(volume);
    EXPECT_EQ(volume, 0x7FFF7FFFu);
    side.voice->SetVolume(10);
    out->getVolume(volume);
    EXPECT_EQ(volume, 0u);
    // Position 11 yields 0 from VoiceVolumeValue, yet the device keeps its previous value. Here
    // that is also 0, from position 10.
    side.voice->SetVolume(11); // outside the bar: nothing changes
    out->getVolume(volume);
    EXPECT_EQ(volume, 0u);
    delete side.voice.data();
}

// --- Audio preparation and the microphone ----------------------------------------------------

TEST(VoiceAudio, TheStoredFrequencyNeverReachesADevice)
{
    VoiceSide side;
    // An integer stored as InDevice is taken as the input device id. The output, with nothing
    // stored, stays at -1, and make opens no microphone.
    TReg(side.m.ctx).WriteInteger("Voice", "InDevice", 0);
    ASSERT_TRUE(side.make());
    EXPECT_EQ(side.voice->Recorder().AudioFrequency(), 6400);
    EXPECT_EQ(side.voice->Player().AudioFrequency(), 6400);
    EXPECT_EQ(side.voice->Recorder().GetWavInDeviceID(), 0);
    EXPECT_EQ(side.voice->Player().GetWavOutDeviceID(), -1);
    EXPECT_EQ(side.audio.inOpenings.size(), 0);
    delete side.voice.data();
}

// A stored device of another type (an old or hand-edited store) means the default device, not
// a voice chat that cannot start.
TEST(VoiceAudio, AStoredDeviceThatDoesNotReadIsTheDefault)
{
    VoiceSide side;
    // A string where an integer is expected reads as the default -1, while the integer 0 in
    // OutDevice is used as stored.
    TReg(side.m.ctx).WriteString("Voice", "InDevice", "headset");
    TReg(side.m.ctx).WriteInteger("Voice", "OutDevice", 0);
    ASSERT_TRUE(side.make());
    EXPECT_EQ(side.voice->Recorder().GetWavInDeviceID(), -1);
    EXPECT_EQ(side.voice->Player().GetWavOutDeviceID(), 0);
    delete side.voice.data();
}

TEST(VoiceAudio, ARefusedFormatMeansNoVoice)
{
    VoiceSide side;
    // Every format at 6400 samples per second is refused, so make fails. The half-built module
    // still holds a busy count until it is deleted.
    side.audio.accepts = [](int, const WaveFormat& f) { return f.samplesPerSec != 6400; };
    EXPECT_FALSE(side.make());
    EXPECT_EQ(side.busy.Count(), 1) << "the module counts until it is freed";
    delete side.voice.data();
    EXPECT_EQ(side.busy.Count(), 0);
}

TEST_F(VoicePair, AMicrophoneThatDoesNotOpenIsToldNotSilent)
{
    ASSERT_TRUE(connect());
    // With this result the microphone open fails. The failure must appear once, as the same text
    // in the lines, in the status and in the log.
    bob.audio.openInResult = WaveResult::Allocated;
    bob.voice->StartTalking();
    ASSERT_FALSE(bob.owner.lines.isEmpty());
    EXPECT_TRUE(
        bob.owner.lines.last().startsWith("Your microphone could not be opened: waveInOpen: "))
        << bob.owner.lines.last().toStdString();
    EXPECT_EQ(bob.owner.statuses.last(), bob.owner.lines.last());
    EXPECT_EQ(bob.owner.log, QStringList{bob.owner.lines.last()});
    EXPECT_TRUE(bob.voice->Active()) << "the voice chat stays up";
    // The next press tries again.
    bob.audio.openInResult = WaveResult::NoError;
    bob.voice->StartTalking();
    EXPECT_TRUE(bob.voice->Recorder().Recording());
}

// --- Set-up lines with a partner without a module --------------------------------------------

// Sound that the connector sends right behind its 3099 line reaches the listening side's
// speakers.
TEST(VoiceSetUp, SoundBehindTheFirstLineOnTheListeningSide)
{
    VoiceSide ann;
    ASSERT_TRUE(ann.make());
    ann.voice->FToken = Token;
    VoiceListener listener(ann);
    listener.listener().ExpectVoice(Token, NetAddress::LocalHost());

    // The raw link plays a connector without a module, and the listener greets it first.
    RawLink raw;
    raw.connectTo(listener.port());
    ASSERT_TRUE(raw.waitForLine(Bare(PEER_HELLO)));
    const QByteArray sound = Speech(700);
    // The sound is appended to the same send as the 3099 line, so the module must pass on bytes
    // that follow the line in one read.
    raw.send(Line(PEER_VOICE_IN, QString::number(Token) + "{p}") + sound);
    ASSERT_TRUE(raw.waitForLine(Bare(PEER_VOICE_IN_OK)));
    ASSERT_TRUE(kivWaitFor([&] { return ann.audio.written.size() >= sound.size(); }));
    EXPECT_EQ(ann.audio.written, sound);
    EXPECT_EQ(ann.owner.started, 0) << "the controls wait for the second link";
    delete ann.voice.data();
}

// Sound that the listener sends in the same packet as 3105 reaches the connector's speakers.
TEST(VoiceSetUp, SoundInThePacketOfTheLastLineOnTheConnectingSide)
{
    // Bob connects to a raw listener that plays Ann's side line by line.
    VoiceSide bob;
    ASSERT_TRUE(bob.make());
    RawListener ann;
    Dial(bob, ann.port());
    RawLink* first = FirstLinkAsked(ann);
    ASSERT_NE(first, nullptr);
    // Only after PEER_VOICE_IN_OK does Bob's module open its second link.
    first->send(Line(PEER_VOICE_IN_OK));
    ASSERT_TRUE(ann.waitForConnection(2));
    RawLink& second = *ann.links[1];
    second.send(Line(PEER_HELLO));
    ASSERT_TRUE(second.waitForLine(Bare(PEER_VOICE_OUT, QString::number(Token) + "{p}")));
    const QByteArray sound = Speech(900, 3);
    // PEER_VOICE_OUT_OK and sound share one send. Once this line arrives, the owner is told of the
    // start.
    second.send(Line(PEER_VOICE_OUT_OK) + sound);
    ASSERT_TRUE(kivWaitFor([&] { return bob.audio.written.size() >= sound.size(); }));
    EXPECT_EQ(bob.audio.written, sound);
    EXPECT_EQ(bob.owner.started, 1);
    EXPECT_TRUE(bob.voice->Active());
    delete bob.voice.data();
}

struct WrongLineCase
{
    const char* name;
    QByteArray line;
};

class WrongFirstLink : public ::testing::TestWithParam<WrongLineCase>
{
};

TEST_P(WrongFirstLink, EndsTheVoiceChatAndTheSecondLinkNeverOpens)
{
    VoiceSide bob;
    ASSERT_TRUE(bob.make());
    RawListener ann;
    Dial(bob, ann.port());
    RawLink* first = FirstLinkAsked(ann);
    ASSERT_NE(first, nullptr);
    first->send(GetParam().line);
    ASSERT_TRUE(first->waitClosed());
    EXPECT_EQ(bob.owner.ended, 1);
    EXPECT_EQ(bob.owner.started, 0);
    EXPECT_EQ(bob.owner.lines, QStringList{"Voice Connection Closed..."});
    EXPECT_FALSE(ann.waitForConnection(2, 300));
    delete bob.voice.data();
}

// A reply that belongs to the second link, a chat text line, and a line that is not a command at
// all.
INSTANTIATE_TEST_SUITE_P(VoiceSetUp, WrongFirstLink,
                         ::testing::Values(WrongLineCase{"OutOk", Line(PEER_VOICE_OUT_OK)},
                                           WrongLineCase{"ChatText",
                                                         Line(PEER_TEXT, "a{p}b{p}hi{p}{p}")},
                                           WrongLineCase{"NotACommand", "hello\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VoiceSetUp, ClosingWithOnlyTheFirstLinkEndsOnce)
{
    VoiceSide bob;
    ASSERT_TRUE(bob.make());
    RawListener ann;
    Dial(bob, ann.port());
    ASSERT_TRUE(ann.waitForConnection(1));
    // Waits until the first link is connected, so CloseVoice runs with only that link open.
    ASSERT_TRUE(kivWaitFor([&] { return bob.voice->OutLink()->isConnected(); }));
    bob.voice->CloseVoice();
    // A second CloseVoice must not end the chat again.
    bob.voice->CloseVoice();
    EXPECT_EQ(bob.owner.ended, 1);
    EXPECT_EQ(bob.voice->InLink(), nullptr);
    EXPECT_TRUE(ann.links[0]->waitClosed());
    delete bob.voice.data();
}

TEST(VoiceSetUp, ARefusedConnectionIsReportedAndEnds)
{
    // A port with no listener, so Bob's connection is refused.
    const quint16 port = FreePort();
    VoiceSide bob;
    ASSERT_TRUE(bob.make());
    Dial(bob, port);
    ASSERT_TRUE(kivWaitFor([&] { return bob.owner.ended == 1; }));
    EXPECT_EQ(bob.owner.lines.first(), "User is behind a firewall...connection refused");
    EXPECT_EQ(
        bob.owner.log,
        QStringList{"Private Chat Error 10061 : User is behind a firewall...connection refused"});
    // Besides the line and the log entry, a refusal sounds exactly one beep.
    EXPECT_EQ(bob.m.sounds.beeps, 1);
    delete bob.voice.data();
}

} // namespace
