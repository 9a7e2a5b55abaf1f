/*
 * Implements the PCM format helpers, the error texts and the buffer queue shared by wave input and
 * output devices. A WaveDevice keeps caller-owned headers in a deque: enqueue marks a prepared
 * header InQueue, and completeFront pops the oldest, marks it Done and posts a message to the
 * callback. WaveIn::deliver copies bytes from a backend into the oldest queued buffers, while
 * WaveOut::takePending copies bytes out of them, tracking progress through the first buffer in
 * m_headOffset. A header must be prepared before it is queued, and close fails until reset or
 * completion has emptied the queue.
 */
#include "platform/media/WaveAudio.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

namespace {

// Each device takes the next value of a counter that starts at 0, so the first serial is 1 and no
// device gets 0.
quint64 nextSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

void postTo(QObject* receiver, WaveMessage::Kind kind, quint64 device, WaveHeader* header)
{
    // m_callback is a QPointer, so a deleted callback object arrives here as null and the message
    // is dropped; a posted event belongs to Qt's queue.
    if (receiver)
        QCoreApplication::postEvent(receiver, new WaveMessage(kind, device, header));
}

} // namespace

WaveFormat WaveFormat::Pcm(int frequency, int channels, int bits)
{
    WaveFormat f;
    f.channels = channels;
    f.samplesPerSec = frequency;
    f.bitsPerSample = bits;
    // For example, Pcm(22050, 2, 16) gives blockAlign 2 * 16 / 8 = 4 and avgBytesPerSec 22050 * 4
    // = 88200.
    f.blockAlign = channels * bits / 8;
    f.avgBytesPerSec = frequency * f.blockAlign;
    return f;
}

bool WaveFormat::isValidPcm() const
{
    // A record whose derived fields were set by hand and disagree is rejected; the default record
    // passes, with 11025 * 1 bytes a second.
    return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) &&
           samplesPerSec > 0 && blockAlign == channels * bitsPerSample / 8 &&
           avgBytesPerSec == samplesPerSec * blockAlign;
}

quint32 WaveStandardFormat::bitFor(int frequency, int channels, int bits)
{
    int group = 0;
    if (frequency == 11025)
        group = 0;
    else if (frequency == 22050)
        group = 1;
    else if (frequency == 44100)
        group = 2;
    else
        return 0;
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16))
        return 0;
    // Within a group of four: mono 8, stereo 8, mono 16, stereo 16.
    const int index = (bits == 16 ? 2 : 0) + (channels == 2 ? 1 : 0);
    // For example, 22050 Hz stereo 16 bit is group 1, index 3, giving 1 << 7 = 0x80, which is
    // F2S16.
    return quint32(1) << (group * 4 + index);
}

WaveMessage::WaveMessage(Kind kind, quint64 device, WaveHeader* header)
    : QEvent(eventType()), m_kind(kind), m_device(device), m_header(header)
{
}

