// The recorder's ring of eight buffers on the scripted device.

#include "media/WavRecorder.h"
#include "WaveRig.h"
#include "fakes/PromptsScripted.h"
#include "media/WavPlayer.h"

#include <QList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A recorder in the voice format (8-bit mono, 6400 Hz, 1024-byte buffers) that keeps a copy of
// every buffer it hands on.
struct RecorderRig
{
    // Declared first so that the device outlives the recorder built on it.
    WaveAudioFake audio;
    PromptsScripted prompts;
    std::unique_ptr<TWavRecorder> rec;
    QList<QByteArray> samples;

    RecorderRig() { make(); }

    // The format is set after construction; 1024 samples at 8-bit mono make 1024-byte buffers, and
    // 6400 Hz fills one every 160 ms.
    void make(bool autoStart = false)
    {
        rec = std::make_unique<TWavRecorder>(audio, nullptr, &prompts);
        rec->SetAutoStart(autoStart);
        rec->SetAudioBitsPerSample(8);
        rec->SetAudioChannels(1);
        rec->SetSamplesPerBuffer(1024);
        rec->SetAudioFrequency(6400);
        // The bytes are copied at once because BufferData points into the ring, which the device
        // fills again once the buffer is requeued.
        QObject::connect(rec.get(), &TWavRecorder::OnSample, [this] {
            samples << QByteArray(reinterpret_cast<const char*>(rec->BufferData()),
                                  rec->BufferBytes());
        });
    }

    void run(int ms)
    {
        audio.advance(ms);
        deliverWaveMessages();
    }

    // The ring buffers the device holds, by number, given where the block starts.
    std::vector<int> queuedBuffers(const char* block) const
    {
        std::vector<int> ids;
        for (const WaveHeader* h : audio.openIn()->queued())
            ids.push_back(bufferIndex(h, block, 1024));
        return ids;
    }

    QByteArray heard() const
    {
        QByteArray all;
        for (const QByteArray& s : samples)
            all += s;
        return all;
    }
};

} // namespace

// The mapper, id -1, comes first only when its caps can be read; Mic B cannot be used and is left
// out, yet Mic C keeps its id 2. The same devices serve as outputs, so the player's list must
// match the recorder's.
TEST(WavRecorder, ListsDevicesWithTheMapperFirst)
{
    const struct
    {
        bool mapperReadable;
        QList<WaveAudioFake::Device> inputs;
        const char* list;
    } cases[] = {
        {true,
         {{"Mic A"}, {"Mic B", false}, {"Mic C"}},
         "-1: [default] Fake Sound Mapper\r\n0: Mic A\r\n2: Mic C\r\n"},
        {false, {{"Mic A"}}, "0: Mic A\r\n"},
        {true, {}, "-1: [default] Fake Sound Mapper\r\n"},
    };
    for (const auto& c : cases) {
        WaveAudioFake audio;
        audio.inMapper.capsReadable = c.mapperReadable;
        audio.inputs = c.inputs;
        audio.outMapper.capsReadable = c.mapperReadable;
        audio.outputs = c.inputs;
        TWavRecorder rec(audio);
        rec.SetAutoStart(false);
        TWavPlayer player(audio);
        EXPECT_EQ(rec.GetWavInDevicelist(), QString::fromLatin1(c.list));
        EXPECT_EQ(player.GetWavOutDeviceList(), QString::fromLatin1(c.list));
    }
}

