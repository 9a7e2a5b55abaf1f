/*
 * Converts a PCM byte stream between Qt audio formats, one input frame at a time. readSample turns
 * each sample into a float near -1..1, and readFrame mixes the channels to the output count.
 * convert then interpolates linearly between the previous and current frame, and writeSample
 * encodes each output. m_prev, m_pos and a partial frame carry over between convert calls, so
 * chunks may be of any size; reset starts a new stream.
 */
#include "platform/media/WaveConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Divides by half the type's range: UInt8 200 gives (200-128)/128 = 0.5625, Int16 -32768 gives
// exactly -1.0 and 32767 just under 1; any other format reads as silence.
float readSample(const char* p, QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return (float(quint8(*p)) - 128.0f) / 128.0f;
    case QAudioFormat::Int16: {
        qint16 v;
        std::memcpy(&v, p, sizeof v);
        return float(v) / 32768.0f;
    }
    case QAudioFormat::Int32: {
        qint32 v;
        std::memcpy(&v, p, sizeof v);
        return float(double(v) / 2147483648.0);
    }
    case QAudioFormat::Float: {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default:
        return 0.0f;
    }
}

void writeSample(float value, char* p, QAudioFormat::SampleFormat format)
{
    // Floats out of range saturate here; the per-type clamps below catch +1.0, which scales one
    // past the top: Int16 32768 is stored as 32767, UInt8 256 as 255.
    const double v = std::clamp(double(value), -1.0, 1.0);
    switch (format) {
    case QAudioFormat::UInt8:
        *p = char(quint8(std::clamp(std::lround(v * 128.0 + 128.0), 0L, 255L)));
        break;
    case QAudioFormat::Int16: {
        const auto s = qint16(std::clamp(std::lround(v * 32768.0), -32768L, 32767L));
        std::memcpy(p, &s, sizeof s);
        break;
    }
    case QAudioFormat::Int32: {
        const auto s =
            qint32(std::clamp(std::llround(v * 2147483648.0), -2147483648LL, 2147483647LL));
        std::memcpy(p, &s, sizeof s);
        break;
    }
    case QAudioFormat::Float: {
        const auto s = float(v);
        std::memcpy(p, &s, sizeof s);
        break;
    }
    default:
        break;
    }
}

} // namespace

// Each count and rate is at least 1, so an invalid format cannot divide by zero in inputFor or
// convert; 8000 Hz in and 16000 out gives a step of 0.5.
WaveConverter::WaveConverter(const QAudioFormat& from, const QAudioFormat& to)
    : m_from(from), m_to(to), m_inChannels(std::max(1, from.channelCount())),
      m_outChannels(std::max(1, to.channelCount())), m_inFrame(std::max(1, from.bytesPerFrame())),
      m_outFrame(std::max(1, to.bytesPerFrame())),
      m_step(double(std::max(1, from.sampleRate())) / double(std::max(1, to.sampleRate()))),
      m_prev(m_outChannels, 0.0f), m_cur(m_outChannels, 0.0f), m_mixed(m_inChannels, 0.0f),
      m_out(m_outChannels, 0.0f)
{
}

void WaveConverter::reset()
{
    // Position 1.0 makes the next input frame's own values the first output, with the zeroed
    // m_prev as the frame before it.
    m_pos = 1.0;
    std::fill(m_prev.begin(), m_prev.end(), 0.0f);
    m_partial.clear();
}

qint64 WaveConverter::inputFor(qint64 outBytes) const
{
    const qint64 outFrames = std::max<qint64>(1, outBytes / m_outFrame);
    // 4096 bytes of 16-bit stereo output is 1024 frames; at a step of 0.5 that needs 512 input
    // frames, 1024 bytes of 16-bit mono.
    return std::max<qint64>(1, qint64(double(outFrames) * m_step)) * m_inFrame;
}

void WaveConverter::readFrame(const char* frame, float* samples)
{
    const int size = m_from.bytesPerSample();
    for (int c = 0; c < m_inChannels; ++c)
        m_mixed.data()[c] = readSample(frame + c * size, m_from.sampleFormat());
    const float* in = m_mixed.constData();
    // Equal counts copy, any count to mono averages, otherwise output channel c takes input c
    // modulo the input count.
    if (m_outChannels == m_inChannels) {
        std::copy(in, in + m_inChannels, samples);
    } else if (m_outChannels == 1) {
        float sum = 0;
        for (int c = 0; c < m_inChannels; ++c)
            sum += in[c];
        samples[0] = sum / float(m_inChannels);
    } else {
        for (int c = 0; c < m_outChannels; ++c)
            samples[c] = in[c % m_inChannels];
    }
}

void WaveConverter::writeFrame(const float* samples, char* out) const
{
    const int size = m_to.bytesPerSample();
    for (int c = 0; c < m_outChannels; ++c)
        writeSample(samples[c], out + c * size, m_to.sampleFormat());
}

void WaveConverter::convert(const char* data, qint64 bytes, QByteArray& out)
{
    if (bytes <= 0)
        return;
    if (!m_partial.isEmpty()) {
        const qint64 need = m_inFrame - m_partial.size();
        const qint64 n = std::min(need, bytes);
        m_partial.append(data, n);
        data += n;
        bytes -= n;
        if (m_partial.size() < m_inFrame)
            return;
        const QByteArray frame = m_partial;
        // Cleared before the nested call so that it takes the completed frame as whole input and
        // does not enter this branch again.
        m_partial.clear();
        convert(frame.constData(), frame.size(), out);
    }
    const qint64 frames = bytes / m_inFrame;
    for (qint64 f = 0; f < frames; ++f) {
        readFrame(data + f * m_inFrame, m_cur.data());
        // Output samples that fall after the previous frame (0) up to this one (1).
        while (m_pos <= 1.0) {
            const auto t = float(m_pos);
            for (int c = 0; c < m_outChannels; ++c)
                m_out[c] = m_prev[c] + (m_cur[c] - m_prev[c]) * t;
            const qsizetype at = out.size();
            out.resize(at + m_outFrame);
            writeFrame(m_out.constData(), out.data() + at);
            m_pos += m_step;
        }
        m_pos -= 1.0;
        // m_cur's old contents are overwritten by the next readFrame.
        std::swap(m_prev, m_cur);
    }
    const qint64 rest = bytes - frames * m_inFrame;
    if (rest > 0)
        m_partial.append(data + frames * m_inFrame, rest);
}