QEvent::Type WaveMessage::eventType()
{
    // Registered once on the first call, so every WaveMessage shares one type that receivers
    // compare against event->type().
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

int WaveGetErrorText(int result, QString& text)
{
    // NoDriver, NoMem and BadErrNum have no text here; the components name those themselves.
    switch (result) {
    // A known code sets the text and returns NoError; any other code leaves the text unchanged and
    // returns BadErrNum.
    case WaveResult::NoError:
        text = QStringLiteral("The command completed successfully.");
        return WaveResult::NoError;
    case WaveResult::Error:
        text = QStringLiteral("Unspecified sound device error.");
        return WaveResult::NoError;
    case WaveResult::BadDeviceId:
        text = QStringLiteral("The sound device number is out of range.");
        return WaveResult::NoError;
    case WaveResult::Allocated:
        text = QStringLiteral("The sound device is already in use.");
        return WaveResult::NoError;
    case WaveResult::InvalidHandle:
        text = QStringLiteral("The sound device is not open.");
        return WaveResult::NoError;
    case WaveResult::InvalidFlag:
        text = QStringLiteral("An invalid flag was passed to the sound device.");
        return WaveResult::NoError;
    case WaveResult::InvalidParam:
        text = QStringLiteral("An invalid parameter was passed to the sound device.");
        return WaveResult::NoError;
    case WaveResult::BadFormat:
        text = QStringLiteral("The sound format is not supported by the device.");
        return WaveResult::NoError;
    case WaveResult::StillPlaying:
        text = QStringLiteral("The sound device still holds buffers.");
        return WaveResult::NoError;
    case WaveResult::Unprepared:
        text = QStringLiteral("The sound buffer was not prepared.");
        return WaveResult::NoError;
    default:
        return WaveResult::BadErrNum;
    }
}

// ---- both

WaveDevice::WaveDevice(const WaveFormat& format, QObject* callback, Kinds kinds)
    : m_serial(nextSerial()), m_format(format), m_callback(callback), m_kinds(kinds)
{
    // Posting rather than sending means the open notice arrives after the constructor, and the
    // open call, have returned.
    postTo(m_callback, m_kinds.open, m_serial, nullptr);
}

WaveDevice::~WaveDevice()
{
    // Buffers still queued lose InQueue without getting Done or a message, so unprepareHeader
    // accepts them afterwards.
    for (WaveHeader* h : m_queue)
        h->flags &= ~WaveHeaderFlag::InQueue;
}

int WaveDevice::prepareHeader(WaveHeader& header)
{
    if (!header.data)
        return WaveResult::InvalidParam;
    header.flags |= WaveHeaderFlag::Prepared;
    return WaveResult::NoError;
}

int WaveDevice::unprepareHeader(WaveHeader& header)
{
    // A buffer the device still holds cannot be unprepared.
    if (header.flags & WaveHeaderFlag::InQueue)
        return WaveResult::StillPlaying;
    header.flags &= ~WaveHeaderFlag::Prepared;
    return WaveResult::NoError;
}

int WaveDevice::close()
{
    if (m_closed)
        return WaveResult::InvalidHandle;
    if (!m_queue.empty())
        return WaveResult::StillPlaying;
    // onClose runs while m_closed is still false, so the subclass stops its backend on a device
    // that still counts as open.
    onClose();
    m_closed = true;
    postTo(m_callback, m_kinds.close, m_serial, nullptr);
    return WaveResult::NoError;
}

int WaveDevice::enqueue(WaveHeader& header)
{
    if (m_closed)
        return WaveResult::InvalidHandle;
    if (!(header.flags & WaveHeaderFlag::Prepared))
        return WaveResult::Unprepared;
    if (header.flags & WaveHeaderFlag::InQueue)
        return WaveResult::StillPlaying;
    // Done is cleared on queueing, so the caller can tell a reused buffer is pending again.
    header.flags = (header.flags & ~WaveHeaderFlag::Done) | WaveHeaderFlag::InQueue;
    m_queue.push_back(&header);
    return WaveResult::NoError;
}

void WaveDevice::completeFront()
{
    // Callers must make sure the queue is not empty.
    WaveHeader* header = m_queue.front();
    m_queue.pop_front();
    header->flags = (header->flags & ~WaveHeaderFlag::InQueue) | WaveHeaderFlag::Done;
    postTo(m_callback, m_kinds.done, m_serial, header);
}

// ---- input

WaveIn::WaveIn(const WaveFormat& format, QObject* callback)
    : WaveDevice(format, callback,
                 {WaveMessage::Kind::InOpen, WaveMessage::Kind::InData, WaveMessage::Kind::InClose})
{
}

int WaveIn::addBuffer(WaveHeader& header)
{
    const int r = enqueue(header);
    // bytesRecorded is zeroed only on success, so a refused buffer keeps what it holds.
    if (r == WaveResult::NoError)
        header.bytesRecorded = 0;
    return r;
}

int WaveIn::start()
{
    if (isClosed())
        return WaveResult::InvalidHandle;
    if (!m_recording) {
        m_recording = true;
        onStart();
    }
    return WaveResult::NoError;
}

int WaveIn::stop()
{
    if (isClosed())
        return WaveResult::InvalidHandle;
    if (m_recording) {
        // m_recording is cleared only after onStop, so bytes the backend delivers from inside
        // onStop are still accepted.
        onStop();
        m_recording = false;
        // Only a buffer that holds bytes is handed back; empty ones stay queued for the next
        // start.
        if (!queued().empty() && queued().front()->bytesRecorded > 0)
            completeFront();
    }
    return WaveResult::NoError;
}

int WaveIn::reset()
{
    if (isClosed())
        return WaveResult::InvalidHandle;
    if (m_recording)
        onReset();
    m_recording = false;
    // Unlike stop, reset hands back every buffer, empty ones included, even when not recording.
    while (!queued().empty())
        completeFront();
    m_samples = 0;
    return WaveResult::NoError;
}

int WaveIn::getPosition(quint64& samples) const
{
    if (isClosed())
        return WaveResult::InvalidHandle;
    samples = m_samples;
    return WaveResult::NoError;
}

void WaveIn::onClose()
{
    if (m_recording)
        onReset();
    m_recording = false;
}

void WaveIn::deliver(const char* data, qint64 bytes)
{
    if (!m_recording || bytes <= 0)
        return;
    // Bytes dropped for lack of a buffer still count. For example, 100 bytes of stereo 16 bit,
    // blockAlign 4, add 25 samples; max(1, ...) keeps a zero blockAlign from dividing by zero.
    m_samples += quint64(bytes) / quint64(std::max(1, format().blockAlign));
    while (bytes > 0 && !queued().empty()) {
        WaveHeader* h = queued().front();
        // For example, with 900 of 1000 bytes recorded, 300 delivered bytes put 100 here, complete
        // this buffer and put 200 into the next one.
        const qint64 n = std::min<qint64>(bytes, h->bufferLength - h->bytesRecorded);
        std::memcpy(h->data + h->bytesRecorded, data, size_t(n));
        h->bytesRecorded += quint32(n);
        data += n;
        bytes -= n;
        if (h->bytesRecorded == h->bufferLength)
            completeFront();
    }
}

// ---- output

WaveOut::WaveOut(const WaveFormat& format, QObject* callback)
    : WaveDevice(
          format, callback,
          {WaveMessage::Kind::OutOpen, WaveMessage::Kind::OutDone, WaveMessage::Kind::OutClose})
{
}

int WaveOut::write(WaveHeader& header)
{
    const int r = enqueue(header);
    if (r == WaveResult::NoError)
        onQueued();
    return r;
}

int WaveOut::reset()
{
    if (isClosed())
        return WaveResult::InvalidHandle;
    onReset();
    while (!queued().empty())
        completeFront();
    // The next buffer is taken from its start.
    m_headOffset = 0;
    return WaveResult::NoError;
}

int WaveOut::setVolume(quint32 volume)
{
    if (isClosed())
        return WaveResult::InvalidHandle;
    // The value is stored as given, with no range check.
    m_volume = volume;
    onVolume(volume);
    return WaveResult::NoError;
}

int WaveOut::getVolume(quint32& volume) const
{
    if (isClosed())
        return WaveResult::InvalidHandle;
    volume = m_volume;
    return WaveResult::NoError;
}

qint64 WaveOut::takePending(char* out, qint64 max)
{
    qint64 copied = 0;
    while (!queued().empty()) {
        WaveHeader* h = queued().front();
        // For example, with max 4096 and the front buffer at offset 1000 of 3000, 2000 bytes are
        // copied, it completes, and up to 2096 more come from the next buffer. A zero-length
        // buffer copies nothing and completes at once.
        const qint64 n = std::min<qint64>(max - copied, h->bufferLength - m_headOffset);
        if (n > 0) {
            std::memcpy(out + copied, h->data + m_headOffset, size_t(n));
            copied += n;
            m_headOffset += quint32(n);
        }
        if (m_headOffset < h->bufferLength)
            break; // `out` is full
        m_headOffset = 0;
        completeFront();
    }
    return copied;
}