// Entries go by 11025, 22050 and then 44100 Hz, mono before stereo and 8-bit before 16-bit,
// whatever the bit order; 0xFFF gives all twelve and an unreadable mapper gives none. The
// parameter list joins them with CR LF after each, and is empty when there are none.
TEST(WavRecorder, QualityListFollowsTheMapperInTheFixedOrder)
{
    const struct
    {
        bool readable;
        quint32 formats;
        QStringList list;
    } cases[] = {
        {true,
         WaveStandardFormat::F4M16 | WaveStandardFormat::F1S08 | WaveStandardFormat::F1M16,
         {"11025Hz, mono, 16bit", "11025Hz, stereo, 8bit", "44100Hz, mono, 16bit"}},
        {true,
         0xFFF,
         {"11025Hz, mono, 8bit", "11025Hz, mono, 16bit", "11025Hz, stereo, 8bit",
          "11025Hz, stereo, 16bit", "22050Hz, mono, 8bit", "22050Hz, mono, 16bit",
          "22050Hz, stereo, 8bit", "22050Hz, stereo, 16bit", "44100Hz, mono, 8bit",
          "44100Hz, mono, 16bit", "44100Hz, stereo, 8bit", "44100Hz, stereo, 16bit"}},
        {false, 0xFFF, {}},
    };
    for (const auto& c : cases) {
        WaveAudioFake audio;
        audio.inMapper = {"Mapper", c.readable, c.formats};
        audio.outMapper = audio.inMapper;
        TWavRecorder rec(audio);
        rec.SetAutoStart(false);
        TWavPlayer player(audio);
        EXPECT_EQ(rec.QualityList(), c.list);
        EXPECT_EQ(player.QualityList(), c.list);
        EXPECT_EQ(rec.GetAudioParametersList(),
                  c.list.isEmpty() ? QString() : c.list.join("\r\n") + "\r\n");
    }
}

