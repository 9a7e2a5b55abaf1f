#include "platform/media/WaveAudioQt.h"

#include "platform/media/WaveConvert.h"

#include <QAudioSink>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace {

constexpr qint64 chunkBytes = 4096;
constexpr int pumpIntervalMs = 10;

int findDevice(const QList<QAudioDevice>& list, const QAudioDevice& defaultDevice, int id,
               QAudioDevice& device)
{
    if (id == WaveMapper) {
        if (defaultDevice.isNull())
            return WaveResult::NoDriver;
        device = defaultDevice;
        return WaveResult::NoError;
    }
    if (id < 0 || id >= list.size())
        return WaveResult::BadDeviceId;
    device = list.at(id);
    return WaveResult::NoError;
}

int findInput(int id, QAudioDevice& device)
{
    return findDevice(QMediaDevices::audioInputs(), QMediaDevices::defaultAudioInput(), id, device);
}

int findOutput(int id, QAudioDevice& device)
{
    return findDevice(QMediaDevices::audioOutputs(), QMediaDevices::defaultAudioOutput(), id,
                      device);
}

int query(const QAudioDevice& device, const WaveFormat& format)
{
    if (!format.isValidPcm())
        return WaveResult::BadFormat;
    return WaveAudioQt::deviceFormat(device, format).isValid() ? WaveResult::NoError
                                                               : WaveResult::BadFormat;
}

void fillCaps(const QAudioDevice& device, WaveDeviceCaps& caps)
{
    caps.productName = device.description();
    caps.formats = 0;
    for (int frequency : {11025, 22050, 44100})
        for (int channels : {1, 2})
            for (int bits : {8, 16})
                if (query(device, WaveFormat::Pcm(frequency, channels, bits)) ==
                    WaveResult::NoError)
                    caps.formats |= WaveStandardFormat::bitFor(frequency, channels, bits);
}

// Recording through a QAudioSource. Qt 6.4's PulseAudio source reports no bytes available on
// its I/O device, so readAll() gives nothing: it is read with read() until that returns 0.
//
// Sound is handed on no faster than the clock since the start: a source may hand over more
// than that at once (PulseAudio's null source gives a new stream at once as much silence as
// the time it has been open, up to two seconds, which went to the partner with every press of
// Talk). What runs ahead waits for the clock, up to a quarter of a second of it, and what is
// still ahead when recording stops was never recorded and is dropped.
class WaveInQt : public WaveIn
{
public:
    WaveInQt(const QAudioDevice& device, const WaveFormat& format, const QAudioFormat& opened,
             QObject* callback)
        : WaveIn(format, callback), m_source(device, opened)
    {
        const QAudioFormat wanted = WaveAudioQt::toQt(format);
        if (opened != wanted)
            m_convert.emplace(opened, wanted);
        m_converted.reserve(chunkBytes * 4);
    }

    ~WaveInQt() override { m_source.stop(); }

protected:
    void onStart() override
    {
        m_ahead.clear();
        m_handed = 0;
        m_clock.start();
        m_io = m_source.start();
        if (m_io)
            QObject::connect(m_io, &QIODevice::readyRead, this, [this] { pull(); });
    }

    void onStop() override
    {
        pull();
        halt();
    }

    void onReset() override { halt(); }

private:
    void halt()
    {
        if (m_io)
            QObject::disconnect(m_io, nullptr, this, nullptr);
        m_io = nullptr;
        m_source.stop();
        m_ahead.clear();
        if (m_convert)
            m_convert->reset();
    }

    void pull()
    {
        char buffer[chunkBytes];
        while (m_io) {
            const qint64 n = m_io->read(buffer, sizeof buffer);
            if (n <= 0)
                break;
            if (m_convert) {
                m_converted.clear();
                m_convert->convert(buffer, n, m_converted);
                take(m_converted.constData(), m_converted.size());
            } else {
                take(buffer, n);
            }
        }
        handOn();
    }

    void take(const char* data, qint64 bytes)
    {
        const qint64 room = std::max<qint64>(0, aheadLimit() - m_ahead.size());
        m_ahead.append(data, std::min(bytes, room));
    }

    void handOn()
    {
        const WaveFormat& f = format();
        const qint64 due = m_clock.elapsed() * f.avgBytesPerSec / 1000 - m_handed;
        qint64 n = std::min<qint64>(due, m_ahead.size());
        n -= n % std::max(1, f.blockAlign);
        if (n <= 0)
            return;
        deliver(m_ahead.constData(), n);
        m_handed += n;
        m_ahead.remove(0, n);
    }

    // A device whose clock runs a little fast would otherwise fall ever further behind.
    qint64 aheadLimit() const { return qint64(format().avgBytesPerSec) / 4; }

    QAudioSource m_source;
    // The source owns its stream and deletes it when the sound server goes away.
    QPointer<QIODevice> m_io;
    std::optional<WaveConverter> m_convert;
    QByteArray m_converted;
    QElapsedTimer m_clock; // since the start
    qint64 m_handed = 0;   // bytes handed on since the start
    QByteArray m_ahead;    // recorded bytes the clock has not reached yet
};

