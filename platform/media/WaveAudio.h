#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>
#include <deque>
#include <memory>

// The wave audio layer: numbered input and output devices, PCM formats, and devices that take
// caller-owned buffers (headers) and hand each one back when it is done. Every completion is
// posted as a WaveMessage to the callback object given at open, so it arrives on the GUI thread
// between other events, never inside the call that caused it.

// Result codes of every call; 0 is success. The numbers are the classic wave ones.
namespace WaveResult {
enum : int
{
    NoError = 0,
    Error = 1,
    BadDeviceId = 2,
    Allocated = 4,
    InvalidHandle = 5,
    NoDriver = 6,
    NoMem = 7,
    BadErrNum = 9,
    InvalidFlag = 10,
    InvalidParam = 11,
    BadFormat = 32,
    StillPlaying = 33,
    Unprepared = 34,
};
}

// The device number that follows the system's default device.
constexpr int WaveMapper = -1;

// A PCM format record.
struct WaveFormat
{
    int channels = 1;
    int samplesPerSec = 11025;
    int bitsPerSample = 8;
    int avgBytesPerSec = 11025; // samplesPerSec * blockAlign
    int blockAlign = 1;         // channels * bitsPerSample / 8

    // The record for that PCM format, with the derived fields filled in.
    static WaveFormat Pcm(int frequency, int channels, int bits);
    // 1 or 2 channels, 8 or 16 bits, a positive rate, and derived fields that agree.
    bool isValidPcm() const;
};

// The standard formats a device can report, as bits of WaveDeviceCaps::formats.
namespace WaveStandardFormat {
enum : quint32
{
    F1M08 = 0x1, // 11025 Hz, mono, 8 bit
    F1S08 = 0x2,
    F1M16 = 0x4,
    F1S16 = 0x8,
    F2M08 = 0x10, // 22050 Hz
    F2S08 = 0x20,
    F2M16 = 0x40,
    F2S16 = 0x80,
    F4M08 = 0x100, // 44100 Hz
    F4S08 = 0x200,
    F4M16 = 0x400,
    F4S16 = 0x800,
};
// The bit for that format, or 0 when it is none of the twelve.
quint32 bitFor(int frequency, int channels, int bits);
} // namespace WaveStandardFormat

struct WaveDeviceCaps
{
    QString productName;
    quint32 formats = 0; // WaveStandardFormat bits
};

// A caller-owned buffer as the device sees it.
struct WaveHeader
{
    char* data = nullptr;
    quint32 bufferLength = 0;
    quint32 bytesRecorded = 0; // input: bytes the device wrote into it
    quint32 flags = 0;
    quint32 loops = 0;
};

namespace WaveHeaderFlag {
enum : quint32
{
    Done = 0x1,     // the device has handed it back
    Prepared = 0x2, // may be queued
    InQueue = 0x10, // the device holds it
};
}

// A completion or notice, posted to the callback object.
class WaveMessage : public QEvent
{
public:
    enum class Kind
    {
        InOpen,
        InClose,
        InData, // an input buffer is done
        OutOpen,
        OutClose,
        OutDone, // an output buffer has been played
    };

    WaveMessage(Kind kind, quint64 device, WaveHeader* header);

    static QEvent::Type eventType();

    Kind kind() const { return m_kind; }
    // The serial number of the device that posted it (WaveIn::serial, WaveOut::serial).
    quint64 device() const { return m_device; }
    // The header concerned, for InData and OutDone; it may be gone by the time this arrives.
    WaveHeader* header() const { return m_header; }

private:
    Kind m_kind;
    quint64 m_device;
    WaveHeader* m_header;
};

// The text of a result code; BadErrNum when the layer has none for it.
int WaveGetErrorText(int result, QString& text);

// What input and output devices share: the queue of caller-owned buffers, their flags and the
// messages. Destroying a device closes it; its queued buffers are the caller's again.
class WaveDevice : public QObject
{
public:
    ~WaveDevice() override;

    quint64 serial() const { return m_serial; }
    const WaveFormat& format() const { return m_format; }
    // The buffers the device holds, oldest first.
    const std::deque<WaveHeader*>& queued() const { return m_queue; }

