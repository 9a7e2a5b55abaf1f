// The wave layer itself: buffer rules, queued completions, error texts, format conversion.

#include "WaveRig.h"
#include "media/WavCommon.h"
#include "platform/media/WaveConvert.h"

#include <QList>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Counts the messages that arrive, by kind.
class MessageCounter : public QObject
{
public:
    // Message kinds in delivery order; the test compares the whole list, so both order and count
    // matter.
    QList<WaveMessage::Kind> kinds;
    // Only InData messages add an entry, so the length of this list is the number of buffers
    // handed back.
    QList<quint32> recorded; // bytesRecorded of each InData, as it arrives

    // Only events of the wave message type are counted and consumed; any other event goes on to
    // QObject. The header is read at delivery, so bytesRecorded is what the header holds when
    // deliverWaveMessages runs, not when the message was posted.
    bool event(QEvent* e) override
    {
        if (e->type() != WaveMessage::eventType())
            return QObject::event(e);
        auto* m = static_cast<WaveMessage*>(e);
        kinds << m->kind();
        if (m->kind() == WaveMessage::Kind::InData)
            recorded << m->header()->bytesRecorded;
        return true;
    }
};

// Builds a Qt format from the three fields the tests vary; all other fields keep QAudioFormat's
// defaults.
QAudioFormat qtFormat(int rate, int channels, QAudioFormat::SampleFormat sample)
{
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleFormat(sample);
    return f;
}

} // namespace

TEST(WaveLayer, CompletionsArriveAsMessagesAfterTheCall)
{
    WaveAudioFake audio;
    MessageCounter counter;
    std::unique_ptr<WaveIn> in;
    // 8-bit mono at 6400 Hz is 6400 bytes a second, which sets how far advance() fills the queued
    // headers below.
    ASSERT_EQ(audio.openIn(WaveMapper, WaveFormat::Pcm(6400, 1, 8), &counter, in), 0);
    char block[3 * 64];
    WaveHeader headers[3];
    for (int i = 0; i < 3; ++i) {
        headers[i].data = block + i * 64;
        headers[i].bufferLength = 64;
        // A header has to be prepared before it can be queued; queuing the same header a second
        // time while it is still queued gives StillPlaying.
        EXPECT_EQ(in->addBuffer(headers[i]), WaveResult::Unprepared);
        in->prepareHeader(headers[i]);
        EXPECT_EQ(in->addBuffer(headers[i]), WaveResult::NoError);
    }
    EXPECT_EQ(in->addBuffer(headers[0]), WaveResult::StillPlaying);
    in->start();
    // 15 ms at 6400 bytes a second is 96 bytes: header 0 takes 64 and is marked Done, header 1
    // takes the remaining 32.
    audio.advance(15); // 96 bytes: one buffer and a half
    EXPECT_TRUE(headers[0].flags & WaveHeaderFlag::Done);
    // reset hands back the headers still queued: header 1 with its partial 32 bytes and header 2
    // with none, which gives the recorded list 64, 32, 0.
    in->reset();
    EXPECT_TRUE(counter.kinds.isEmpty()); // nothing arrives inside the calls
    EXPECT_EQ(in->close(), WaveResult::NoError);

    // Posted messages are delivered only here, after close, so the one list holds open, the three
    // returned buffers and close in that order.
    deliverWaveMessages();
    using K = WaveMessage::Kind;
    EXPECT_EQ(counter.kinds, (QList<K>{K::InOpen, K::InData, K::InData, K::InData, K::InClose}));
    EXPECT_EQ(counter.recorded, (QList<quint32>{64, 32, 0}));
}

TEST(WaveLayer, ClosingRefusesWhileBuffersAreQueued)
{
    WaveAudioFake audio;
    std::unique_ptr<WaveOut> out;
    ASSERT_EQ(audio.openOut(WaveMapper, WaveFormat::Pcm(6400, 1, 8), nullptr, out), 0);
    char data[10] = {};
    WaveHeader h;
    h.data = data;
    h.bufferLength = sizeof data;
    out->prepareHeader(h);
    out->write(h);
    EXPECT_EQ(out->unprepareHeader(h), WaveResult::StillPlaying);
    EXPECT_EQ(out->close(), WaveResult::StillPlaying);
    out->reset();
    EXPECT_TRUE(h.flags & WaveHeaderFlag::Done);
    EXPECT_EQ(out->unprepareHeader(h), WaveResult::NoError);
    EXPECT_EQ(out->close(), WaveResult::NoError);
}

