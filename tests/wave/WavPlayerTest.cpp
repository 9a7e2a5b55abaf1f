// The player's ring of 100 slots on the scripted device.

#include "media/WavPlayer.h"
#include "WaveRig.h"

#include <QList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A player in the voice format: 8-bit mono at 6400 Hz, 4140-byte slots.
struct PlayerRig
{
    WaveAudioFake audio;
    // Declared after audio so that the device exists before the player takes a reference to it.
    TWavPlayer player{audio};

    PlayerRig()
    {
        player.SetAudioBitsPerSample(8);
        player.SetAudioChannels(1);
        player.SetAudioFrequency(6400);
    }

    // Advancing the scripted clock only posts completions; the player frees its slots once
    // deliverWaveMessages hands them over.
    void run(int ms)
    {
        audio.advance(ms);
        deliverWaveMessages();
    }

    // Gives the byte length of each header the device holds, in queue order, to show how a chunk
    // was split into slots.
    QList<quint32> queuedLengths() const
    {
        QList<quint32> lengths;
        for (const WaveHeader* h : audio.openOut()->queued())
            lengths << h->bufferLength;
        return lengths;
    }
};

} // namespace

// Either a first Play or a first volume call opens the device, with the format set in PlayerRig; a
// later Play and volume change must reuse that one opening, and the stored volume reads back
// unchanged.
TEST(WavPlayer, FirstPlayOrVolumeOpensTheDeviceAndLaterCallsReuseIt)
{
    const struct
    {
        const char* name;
        std::function<void(TWavPlayer&)> first;
    } cases[] = {
        {"Play", [](TWavPlayer& p) { p.Play(QByteArray(100, 'x')); }},
        {"volume", [](TWavPlayer& p) { p.GetHandle()->setVolume(0x7FFF7FFF); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig r;
        EXPECT_TRUE(r.audio.outOpenings.isEmpty());
        c.first(r.player);
        ASSERT_EQ(r.audio.outOpenings.size(), 1);
        EXPECT_EQ(r.audio.outOpenings[0].format.samplesPerSec, 6400);
        r.player.Play(QByteArray(100, 'y'));
        r.player.GetHandle()->setVolume(0xFFFFFFFF);
        EXPECT_EQ(r.audio.outOpenings.size(), 1);
        quint32 volume = 0;
        r.player.GetHandle()->getVolume(volume);
        EXPECT_EQ(volume, 0xFFFFFFFFu);
    }
}

TEST(WavPlayer, ChunksPlayInOrderWithoutGaps)
{
    PlayerRig r;
    // Three seconds of sound at 6400 one-byte samples per second, 19200 bytes.
    const QByteArray sound = countingBytes(6400 * 3);
    // Chunks of uneven sizes, some arriving while earlier ones still play.
    qsizetype at = 0;
    int step = 0;
    while (at < sound.size()) {
        // Because % binds before +, sizes run 700, 797, 894, and at step 10, 700 + 970 % 900 =
        // 770.
        const qsizetype n = std::min<qsizetype>(700 + step * 97 % 900, sound.size() - at);
        r.player.Play(sound.mid(at, n));
        at += n;
        // Every third chunk lets 100 ms of playback pass, so later chunks join a ring that is
        // partly played.
        if (++step % 3 == 0)
            r.run(100);
    }
    // 4000 ms is more than the 3000 ms the sound lasts, so every slot has been played and freed.
    r.run(4000);
    EXPECT_EQ(r.audio.played, sound);
    EXPECT_EQ(r.player.QueuedSlots(), 0);
}

TEST(WavPlayer, AFullRingDropsTheChunkAndThenTakesTheNextSlot)
{
    PlayerRig r;
    QByteArray expected;
    for (int i = 0; i < TWavPlayer::SlotCount; ++i) {
        // One hundred 10-byte chunks fill every slot, each tagged with a letter that repeats every
        // 26 slots.
        const QByteArray chunk(10, char('A' + i % 26));
        r.player.Play(chunk);
        expected += chunk;
    }
    EXPECT_EQ(r.player.QueuedSlots(), 100);
    const char* slot0 = r.audio.openOut()->queued().front()->data;

    r.player.Play(QByteArray(10, '!')); // dropped, nothing overwritten
    EXPECT_EQ(r.player.QueuedSlots(), 100);
    EXPECT_EQ(r.audio.openOut()->queued().size(), 100u);

    // At 6400 bytes per second, 2 ms plays 12 bytes, which finishes the 10-byte first slot and
    // frees only that one.
    r.run(2); // 12 bytes: the first slot is done
    EXPECT_EQ(r.player.QueuedSlots(), 99);
    r.player.Play(QByteArray(10, '#'));
    EXPECT_EQ(r.player.QueuedSlots(), 100);
    // The ring wraps: the freed first slot, with the same buffer address, is queued last.
    EXPECT_EQ(r.audio.openOut()->queued().back()->data, slot0);
    expected += QByteArray(10, '#');

    r.run(1000);
    EXPECT_EQ(r.audio.played, expected);
    EXPECT_EQ(r.player.QueuedSlots(), 0);
}

// With 8-bit mono a slot holds 4140 bytes, and 9000 = 4140 + 4140 + 720; a slot scales with the
// bytes per frame, so 16-bit mono or 8-bit stereo take 8280, and 16-bit stereo takes 16560, which
// holds the whole chunk.
TEST(WavPlayer, ALongChunkIsSpreadOverSlotsOfTheFormatsSize)
{
    const QByteArray chunk = countingBytes(9000);
    const struct
    {
        int bits, channels;
        QList<quint32> lengths;
    } cases[] = {
        {8, 1, {4140, 4140, 720}},
        {16, 1, {8280, 720}},
        {8, 2, {8280, 720}},
        {16, 2, {9000}},
    };
    for (const auto& c : cases) {
        // The trace reads bits and channels together, e.g. 161 for 16-bit mono.
        SCOPED_TRACE(c.bits * 10 + c.channels);
        PlayerRig r;
        r.player.SetAudioBitsPerSample(c.bits);
        r.player.SetAudioChannels(c.channels);
        r.player.Play(chunk);
        EXPECT_EQ(r.queuedLengths(), c.lengths);
        EXPECT_EQ(r.player.QueuedSlots(), c.lengths.size());
        r.run(2000);
        EXPECT_EQ(r.audio.played, chunk);
    }
}

// After 99 one-byte slots only one slot is left, so of the 9000-byte chunk only its first 4140
// bytes are queued and played; the rest is dropped.
TEST(WavPlayer, ALongChunkMeetingAFullRingKeepsWhatFits)
{
    PlayerRig r;
    for (int i = 0; i < TWavPlayer::SlotCount - 1; ++i)
        r.player.Play(QByteArray(1, 'a'));
    const QByteArray chunk = countingBytes(9000);
    r.player.Play(chunk);
    EXPECT_EQ(r.player.QueuedSlots(), 100);
    r.run(2000);
    EXPECT_EQ(r.audio.played, QByteArray(99, 'a') + chunk.left(4140));
}

TEST(WavPlayer, ANewDeviceIdWaitsForTheNextOpen)
{
    PlayerRig r;
    int changes = 0;
    QObject::connect(&r.player, &TWavPlayer::OnChangeDevice, [&] { ++changes; });
    r.player.Play(QByteArray(10, 'x'));
    // The first change of id tells OnChangeDevice and the repeat of the same id does not; the open
    // device keeps the mapper id -1 until it is closed.
    r.player.SetWavOutDeviceID(0);
    r.player.SetWavOutDeviceID(0);
    EXPECT_EQ(changes, 1);
    r.player.Play(QByteArray(10, 'y'));
    ASSERT_EQ(r.audio.outOpenings.size(), 1);
    EXPECT_EQ(r.audio.outOpenings[0].id, -1);

    // Setting the buffer size closes the device even at the same size, and the next Play reopens
    // it with id 0.
    r.player.SetBufSize(4140); // closes
    EXPECT_EQ(r.audio.openOut(), nullptr);
    EXPECT_EQ(r.player.QueuedSlots(), 0);
    r.player.Play(QByteArray(10, 'z'));
    ASSERT_EQ(r.audio.outOpenings.size(), 2);
    EXPECT_EQ(r.audio.outOpenings[1].id, 0);
}

TEST(WavPlayer, ErrorsNameTheCallThatFailed)
{
    const struct
    {
        const char* call;
        std::function<void(WaveAudioFake&)> fail;
        int result;
    } cases[] = {
        {"waveOutOpenQuery",
         [](WaveAudioFake& a) { a.accepts = [](int, const WaveFormat&) { return false; }; },
         WaveResult::BadFormat},
        {"waveOutOpen", [](WaveAudioFake& a) { a.openOutResult = WaveResult::Allocated; },
         WaveResult::Allocated},
        {"waveOutPrepareHeader",
         [](WaveAudioFake& a) { a.outPrepareResult = WaveResult::InvalidParam; },
         WaveResult::InvalidParam},
        {"waveOutWrite", [](WaveAudioFake& a) { a.outWriteResult = WaveResult::Error; },
         WaveResult::Error},
    };
    // For each refusal, Play raises EInOutError naming the failing call followed by the wave error
    // text, and no slot stays taken.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        PlayerRig r;
        c.fail(r.audio);
        try {
            r.player.Play(QByteArray(10, 'x'));
            ADD_FAILURE() << "no error raised";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.message(), QString(c.call) + ": " + WaveErrorText(c.result));
        }
        EXPECT_EQ(r.player.QueuedSlots(), 0);
    }
}