    virtual int prepareHeader(WaveHeader& header);
    virtual int unprepareHeader(WaveHeader& header);
    // Fails with StillPlaying while buffers are queued; the device is then still open.
    int close();

protected:
    struct Kinds
    {
        WaveMessage::Kind open, done, close;
    };
    WaveDevice(const WaveFormat& format, QObject* callback, Kinds kinds);

    bool isClosed() const { return m_closed; }
    // Queues a prepared buffer that the device does not hold yet.
    int enqueue(WaveHeader& header);
    // Hands the oldest queued buffer back as done.
    void completeFront();
    // Stops what the backend runs, before the device closes.
    virtual void onClose() {}

private:
    quint64 m_serial;
    WaveFormat m_format;
    QPointer<QObject> m_callback;
    Kinds m_kinds;
    std::deque<WaveHeader*> m_queue;
    bool m_closed = false;
};

// An open input device. A backend supplies the recorded bytes through deliver().
class WaveIn : public WaveDevice
{
public:
    bool isRecording() const { return m_recording; }

    // Queues an empty buffer to be filled.
    virtual int addBuffer(WaveHeader& header);
    int start();
    // Stops recording; the buffer being filled is handed back with what it holds, empty ones
    // stay queued.
    int stop();
    // Stops recording and hands back every queued buffer.
    int reset();
    // Samples recorded since the device opened or was last reset.
    int getPosition(quint64& samples) const;

protected:
    WaveIn(const WaveFormat& format, QObject* callback);

    // Recorded bytes, in the device's format; dropped when no buffer is queued.
    void deliver(const char* data, qint64 bytes);

    virtual void onStart() {}
    // Called before a stop hands back the partial buffer, so late bytes can still be delivered.
    virtual void onStop() {}
    virtual void onReset() {}

private:
    void onClose() override;

    bool m_recording = false;
    quint64 m_samples = 0;
};

// An open output device. Queued buffers are played in order; a backend takes their bytes with
// takePending(), which hands each buffer back once all of it was taken.
class WaveOut : public WaveDevice
{
public:
    // Queues a prepared buffer of bufferLength bytes to be played after those already queued.
    virtual int write(WaveHeader& header);
    // Stops playing and hands back every queued buffer.
    int reset();
    // Low word left, high word right, each 0..0xFFFF.
    int setVolume(quint32 volume);
    int getVolume(quint32& volume) const;

protected:
    WaveOut(const WaveFormat& format, QObject* callback);

    bool hasPending() const { return !queued().empty(); }
    // Copies up to `max` queued bytes in play order; returns how many.
    qint64 takePending(char* out, qint64 max);

    virtual void onQueued() {}
    virtual void onReset() {}
    virtual void onVolume(quint32 /*volume*/) {}
    void onClose() override { onReset(); }

private:
    quint32 m_headOffset = 0; // bytes of the first queued buffer already taken
    quint32 m_volume = 0xFFFFFFFF;
};

// The sound system: device lists, format queries, opening. Device ids run from 0 to count - 1;
// WaveMapper stands for the default device.
class WaveAudio
{
public:
    virtual ~WaveAudio() = default;

    virtual int inDeviceCount() = 0;
    virtual int inDeviceCaps(int id, WaveDeviceCaps& caps) = 0;
    // Whether the device would open with that format; opens nothing.
    virtual int queryIn(int id, const WaveFormat& format) = 0;
    // Opens the device; its messages go to `callback`.
    virtual int openIn(int id, const WaveFormat& format, QObject* callback,
                       std::unique_ptr<WaveIn>& device) = 0;

    virtual int outDeviceCount() = 0;
    virtual int outDeviceCaps(int id, WaveDeviceCaps& caps) = 0;
    virtual int queryOut(int id, const WaveFormat& format) = 0;
    virtual int openOut(int id, const WaveFormat& format, QObject* callback,
                        std::unique_ptr<WaveOut>& device) = 0;
};

// The sound system the program runs on (Qt Multimedia over the desktop's sound server). Tests
// hand the components a scripted one instead (MemberContext::waveAudio).
std::unique_ptr<WaveAudio> CreateWaveAudio();
