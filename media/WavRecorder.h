#pragma once

#include "media/WavCommon.h"

#include <array>
#include <memory>

class Prompts;

// Records PCM sound from a wave input device into a ring of eight buffers and hands each
// filled buffer to its owner through OnSample, read in place until the next completion.
// Seven buffers are queued in the device at any time; the eighth is the one the owner reads.
// Errors of opening are raised as EInOutError.
class TWavRecorder : public TWavComponent
{
    Q_OBJECT
public:
    static constexpr int BufferCount = 8;

    // `prompts` shows the box of a failing automatic start; without it the box goes to the log.
    explicit TWavRecorder(WaveAudio& audio, QObject* owner = nullptr, Prompts* prompts = nullptr);
    ~TWavRecorder() override;

    // Settings; a new device or format applies at the next open.
    int GetWavInDeviceID() const { return DeviceID(); }
    void SetWavInDeviceID(int id) { SetDeviceID(id); }
    bool AutoStart() const { return m_autoStart; }
    void SetAutoStart(bool on) { m_autoStart = on; }
    // Samples per buffer (per channel).
    int BufSize() const { return m_samplesPerBuffer; }
    // Stores the size and closes the device, so the next use opens it with the new size.
    void SetSamplesPerBuffer(int samples);
    // Completions go to `event` instead of the component; its owner then calls
    // ReadyForNextBuffer. Closes the device.
    void SetHEvent(QObject* event);

    // The buffer that completed last; valid until the next completion.
    const quint8* BufferData() const { return m_bufferData; }
    int BufferBytes() const { return m_bufferBytes; }
    int BufferSamples() const { return m_bufferSamples; }
    bool Recording() const { return m_recording; }
    // Bytes in one ring buffer with the current settings.
    int BufferByteSize() const;

    QString GetWavInDevicelist() const { return WaveListText(DeviceList()); }
    QString GetAudioParametersList() const { return WaveListText(QualityList()); }

    // The open device, opening it first when needed; none after a failed open until Stop,
    // Reset or DestroyHandle.
    WaveIn* GetHandle();
    void CreateHandle();
    void DestroyHandle();
    void Start();
    void Stop();
    void Reset();

    bool GetIsNextBufferReady() const;
    void ReadyForNextBuffer();
    quint64 GetSamplePos() const;
    // Sample i of BufferData as a signed number, by format.
    int GetIData(int i) const;

    // The callback window's procedure: wave messages and the automatic start.
    void ControlWndProc(QEvent* message) override;

signals:
    void OnSample();

private:
    void AutoStartNow();

    Prompts* m_prompts;
    bool m_autoStart = true;
    int m_samplesPerBuffer = 256;

    std::unique_ptr<WaveIn> m_device;
    bool m_opening = false;
    bool m_recording = false;
    WaveFormat m_openFormat;
    int m_bufferSize = 0;
    std::unique_ptr<char[]> m_block;
    std::array<WaveHeader, BufferCount> m_headers{};
    int m_index = 0;

    const quint8* m_bufferData = nullptr;
    int m_bufferBytes = 0;
    int m_bufferSamples = 0;
};
