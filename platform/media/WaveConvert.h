#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QVector>

// Converts a stream of PCM frames from one format to another: sample type, channel count
// (mono is spread to every channel, several are averaged to mono) and rate (linear
// interpolation). The backend uses it only when a device refuses the format a caller asked for.
class WaveConverter
{
public:
    WaveConverter(const QAudioFormat& from, const QAudioFormat& to);

    const QAudioFormat& from() const { return m_from; }
    const QAudioFormat& to() const { return m_to; }

    // Appends the converted frames of `bytes` to `out`. A trailing partial frame is kept for
    // the next call, as is the last frame, so that chunk boundaries leave no trace.
    void convert(const char* data, qint64 bytes, QByteArray& out);
    // Forgets the kept frames, as at a new start.
    void reset();
    // Input bytes that give about `outBytes` of output (at least one frame).
    qint64 inputFor(qint64 outBytes) const;

private:
    void readFrame(const char* frame, float* samples);
    void writeFrame(const float* samples, char* out) const;

    QAudioFormat m_from;
    QAudioFormat m_to;
    int m_inChannels;
    int m_outChannels;
    int m_inFrame;
    int m_outFrame;
    double m_step; // input frames per output frame
    // The next output's position in input frames after m_prev; the first output is the
    // first input frame itself.
    double m_pos = 1.0;
    QVector<float> m_prev;
    QVector<float> m_cur;
    QVector<float> m_mixed; // one input frame
    QVector<float> m_out;   // one output frame
    QByteArray m_partial;
};
