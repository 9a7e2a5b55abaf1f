#pragma once

#include "platform/media/WaveAudio.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <span>
#include <stdexcept>

// The error the wave components raise when a device cannot be opened or fed.
class EInOutError : public std::runtime_error
{
public:
    explicit EInOutError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The text for a wave result code, with names of our own for the codes the layer has none for.
QString WaveErrorText(int result);
// Raises EInOutError with "<call>: " and the result's text.
[[noreturn]] void RaiseWaveError(const char* call, int result);

// "<class name> <message>" for an error, as the components show it.
QString DescribeWaveError(const std::exception& error);

// The entries of a list, each followed by CR LF.
QString WaveListText(const QStringList& entries);

// A fresh header over slot `index` of a block of `slotSize`-byte slots, the whole slot long.
WaveHeader SlotHeader(char* block, int index, int slotSize);

// Ends an open device: stops it, takes back each buffer still prepared on it and closes it;
// the pointer is empty after.
template <typename Device>
void CloseWaveDevice(std::unique_ptr<Device>& device, std::span<WaveHeader> headers)
{
    device->reset();
    for (WaveHeader& h : headers)
        if (h.flags & WaveHeaderFlag::Prepared)
            device->unprepareHeader(h);
    device->close();
    device.reset();
}

// What the recorder and the player share: the device id and the PCM format (each applies at
// the next open), the device and quality lists, format queries, and the hidden callback
// window through which the device's messages reach ControlWndProc on the GUI thread.
class TWavComponent : public QObject
{
    Q_OBJECT
public:
    enum class Direction
    {
        In,
        Out
    };

    ~TWavComponent() override;

    int AudioChannels() const { return m_channels; }
    void SetAudioChannels(int channels);
    int AudioFrequency() const { return m_frequency; }
    void SetAudioFrequency(int frequency);
    int AudioBitsPerSample() const { return m_bits; }
    void SetAudioBitsPerSample(int bits);

    // One device of the list: its id (-1 the mapper, the system's default device) and its
    // product name.
    struct Device
    {
        int id;
        QString name;
    };
    // Entries "<id>: " then "[default] " for the mapper (id -1) and the product name, for each
    // id from -1 to count - 1 whose capabilities can be read.
    void GenerateDeviceList();
    const QStringList& DeviceList() const { return m_devices; }
    // The same devices, in the same order, as ids and names.
    const QList<Device>& Devices() const { return m_deviceEntries; }
    int DeviceCount() const { return m_deviceCount; }
    // The mapper's qualities in the fixed order of the twelve standard formats; empty when its
    // capabilities cannot be read.
    void GenerateAudioParameters();
    const QStringList& QualityList() const { return m_qualities; }
    // Whether the device takes that PCM format; opens nothing.
    bool IsQualityPossible(int frequency, int channels, int bits);
    bool IsThisQualityPossible();

    // The callback window's procedure.
    virtual void ControlWndProc(QEvent* message) = 0;

signals:
    void OnChangeDevice();
    void OnAudioChanged();

protected:
    TWavComponent(WaveAudio& audio, Direction direction, QObject* owner);

    int DeviceID() const { return m_deviceId; }
    void SetDeviceID(int id);
    WaveFormat CurrentFormat() const { return WaveFormat::Pcm(m_frequency, m_channels, m_bits); }
    // Bytes in `samples` frames of the current format (0 when that is negative).
    int BytesFor(int samples) const;
    // Where the device reports: the event object when one is set, else the callback window.
    QObject* Callback() const { return m_event ? m_event : m_window.get(); }
    QObject* CallbackWindow() const { return m_window.get(); }
    void SetEventObject(QObject* event) { m_event = event; }

    WaveAudio& m_audio;

private:
    Direction m_direction;
    std::unique_ptr<QObject> m_window;
    QObject* m_event = nullptr;
    int m_deviceId = WaveMapper;
    int m_channels = 1;
    int m_frequency = 11025;
    int m_bits = 8;
    QStringList m_devices;
    QList<Device> m_deviceEntries;
    int m_deviceCount = 0;
    QStringList m_qualities;
};
