/*
 * Fake wave input and output devices register themselves with the WaveAudioFake that opened them
 * and unregister on destruction, so advance() can move the clock of every open device. Opening
 * goes through one template that checks the id and format, applies a forced result, logs the
 * opening and makes the device. Caps and queries use the same device lists, with WaveMapper
 * accepted besides the numbered ids.
 */
#include "fakes/WaveAudioFake.h"

#include <algorithm>

namespace {

// Frames that `ms` more milliseconds hold at `rate`, carrying the remainder.
qint64 framesFor(int ms, int rate, qint64& remainder)
{
    // Carries the leftover in thousandths of a frame: at 22050 Hz, 10 ms gives 220500, so 220
    // frames with remainder 500; the next 10 ms gives 221000, so 221 frames with remainder 0.
    const qint64 total = qint64(ms) * rate + remainder;
    remainder = total % 1000;
    return total / 1000;
}

bool readCaps(const WaveAudioFake::Device& d, WaveDeviceCaps& caps)
{
    // Unreadable caps leave caps untouched and report failure; the caller picks the error code.
    if (!d.capsReadable)
        return false;
    caps.productName = d.name;
    caps.formats = d.formats;
    return true;
}

} // namespace

class WaveInFake : public WaveIn
{
public:
    WaveInFake(WaveAudioFake& system, const WaveFormat& format, QObject* callback)
        : WaveIn(format, callback), m_system(system)
    {
        m_system.m_ins.push_back(this);
    }
    // Unregistering here keeps advance() from calling a destroyed device.
    ~WaveInFake() override { std::erase(m_system.m_ins, this); }

    void advance(int ms)
    {
        // The remainder advances even while the device is not recording.
        const qint64 frames = framesFor(ms, format().samplesPerSec, m_remainder);
        if (!isRecording() || frames == 0)
            return;
        const qint64 bytes = frames * format().blockAlign;
        // mid past the end yields fewer bytes, and inputTaken moves only by what was actually
        // taken.
        QByteArray heard = m_system.input.mid(m_system.inputTaken, bytes);
        m_system.inputTaken += heard.size();
        // Pads the rest with silence: 0x80 for 8-bit samples, which are unsigned, and zero bytes
        // otherwise.
        if (heard.size() < bytes)
            heard.append(bytes - heard.size(), format().bitsPerSample == 8 ? char(0x80) : '\0');
        deliver(heard.constData(), heard.size());
    }

private:
    WaveAudioFake& m_system;
    qint64 m_remainder = 0;
};

class WaveOutFake : public WaveOut
{
public:
    WaveOutFake(WaveAudioFake& system, const WaveFormat& format, QObject* callback)
        : WaveOut(format, callback), m_system(system)
    {
        m_system.m_outs.push_back(this);
    }
    ~WaveOutFake() override { std::erase(m_system.m_outs, this); }

    int prepareHeader(WaveHeader& header) override
    {
        // Any nonzero forced result replaces the base call entirely.
        return m_system.outPrepareResult ? m_system.outPrepareResult
                                         : WaveOut::prepareHeader(header);
    }
    int unprepareHeader(WaveHeader& header) override
    {
        return m_system.outUnprepareResult ? m_system.outUnprepareResult
                                           : WaveOut::unprepareHeader(header);
    }
    int write(WaveHeader& header) override
    {
        // A forced failure hands nothing over, so neither written nor onWrite sees the buffer.
        if (m_system.outWriteResult)
            return m_system.outWriteResult;
        const int r = WaveOut::write(header);
        if (r == WaveResult::NoError) {
            m_system.written.append(header.data, header.bufferLength);
            if (m_system.onWrite)
                m_system.onWrite(header.data, int(header.bufferLength));
        }
        return r;
    }