TEST(WavPlayer, AFailedUnprepareOnCompletionIsRaisedAndTheRingStillMoves)
{
    PlayerRig r;
    r.player.Play(QByteArray(10, 'x'));
    r.audio.advance(100);
    r.audio.outUnprepareResult = WaveResult::Error;
    // The completion is built by hand for the open device's serial, so ControlWndProc handles it
    // at once, before the device's own message.
    WaveMessage done(WaveMessage::Kind::OutDone, r.player.GetHandle()->serial(), nullptr);
    try {
        r.player.ControlWndProc(&done);
        ADD_FAILURE() << "no error raised";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.message(), "waveOutUnprepareHeader: " + WaveErrorText(WaveResult::Error));
    }
    // The slot is freed even though unprepare failed.
    EXPECT_EQ(r.player.QueuedSlots(), 0);
    // The device's own message for that slot is then one too many, and ignored.
    r.audio.outUnprepareResult = WaveResult::NoError;
    // The device's own completion for the same slot arrives after the ring has moved on and must
    // not free anything more.
    deliverWaveMessages();
    EXPECT_EQ(r.player.QueuedSlots(), 0);
}

TEST(WavPlayer, CompletionsFromAClosedDeviceAreIgnored)
{
    PlayerRig r;
    r.player.Play(QByteArray(4000, 'x'));
    // The pending completion belongs to the closed device; after reopening, it must not free the
    // new 10-byte slot, so one slot stays queued.
    r.player.DestroyHandle(); // hands the slot back through a message still to come
    r.player.Play(QByteArray(10, 'y'));
    deliverWaveMessages();
    EXPECT_EQ(r.player.QueuedSlots(), 1);
}
