/*
 * Plays through a ring of SlotCount slots carved from one block. CreateHandle sizes the slots from
 * the current format, opens the output device reporting to Callback() and prepares each header.
 * Play fills slots at m_write, and ControlWndProc takes them back at m_done on each completion.
 * m_queued counts the slots between the two indices: SlotCount means full, 0 means drained.
 * Changing the buffer size or the event object closes the device, so the next Play reopens it with
 * the new settings.
 */
#include "media/WavPlayer.h"

#include <QEvent>
#include <algorithm>
#include <cstring>

TWavPlayer::TWavPlayer(WaveAudio& audio, QObject* owner)
    : TWavComponent(audio, Direction::Out, owner)
{
}

TWavPlayer::~TWavPlayer()
{
    if (m_device)
        DestroyHandle();
}

void TWavPlayer::SetBufSize(int samples)
{
    m_samplesPerSlot = samples;
    DestroyHandle();
}

void TWavPlayer::SethEvent(QObject* event)
{
    SetEventObject(event);
    DestroyHandle();
}

WaveOut* TWavPlayer::GetHandle()
{
    if (!m_device)
        CreateHandle();
    return m_device.get();
}

void TWavPlayer::CreateHandle()
{
    if (m_device)
        return;
    // With the default 4140 samples at 8-bit mono, each slot is 4140 bytes and the block is
    // 414000.
    m_slotSize = BytesFor(m_samplesPerSlot);
    m_block = std::make_unique<char[]>(size_t(m_slotSize) * SlotCount);

    const WaveFormat format = CurrentFormat();
    // The format is queried before opening, so an unsupported format raises under the query's
    // name.
    if (const int r = m_audio.queryOut(DeviceID(), format))
        RaiseWaveError("waveOutOpenQuery", r);
    if (const int r = m_audio.openOut(DeviceID(), format, Callback(), m_device))
        RaiseWaveError("waveOutOpen", r);

    for (int i = 0; i < SlotCount; ++i) {
        WaveHeader& h = m_headers[size_t(i)];
        h = SlotHeader(m_block.get(), i, m_slotSize);
        m_device->prepareHeader(h);
    }
    m_write = 0;
    m_done = 0;
    m_queued = 0;
}

void TWavPlayer::DestroyHandle()
{
    if (m_device)
        CloseWaveDevice(m_device, m_headers);
    m_write = 0;
    m_done = 0;
    m_queued = 0;
    m_headers.fill(WaveHeader{});
    m_block.reset();
}

void TWavPlayer::Play(const void* data, int count)
{
    if (!m_device)
        CreateHandle();
    // With no room per slot, nothing could be queued.
    if (!m_device || m_slotSize <= 0)
        return;
    const char* from = static_cast<const char*>(data);
    while (count > 0) {
        if (m_queued == SlotCount)
            return; // every slot still queued: the rest is dropped, nothing overwritten
        const int n = std::min(count, m_slotSize);
        WaveHeader& h = m_headers[size_t(m_write)];
        // The header is rebuilt to clear flags left from the slot's last use, then shortened to
        // the bytes copied. For example, a 5000-byte chunk with 4140-byte slots fills one slot
        // with 4140 bytes and the next with 860.
        h = SlotHeader(m_block.get(), m_write, m_slotSize);
        h.bufferLength = quint32(n);
        std::memcpy(h.data, from, size_t(n));
        if (const int r = m_device->prepareHeader(h))
            RaiseWaveError("waveOutPrepareHeader", r);
        if (const int r = m_device->write(h))
            RaiseWaveError("waveOutWrite", r);
        m_write = (m_write + 1) % SlotCount;
        ++m_queued;
        from += n;
        count -= n;
    }
}

void TWavPlayer::ControlWndProc(QEvent* message)
{
    if (message->type() != WaveMessage::eventType())
        return;
    const auto* m = static_cast<const WaveMessage*>(message);
    if (m->kind() != WaveMessage::Kind::OutDone)
        return;
    // One from a device that has since been closed is ignored.
    if (!m_device || m->device() != m_device->serial() || m_queued == 0)
        return;
    // Slots come back in the order written.
    const int r = m_device->unprepareHeader(m_headers[size_t(m_done)]);
    // The ring advances even when unprepare fails, so m_done and m_queued stay in step before the
    // error is raised.
    m_done = (m_done + 1) % SlotCount;
    --m_queued;
    if (r)
        RaiseWaveError("waveOutUnprepareHeader", r);
}