// Eight buffers, seven queued: the first 160 ms fills buffer 0, which goes to the owner while
// buffer 7 is queued; the next completion requeues buffer 0 and hands out buffer 1, one block slot
// further on.
TEST(WavRecorder, VoiceRingQueuesSevenAndTheFirstCompletionRequeuesBufferSeven)
{
    RecorderRig r;
    r.audio.input = countingBytes(4096);
    r.rec->Reset();
    r.rec->Start();
    ASSERT_NE(r.audio.openIn(), nullptr);
    EXPECT_EQ(r.rec->BufferByteSize(), 1024);
    EXPECT_TRUE(r.rec->Recording());
    const char* block = r.audio.openIn()->queued().front()->data;
    EXPECT_EQ(r.queuedBuffers(block), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

    r.run(160);
    ASSERT_EQ(r.samples.size(), 1);
    EXPECT_EQ(r.samples[0], r.audio.input.left(1024));
    EXPECT_EQ(reinterpret_cast<const char*>(r.rec->BufferData()), block);
    EXPECT_EQ(r.queuedBuffers(block), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

    r.run(160);
    EXPECT_EQ(r.queuedBuffers(block), (std::vector<int>{2, 3, 4, 5, 6, 7, 0}));
    EXPECT_EQ(reinterpret_cast<const char*>(r.rec->BufferData()), block + 1024);
}

// Over 100 steps the sum is 3700 + 20 × (0 + 11 + 22 + 33 + 44) = 5900 ms, about 37760 bytes, or
// 36 full buffers, more than the 24 of three rounds.
TEST(WavRecorder, RecordsEveryByteInOrderRoundTheRing)
{
    RecorderRig r;
    r.audio.input = countingBytes(64 * 1024);
    r.rec->Reset();
    r.rec->Start();
    // Uneven steps, more than three times round the ring.
    for (int step = 0; step < 100; ++step)
        r.run(37 + step % 5 * 11);
    ASSERT_GE(r.samples.size(), 24);
    for (const QByteArray& s : r.samples)
        EXPECT_EQ(s.size(), 1024);
    // Every byte handed on must be the input's next byte, with no gap or repeat.
    EXPECT_EQ(r.heard(), r.audio.input.left(r.heard().size()));
    EXPECT_EQ(r.audio.openIn()->queued().size(), 7u);
}

// At 6400 bytes a second, 100 ms fills 640 bytes of buffer 0. At 160 ms buffer 0 is full and with
// the owner. At 400 ms, 2560 bytes make two full buffers plus 512 bytes, which come back third
// among the seven handed back after Reset.
TEST(WavRecorder, ResetHandsBackTheQueuedBuffersAndNoSoundTwice)
{
    const struct
    {
        int recordedMs; // before the reset
        QList<int> before;
        QList<int> returned; // bytes of each buffer handed back after Reset and Start
    } cases[] = {
        {0, {}, {0, 0, 0, 0, 0, 0, 0}},
        {100, {}, {640, 0, 0, 0, 0, 0, 0}},
        // The owner holds buffer 0, the one the restarted ring reaches first.
        {160, {1024}, {0, 0, 0, 0, 0, 0, 0}},
        {400, {1024, 1024}, {0, 0, 512, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recordedMs);
        RecorderRig r;
        r.audio.input = countingBytes(20 * 1024);
        r.rec->Reset();
        r.rec->Start();
        r.run(c.recordedMs);
        QList<int> sizes;
        for (const QByteArray& s : r.samples)
            sizes << int(s.size());
        EXPECT_EQ(sizes, c.before);

        r.rec->Reset();
        EXPECT_FALSE(r.rec->Recording());
        r.rec->Start();
        // The buffers taken back by Reset reach the owner only as posted completions, so they are
        // delivered before counting.
        deliverWaveMessages();
        sizes.clear();
        for (qsizetype i = c.before.size(); i < r.samples.size(); ++i)
            sizes << int(r.samples[i].size());
        EXPECT_EQ(sizes, c.returned);
        EXPECT_EQ(r.audio.openIn()->queued().size(), 7u);

        // Recording goes on from where the sound stopped, nothing repeated or lost.
        for (int i = 0; i < 10; ++i)
            r.run(160);
        EXPECT_EQ(r.heard(), r.audio.input.left(r.heard().size()));
        EXPECT_GE(r.heard().size(), 9 * 1024);
    }
}

TEST(WavRecorder, StopHandsBackThePartlyFilledBuffer)
{
    RecorderRig r;
    r.audio.input = countingBytes(4096);
    r.rec->Reset();
    r.rec->Start();
    // 210 ms records 1344 bytes: one full buffer is handed on and 320 bytes wait in the next.
    r.run(160 + 50);
    ASSERT_EQ(r.samples.size(), 1);
    r.rec->Stop();
    EXPECT_FALSE(r.rec->Recording());
    deliverWaveMessages();
    ASSERT_EQ(r.samples.size(), 2);
    // Stop hands back the partial buffer, bytes 1024 to 1343; at 8-bit mono, 320 bytes are 320
    // samples.
    EXPECT_EQ(r.samples[1], r.audio.input.mid(1024, 320));
    EXPECT_EQ(r.rec->BufferSamples(), 320);
    // The empty buffers stayed queued, the ring refilled; nothing more arrives while stopped.
    EXPECT_EQ(r.audio.openIn()->queued().size(), 7u);
    r.run(500);
    EXPECT_EQ(r.samples.size(), 2);
}

TEST(WavRecorder, SettingTheBufferSizeClosesTheDeviceEvenWhenUnchanged)
{
    RecorderRig r;
    r.rec->Reset();
    r.rec->Start();
    ASSERT_EQ(r.audio.inOpenings.size(), 1);
    // Even an unchanged size closes the device, so the next Start opens it a second time.
    r.rec->SetSamplesPerBuffer(1024);
    EXPECT_EQ(r.audio.openIn(), nullptr);
    EXPECT_FALSE(r.rec->Recording());
    r.rec->Start();
    EXPECT_EQ(r.audio.inOpenings.size(), 2);
}

// Both refusals run with both ways of clearing them: four cases.
TEST(WavRecorder, AFailedOpenIsTriedAgainOnlyAfterResetOrStop)
{
    const struct
    {
        const char* name;
        std::function<void(WaveAudioFake&)> refuse;
        QString message;
    } failures[] = {
        {"format refused",
         [](WaveAudioFake& a) { a.accepts = [](int, const WaveFormat&) { return false; }; },
         "waveInOpenQuery: " + WaveErrorText(WaveResult::BadFormat)},
        {"device busy", [](WaveAudioFake& a) { a.openInResult = WaveResult::Allocated; },
         "waveInOpen: " + WaveErrorText(WaveResult::Allocated)},
    };
    const struct
    {
        const char* name;
        std::function<void(TWavRecorder&)> clear;
    } clearers[] = {
        {"Reset", [](TWavRecorder& rec) { rec.Reset(); }},
        {"Stop", [](TWavRecorder& rec) { rec.Stop(); }},
    };
    for (const auto& f : failures) {
        for (const auto& c : clearers) {
            SCOPED_TRACE(std::string(f.name) + " / " + c.name);
            RecorderRig r;
            f.refuse(r.audio);
            try {
                r.rec->Start();
                ADD_FAILURE() << "no error raised";
            } catch (const EInOutError& e) {
                EXPECT_EQ(e.message(), f.message);
            }
            EXPECT_FALSE(r.rec->Recording());
            // After a failed open, Start neither queries the device nor raises again, and no
            // handle is left.
            const int queries = r.audio.inQueries;
            EXPECT_EQ(r.rec->GetHandle(), nullptr);
            r.rec->Start();
            EXPECT_EQ(r.audio.inQueries, queries);
            EXPECT_FALSE(r.rec->Recording());

            // Only Reset or Stop clears the failure, so the next Start queries once more and
            // raises again.
            c.clear(*r.rec);
            EXPECT_THROW(r.rec->Start(), EInOutError);
            EXPECT_EQ(r.audio.inQueries, queries + 1);
        }
    }
}

// The scripted device refuses 8000 Hz and any format that is not valid PCM, such as 12 bits or 3
// channels.
TEST(WavRecorder, QualityQueryOpensNothingAndAgreesWithOpening)
{
    RecorderRig r;
    r.audio.accepts = [](int, const WaveFormat& f) {
        return f.isValidPcm() && f.samplesPerSec != 8000;
    };
    const struct
    {
        int frequency, channels, bits;
        bool possible;
    } cases[] = {
        {6400, 1, 8, true},   {8000, 1, 8, false}, {6400, 2, 16, true},
        {6400, 1, 12, false}, {6400, 3, 8, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.rec->IsQualityPossible(c.frequency, c.channels, c.bits), c.possible)
            << c.frequency << " " << c.channels << " " << c.bits;
    // Asking about a quality must not open the device.
    EXPECT_TRUE(r.audio.inOpenings.isEmpty());

    // Each case then really opens, and the result must match both the earlier answer and
    // IsThisQualityPossible for the current settings.
    for (const auto& c : cases) {
        r.rec->SetAudioFrequency(c.frequency);
        r.rec->SetAudioChannels(c.channels);
        r.rec->SetAudioBitsPerSample(c.bits);
        r.rec->Reset();
        bool opened = true;
        try {
            r.rec->Start();
        } catch (const EInOutError&) {
            opened = false;
        }
        EXPECT_EQ(opened, c.possible);
        EXPECT_EQ(r.rec->IsThisQualityPossible(), c.possible);
        // Closing after each case makes the next one open afresh with its own format.
        r.rec->DestroyHandle();
    }
}

// 8-bit mono moves 64 per step from 0x80: 0x00 gives −128 × 64 = −8192 and 0x7f gives −64. For
// 16-bit, little-endian 0x8000 and 0x7fff give −32768 and 32767. In the stereo cases the pair is
// halved and rounded toward zero: −3 with 2 gives 0, and −3 with 0 gives −1.
TEST(WavRecorder, SampleValuesByFormat)
{
    const struct
    {
        int channels, bits;
        QByteArray bytes; // two frames
        int first, second;
    } cases[] = {
        {1, 8, QByteArray("\x00\x80", 2), -8192, 0},
        {1, 8, QByteArray("\xff\x7f", 2), 8128, -64},
        {1, 16, QByteArray("\x00\x80\xff\x7f", 4), -32768, 32767},
        {2, 8, QByteArray("\x00\x00\xff\xff", 4), -32768, 32512},
        {2, 16, QByteArray("\xfd\xff\x02\x00\xfd\xff\x00\x00", 8), 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        RecorderRig r;
        r.rec->SetAudioChannels(c.channels);
        r.rec->SetAudioBitsPerSample(c.bits);
        r.rec->SetAudioFrequency(1000);
        // Two samples per buffer at 1000 Hz make the 2 ms run fill exactly one buffer of the two
        // frames.
        r.rec->SetSamplesPerBuffer(2);
        r.audio.input = c.bytes;
        r.rec->Reset();
        r.rec->Start();
        r.run(2);
        ASSERT_EQ(r.samples.size(), 1);
        EXPECT_EQ(r.rec->BufferSamples(), 2);
        EXPECT_EQ(r.rec->GetIData(0), c.first);
        EXPECT_EQ(r.rec->GetIData(1), c.second);
        // Index 2 lies past the two recorded frames and reads as 0.
        EXPECT_EQ(r.rec->GetIData(2), 0); // past the recorded bytes
    }
}

TEST(WavRecorder, AutomaticStart)
{
    const struct
    {
        bool autoStart;
        bool refuse;
        bool recording;
        QStringList boxes;
    } cases[] = {
        {false, false, false, {}},
        {true, false, true, {}},
        {true,
         true,
         false,
         {"EInOutError waveInOpenQuery: " + WaveErrorText(WaveResult::BadFormat)}},
    };
    for (const auto& c : cases) {
        WaveAudioFake audio;
        if (c.refuse)
            audio.accepts = [](int, const WaveFormat&) { return false; };
        PromptsScripted prompts;
        TWavRecorder rec(audio, nullptr, &prompts);
        rec.SetAutoStart(c.autoStart);
        // Recording after deliverWaveMessages depends only on autoStart and on whether the format
        // is refused.
        deliverWaveMessages();
        EXPECT_EQ(rec.Recording(), c.recording);
        QStringList boxes;
        for (const auto& asked : prompts.asked) {
            EXPECT_EQ(asked.caption, "AudioIn auto-start");
            EXPECT_EQ(asked.buttons, Prompts::Buttons::Ok);
            boxes << asked.text;
        }
        // A refused auto-start shows one box, the error class name followed by its message, and
        // opens nothing.
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(audio.inOpenings.size(), c.recording ? 1 : 0);
    }
}

TEST(WavRecorder, CompletionsFromAClosedDeviceAreIgnored)
{
    RecorderRig r;
    r.audio.input = countingBytes(4096);
    r.rec->Reset();
    r.rec->Start();
    // 320 ms at 6400 bytes a second fills buffers 0 and 1, 2048 bytes, and only posts their
    // completions.
    r.audio.advance(320); // two completions posted, not yet handled
    r.rec->DestroyHandle();
    EXPECT_EQ(r.rec->BufferData(), nullptr);
    r.rec->Start(); // a new device
    // The two stale completions belong to the closed device and must hand on nothing.
    deliverWaveMessages();
    EXPECT_TRUE(r.samples.isEmpty());
    r.run(160);
    ASSERT_EQ(r.samples.size(), 1);
    // The scripted input has moved past the 2048 bytes the old device took, so the new device's
    // first buffer holds bytes 2048 to 3071.
    EXPECT_EQ(r.samples[0], r.audio.input.mid(2048, 1024));
}

TEST(WavRecorder, SettersTellOnlyOfChanges)
{
    RecorderRig r;
    int devices = 0, formats = 0;
    QObject::connect(r.rec.get(), &TWavRecorder::OnChangeDevice, [&] { ++devices; });
    QObject::connect(r.rec.get(), &TWavRecorder::OnAudioChanged, [&] { ++formats; });
    // Each of these values is already set, so neither signal fires.
    r.rec->SetWavInDeviceID(-1);
    r.rec->SetAudioFrequency(6400);
    r.rec->SetAudioChannels(1);
    r.rec->SetAudioBitsPerSample(8);
    EXPECT_EQ(devices + formats, 0);
    r.rec->Reset();
    r.rec->Start();
    // Changing the device and the bit depth fires each signal once.
    r.rec->SetWavInDeviceID(0);
    r.rec->SetAudioBitsPerSample(16);
    EXPECT_EQ(devices, 1);
    EXPECT_EQ(formats, 1);
    // The open device keeps what it was opened with.
    EXPECT_EQ(r.audio.inOpenings.size(), 1);
    EXPECT_EQ(r.audio.inOpenings[0].id, -1);
    EXPECT_EQ(r.audio.openIn()->format().bitsPerSample, 8);
}