// Playing through a QAudioSink in push mode. A buffer counts as played once all of it has been
// handed to the sink; what the sink cannot take yet waits for the next pump.
class WaveOutQt : public WaveOut
{
public:
    WaveOutQt(const QAudioDevice& device, const WaveFormat& format, const QAudioFormat& opened,
              QObject* callback)
        : WaveOut(format, callback), m_sink(device, opened)
    {
        const QAudioFormat given = WaveAudioQt::toQt(format);
        if (opened != given)
            m_convert.emplace(given, opened);
        m_timer.setInterval(pumpIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { pump(); });
        m_io = m_sink.start();
    }

    ~WaveOutQt() override
    {
        m_timer.stop();
        m_sink.stop();
    }

protected:
    void onQueued() override { pump(); }

    void onReset() override
    {
        m_timer.stop();
        m_carry.clear();
        m_sink.stop();
        m_io = m_sink.start();
        if (m_convert)
            m_convert->reset();
    }

    void onClose() override
    {
        m_timer.stop();
        m_carry.clear();
        m_io = nullptr;
        m_sink.stop();
    }

    void onVolume(quint32 volume) override
    {
        const double left = double(volume & 0xFFFF) / 65535.0;
        const double right = double(volume >> 16) / 65535.0;
        m_sink.setVolume((left + right) / 2.0);
    }

private:
    void pump()
    {
        char buffer[chunkBytes];
        while (m_io) {
            qint64 room = m_sink.bytesFree();
            if (room <= 0)
                break;
            if (m_carry.isEmpty()) {
                if (!hasPending())
                    break;
                if (m_convert) {
                    const qint64 n = takePending(
                        buffer, std::min<qint64>(chunkBytes, m_convert->inputFor(room)));
                    m_convert->convert(buffer, n, m_carry);
                } else {
                    const qint64 n = takePending(buffer, std::min<qint64>(chunkBytes, room));
                    m_carry.append(buffer, n);
                }
                if (m_carry.isEmpty())
                    continue;
            }
            const qint64 written =
                m_io->write(m_carry.constData(), std::min(room, qint64(m_carry.size())));
            if (written <= 0)
                break;
            m_carry.remove(0, written);
        }
        if (m_io && (hasPending() || !m_carry.isEmpty())) {
            if (!m_timer.isActive())
                m_timer.start();
        } else {
            m_timer.stop();
        }
    }

    QAudioSink m_sink;
    QPointer<QIODevice> m_io; // as for the source
    QTimer m_timer;
    std::optional<WaveConverter> m_convert;
    QByteArray m_carry; // converted bytes the sink has not taken yet
};

using FindDevice = int (*)(int id, QAudioDevice& device);

int capsOf(FindDevice find, int id, WaveDeviceCaps& caps)
{
    QAudioDevice device;
    if (const int r = find(id, device))
        return r;
    fillCaps(device, caps);
    return WaveResult::NoError;
}

int queryOf(FindDevice find, int id, const WaveFormat& format)
{
    QAudioDevice device;
    if (const int r = find(id, device))
        return r;
    return query(device, format);
}

template <class Device, class Base>
int openOf(FindDevice find, int id, const WaveFormat& format, QObject* callback,
           std::unique_ptr<Base>& device)
{
    QAudioDevice found;
    if (const int r = find(id, found))
        return r;
    if (const int r = query(found, format))
        return r;
    device =
        std::make_unique<Device>(found, format, WaveAudioQt::deviceFormat(found, format), callback);
    return WaveResult::NoError;
}

} // namespace

QAudioFormat WaveAudioQt::toQt(const WaveFormat& format)
{
    QAudioFormat f;
    f.setSampleRate(format.samplesPerSec);
    f.setChannelCount(format.channels);
    f.setSampleFormat(format.bitsPerSample == 16 ? QAudioFormat::Int16 : QAudioFormat::UInt8);
    return f;
}

QAudioFormat WaveAudioQt::deviceFormat(const QAudioDevice& device, const WaveFormat& format)
{
    const QAudioFormat wanted = toQt(format);
    if (device.isFormatSupported(wanted))
        return wanted;
    // A device that refuses the rate or sample type (the voice format is 8-bit at 6400 Hz)
    // is opened with its own format, and the sound is resampled and converted on the way.
    const QAudioFormat preferred = device.preferredFormat();
    if (preferred.isValid() && device.isFormatSupported(preferred))
        return preferred;
    return {};
}

int WaveAudioQt::inDeviceCount()
{
    return int(QMediaDevices::audioInputs().size());
}

int WaveAudioQt::inDeviceCaps(int id, WaveDeviceCaps& caps)
{
    return capsOf(findInput, id, caps);
}

int WaveAudioQt::queryIn(int id, const WaveFormat& format)
{
    return queryOf(findInput, id, format);
}

int WaveAudioQt::openIn(int id, const WaveFormat& format, QObject* callback,
                        std::unique_ptr<WaveIn>& device)
{
    return openOf<WaveInQt>(findInput, id, format, callback, device);
}

int WaveAudioQt::outDeviceCount()
{
    return int(QMediaDevices::audioOutputs().size());
}

int WaveAudioQt::outDeviceCaps(int id, WaveDeviceCaps& caps)
{
    return capsOf(findOutput, id, caps);
}

int WaveAudioQt::queryOut(int id, const WaveFormat& format)
{
    return queryOf(findOutput, id, format);
}

int WaveAudioQt::openOut(int id, const WaveFormat& format, QObject* callback,
                         std::unique_ptr<WaveOut>& device)
{
    return openOf<WaveOutQt>(findOutput, id, format, callback, device);
}
