#pragma once

#include "media/WavCommon.h"

#include <QByteArray>
#include <array>
#include <memory>

// Plays chunks of PCM sound on a wave output device: each Play copies its chunk into the next
// of 100 slots and queues it, so chunks play back to back in the order given. A chunk longer
// than a slot is spread over as many slots as it needs; with every slot queued, what does not
// fit is dropped. Errors are raised as EInOutError.
class TWavPlayer : public TWavComponent
{
    Q_OBJECT
public:
    static constexpr int SlotCount = 100;

    explicit TWavPlayer(WaveAudio& audio, QObject* owner = nullptr);
    ~TWavPlayer() override;

    // Settings; a new device or format applies at the next open.
    int GetWavOutDeviceID() const { return DeviceID(); }
    void SetWavOutDeviceID(int id) { SetDeviceID(id); }
    // Samples per slot; 4140 bytes for 8-bit mono by default.
    int BufSize() const { return m_samplesPerSlot; }
    // Stores the size and closes the device.
    void SetBufSize(int samples);
    // Completions go to `event` instead of the component. Closes the device.
    void SethEvent(QObject* event);

    QString GetWavOutDeviceList() const { return WaveListText(DeviceList()); }
    QString GetAudioParameterList() const { return WaveListText(QualityList()); }

    // The open device, opening it first when needed (setting the volume opens it).
    WaveOut* GetHandle();
    void CreateHandle();
    void DestroyHandle();

    // Queues `count` bytes of sound after those already queued.
    void Play(const void* data, int count);
    void Play(const QByteArray& chunk) { Play(chunk.constData(), int(chunk.size())); }
    // Slots written and not yet handed back by the device.
    int QueuedSlots() const { return m_queued; }

    // The callback window's procedure: the device's completions.
    void ControlWndProc(QEvent* message) override;

private:
    int m_samplesPerSlot = 4140;

    std::unique_ptr<WaveOut> m_device;
    int m_slotSize = 0;
    std::unique_ptr<char[]> m_block;
    std::array<WaveHeader, SlotCount> m_headers{};
    int m_write = 0;
    int m_done = 0;
    int m_queued = 0;
};