TEST(WaveLayer, ErrorTexts)
{
    QString layerText;
    // The BadFormat text comes from the getter and becomes the expected value, so the getter and
    // WaveErrorText have to agree on it.
    ASSERT_EQ(WaveGetErrorText(WaveResult::BadFormat, layerText), WaveResult::NoError);
    const struct
    {
        int result;
        QString text;
    } cases[] = {
        {WaveResult::BadFormat, layerText},
        {WaveResult::BadErrNum, "MMERR_???"},
        {WaveResult::NoDriver, "No driver present"},
        {WaveResult::NoMem, "Unable to allocate or lock memory"},
        {1234, ""},
    };
    // BadErrNum has a placeholder text of its own, while a number the layer does not know gives an
    // empty string.
    for (const auto& c : cases)
        EXPECT_EQ(WaveErrorText(c.result), c.text) << c.result;
}

TEST(WaveConvert, ConvertsTypeChannelsAndRateWhateverTheChunks)
{
    const struct
    {
        QAudioFormat from, to;
    } cases[] = {
        {qtFormat(6400, 1, QAudioFormat::UInt8), qtFormat(48000, 2, QAudioFormat::Int16)},
        {qtFormat(44100, 2, QAudioFormat::Float), qtFormat(6400, 1, QAudioFormat::UInt8)},
        {qtFormat(22050, 1, QAudioFormat::Int32), qtFormat(6400, 1, QAudioFormat::Int16)},
        {qtFormat(6400, 1, QAudioFormat::Int16), qtFormat(6400, 1, QAudioFormat::UInt8)},
    };
    for (const auto& c : cases) {
        // Tags failures with the source rate and channels, for example 6400 Hz mono gives 64001.
        SCOPED_TRACE(c.from.sampleRate() * 10 + c.from.channelCount());
        // One second of a 50 Hz sine at half scale, written with the converter itself.
        const int frames = c.from.sampleRate();
        QByteArray sine;
        // The test signal is made by converting float mono at the source rate into the source
        // format, so no resampling happens and the size check below holds: 6400 frames of one byte
        // each make 6400 bytes.
        WaveConverter writer(qtFormat(frames, 1, QAudioFormat::Float), c.from);
        {
            QByteArray f(frames * 4, Qt::Uninitialized);
            for (int i = 0; i < frames; ++i) {
                const float v = 0.5f * float(std::sin(2 * M_PI * 50 * i / frames));
                std::memcpy(f.data() + i * 4, &v, 4);
            }
            writer.convert(f.constData(), f.size(), sine);
        }
        ASSERT_EQ(sine.size(), frames * c.from.bytesPerFrame());

        WaveConverter whole(c.from, c.to);
        QByteArray once;
        whole.convert(sine.constData(), sine.size(), once);
        WaveConverter pieces(c.from, c.to);
        QByteArray piecewise;
        // Chunk sizes grow by 7 from 1 up to 995, then jump to 1002 and start again at 12, so
        // chunks end mid-frame and mid-sample; matching the one-call output byte for byte needs
        // the converter to carry partial input and resampling state across calls.
        for (qsizetype at = 0, n = 1; at < sine.size(); at += n, n = n % 997 + 7)
            pieces.convert(sine.constData() + at, std::min(n, sine.size() - at), piecewise);
        EXPECT_EQ(piecewise, once);

        // The tolerance is the output frames covered by one input frame, plus one: for 6400 to
        // 48000 Hz that is 7.5 + 1 frames around 48000.
        const qsizetype outFrames = once.size() / c.to.bytesPerFrame();
        // Outputs up to the last input frame's time; the rest waits for more input.
        EXPECT_NEAR(double(outFrames), double(c.to.sampleRate()),
                    double(c.to.sampleRate()) / c.from.sampleRate() + 1.0);

        // Back to float mono at the output rate: the same sine, within the 8-bit step.
        WaveConverter reader(c.to, qtFormat(c.to.sampleRate(), 1, QAudioFormat::Float));
        QByteArray back;
        reader.convert(once.constData(), once.size(), back);
        double worst = 0;
        const int rate = c.to.sampleRate();
        // The comparison starts at frame 2, and the largest deviation must stay below 0.03, which
        // leaves room for an 8-bit output where one step is 1/128 of half range.
        for (qsizetype i = 2; i < back.size() / 4; ++i) {
            float v;
            std::memcpy(&v, back.constData() + i * 4, 4);
            const double want = 0.5 * std::sin(2 * M_PI * 50 * double(i) / rate);
            worst = std::max(worst, std::abs(double(v) - want));
        }
        EXPECT_LT(worst, 0.03);
    }
}