    void advance(int ms)
    {
        const qint64 frames = framesFor(ms, format().samplesPerSec, m_remainder);
        QByteArray out(frames * format().blockAlign, Qt::Uninitialized);
        // takePending returns how many bytes were pending; played grows only by those, so an
        // underrun adds no silence.
        out.truncate(takePending(out.data(), out.size()));
        m_system.played += out;
    }

private:
    WaveAudioFake& m_system;
    qint64 m_remainder = 0;
};

WaveAudioFake::WaveAudioFake()
    : accepts([](int, const WaveFormat& format) { return format.isValidPcm(); })
{
}

WaveAudioFake::~WaveAudioFake() = default;

WaveIn* WaveAudioFake::openIn() const
{
    // Devices append themselves on construction, so the back is the latest one still open; nullptr
    // when none is open.
    return m_ins.empty() ? nullptr : m_ins.back();
}

WaveOut* WaveAudioFake::openOut() const
{
    return m_outs.empty() ? nullptr : m_outs.back();
}

void WaveAudioFake::advance(int ms)
{
    // Copies, since a completion handler never runs inside advance but a device may be added.
    const auto ins = m_ins;
    for (WaveInFake* d : ins)
        d->advance(ms);
    const auto outs = m_outs;
    for (WaveOutFake* d : outs)
        d->advance(ms);
}

int WaveAudioFake::check(const QList<Device>& list, int id, const WaveFormat& format) const
{
    // WaveMapper is accepted although it is not in the list; any other id must index the list.
    if (id != WaveMapper && (id < 0 || id >= list.size()))
        return WaveResult::BadDeviceId;
    return accepts(id, format) ? WaveResult::NoError : WaveResult::BadFormat;
}

int WaveAudioFake::capsOf(const Device& mapper, const QList<Device>& list, int id,
                          WaveDeviceCaps& caps)
{
    // A mapper with unreadable caps reports NoDriver, while a numbered device reports Error.
    if (id == WaveMapper)
        return readCaps(mapper, caps) ? WaveResult::NoError : WaveResult::NoDriver;
    if (id < 0 || id >= list.size())
        return WaveResult::BadDeviceId;
    return readCaps(list.at(id), caps) ? WaveResult::NoError : WaveResult::Error;
}

template <class Device, class Base>
int WaveAudioFake::openOf(const QList<WaveAudioFake::Device>& list, int forced, QList<Opening>& log,
                          int id, const WaveFormat& format, QObject* callback,
                          std::unique_ptr<Base>& device)
{
    // Checked first, so a forced result only replaces opens that would have succeeded; a bad id or
    // format still reports its own error.
    if (const int r = check(list, id, format))
        return r;
    if (forced)
        return forced;
    log.append({id, format, callback});
    // The device registers with this object in its constructor, so advance() drives it until it is
    // destroyed.
    device = std::make_unique<Device>(*this, format, callback);
    return WaveResult::NoError;
}

int WaveAudioFake::inDeviceCaps(int id, WaveDeviceCaps& caps)
{
    return capsOf(inMapper, inputs, id, caps);
}

int WaveAudioFake::queryIn(int id, const WaveFormat& format)
{
    // Counts every query, whether or not it succeeds.
    ++inQueries;
    return check(inputs, id, format);
}

int WaveAudioFake::openIn(int id, const WaveFormat& format, QObject* callback,
                          std::unique_ptr<WaveIn>& device)
{
    return openOf<WaveInFake>(inputs, openInResult, inOpenings, id, format, callback, device);
}

int WaveAudioFake::outDeviceCaps(int id, WaveDeviceCaps& caps)
{
    return capsOf(outMapper, outputs, id, caps);
}

int WaveAudioFake::queryOut(int id, const WaveFormat& format)
{
    ++outQueries;
    return check(outputs, id, format);
}

int WaveAudioFake::openOut(int id, const WaveFormat& format, QObject* callback,
                           std::unique_ptr<WaveOut>& device)
{
    return openOf<WaveOutFake>(outputs, openOutResult, outOpenings, id, format, callback, device);
}
