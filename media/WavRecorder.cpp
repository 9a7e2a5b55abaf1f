#include "media/WavRecorder.h"

#include "platform/Prompts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <algorithm>
#include <cstring>

TWavRecorder::TWavRecorder(WaveAudio& audio, QObject* owner, Prompts* prompts)
    : TWavComponent(audio, Direction::In, owner), m_prompts(prompts)
{
    // The automatic start runs once the owner has applied its settings.
    QCoreApplication::postEvent(CallbackWindow(), new QEvent(QEvent::User));
}

TWavRecorder::~TWavRecorder()
{
    if (m_device) {
        Stop();
        DestroyHandle();
    }
}

void TWavRecorder::SetSamplesPerBuffer(int samples)
{
    m_samplesPerBuffer = samples;
    DestroyHandle();
}

void TWavRecorder::SetHEvent(QObject* event)
{
    SetEventObject(event);
    DestroyHandle();
}

int TWavRecorder::BufferByteSize() const
{
    return BytesFor(m_samplesPerBuffer);
}

WaveIn* TWavRecorder::GetHandle()
{
    if (!m_device)
        CreateHandle();
    return m_device.get();
}

void TWavRecorder::CreateHandle()
{
    if (m_device || m_opening)
        return;
    // Stays set after a failure, so that only Stop, Reset or DestroyHandle bring a new try.
    m_opening = true;

    m_bufferSize = BufferByteSize();
    m_block = std::make_unique<char[]>(size_t(m_bufferSize) * BufferCount);

    const WaveFormat format = CurrentFormat();
    if (const int r = m_audio.queryIn(DeviceID(), format))
        RaiseWaveError("waveInOpenQuery", r);
    if (const int r = m_audio.openIn(DeviceID(), format, Callback(), m_device))
        RaiseWaveError("waveInOpen", r);
    m_openFormat = format;

    // Buffer 7 is left out: it is the one the owner holds, re-queued at the first completion.
    for (int i = 0; i < BufferCount - 1; ++i) {
        WaveHeader& h = m_headers[size_t(i)];
        h = SlotHeader(m_block.get(), i, m_bufferSize);
        m_device->prepareHeader(h);
        m_device->addBuffer(h);
    }
    m_headers[BufferCount - 1] = WaveHeader{};
}

void TWavRecorder::DestroyHandle()
{
    m_opening = false;
    if (m_device) {
        CloseWaveDevice(m_device, m_headers);
        m_recording = false;
    }
    // The owner's view of the last buffer goes with the block.
    m_bufferData = nullptr;
    m_bufferBytes = 0;
    m_bufferSamples = 0;
    m_headers.fill(WaveHeader{});
    m_block.reset();
}

void TWavRecorder::Start()
{
    m_index = 0;
    WaveIn* device = GetHandle();
    if (!device)
        return; // an earlier open failed; not recording
    device->start();
    m_recording = true;
}

void TWavRecorder::Stop()
{
    if (m_device)
        m_device->stop();
    m_recording = false;
    m_opening = false;
}

void TWavRecorder::Reset()
{
    if (m_device) {
        m_device->reset();
        // The buffer the owner holds has been handed on already; should the next start's
        // ring reach it before the device refills it, it reads as empty, not as old sound.
        WaveHeader& held = m_headers[size_t((m_index + BufferCount - 1) % BufferCount)];
        if (!(held.flags & WaveHeaderFlag::InQueue))
            held.bytesRecorded = 0;
    }
    m_recording = false;
    m_opening = false;
}

bool TWavRecorder::GetIsNextBufferReady() const
{
    return m_headers[size_t(m_index)].flags & WaveHeaderFlag::Done;
}

void TWavRecorder::ReadyForNextBuffer()
{
    WaveIn* device = GetHandle();
    if (!device)
        return;
    const int a = m_index;
    WaveHeader& done = m_headers[size_t(a)];
    if (!(done.flags & WaveHeaderFlag::Done))
        return;
    m_index = (a + 1) % BufferCount;
    device->unprepareHeader(done);

    // Re-queue the buffer the owner read at the previous completion.
    const int b = (a + BufferCount - 1) % BufferCount;
    WaveHeader& back = m_headers[size_t(b)];
    if (!(back.flags & WaveHeaderFlag::InQueue)) {
        back = SlotHeader(m_block.get(), b, m_bufferSize);
        device->prepareHeader(back);
        device->addBuffer(back);
    }

    m_bufferData = reinterpret_cast<const quint8*>(done.data);
    m_bufferBytes = int(done.bytesRecorded);
    const int bitsPerFrame = m_openFormat.channels * m_openFormat.bitsPerSample;
    m_bufferSamples = bitsPerFrame > 0 ? m_bufferBytes * 8 / bitsPerFrame : 0;
}

quint64 TWavRecorder::GetSamplePos() const
{
    quint64 samples = 0;
    if (m_device)
        m_device->getPosition(samples);
    return samples;
}

int TWavRecorder::GetIData(int i) const
{
    const int channels = m_device ? m_openFormat.channels : AudioChannels();
    const int bits = m_device ? m_openFormat.bitsPerSample : AudioBitsPerSample();
    const quint8* b = m_bufferData;
    // Samples past the recorded bytes read as 0.
    auto has = [this, i](qint64 bytesPerSample) {
        return i >= 0 && (qint64(i) + 1) * bytesPerSample <= m_bufferBytes;
    };
    auto s16 = [b](qint64 k) {
        qint16 v;
        std::memcpy(&v, b + 2 * k, sizeof v);
        return int(v);
    };
    if (!b)
        return 0;
    if (channels == 1 && bits == 8)
        return has(1) ? (int(b[i]) - 128) * 64 : 0;
    if (channels == 1 && bits == 16)
        return has(2) ? s16(i) : 0;
    if (channels == 2 && bits == 8)
        return has(2) ? (int(b[2 * i]) + int(b[2 * i + 1]) - 256) * 128 : 0;
    if (channels == 2 && bits == 16)
        return has(4) ? (s16(2 * qint64(i)) + s16(2 * qint64(i) + 1)) / 2 : 0;
    return has(1) ? int(b[i]) : 0;
}

void TWavRecorder::ControlWndProc(QEvent* message)
{
    if (message->type() == QEvent::User) {
        AutoStartNow();
        return;
    }
    if (message->type() != WaveMessage::eventType())
        return;
    const auto* m = static_cast<const WaveMessage*>(message);
    if (m->kind() != WaveMessage::Kind::InData)
        return;
    // One from a device that has since been closed is ignored.
    if (!m_device || m->device() != m_device->serial())
        return;
    ReadyForNextBuffer();
    emit OnSample();
}

void TWavRecorder::AutoStartNow()
{
    if (!m_autoStart)
        return;
    try {
        Start();
    } catch (const std::exception& e) {
        const QString text = DescribeWaveError(e);
        if (m_prompts)
            m_prompts->message(nullptr, QStringLiteral("AudioIn auto-start"), text,
                               Prompts::Icon::None, Prompts::Buttons::Ok);
        else
            qWarning().noquote() << "AudioIn auto-start:" << text;
    }
}
