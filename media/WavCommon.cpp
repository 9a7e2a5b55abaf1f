/*
 * Holds the shared parts of the wave recorder and player: text for wave result codes and raising
 * them as EInOutError, a class-and-message description of a caught exception, slot headers over
 * one contiguous block, CR LF joined lists, and TWavComponent itself. Setters store a value and
 * emit their change signal only when it differs. The constructor builds the device list and
 * quality list once. Wave messages reach the derived class through a hidden QObject whose event
 * handler forwards them to ControlWndProc.
 */
#include "media/WavCommon.h"

#include <QEvent>
#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

EInOutError::EInOutError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString WaveErrorText(int result)
{
    QString text;
    // The layer's own text wins. The switch only names codes the lookup cannot describe, and any
    // other code falls back to whatever text the lookup left, possibly empty.
    if (WaveGetErrorText(result, text) == WaveResult::NoError)
        return text;
    switch (result) {
    case WaveResult::BadErrNum:
        return QStringLiteral("MMERR_???");
    case WaveResult::NoDriver:
        return QStringLiteral("No driver present");
    case WaveResult::NoMem:
        return QStringLiteral("Unable to allocate or lock memory");
    default:
        return text;
    }
}

void RaiseWaveError(const char* call, int result)
{
    throw EInOutError(QString::fromLatin1(call) + QStringLiteral(": ") + WaveErrorText(result));
}

QString DescribeWaveError(const std::exception& error)
{
    int status = 0;
    // typeid gives the mangled name. __cxa_demangle returns a malloc'd string, which the
    // unique_ptr frees with std::free. When demangling fails (nonzero status), the mangled name is
    // shown instead.
    const char* raw = typeid(error).name();
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(raw, nullptr, nullptr, &status),
                                                std::free);
    const QString cls = QString::fromLatin1(status == 0 && name ? name.get() : raw);
    return cls + QLatin1Char(' ') + QString::fromUtf8(error.what());
}

WaveHeader SlotHeader(char* block, int index, int slotSize)
{
    WaveHeader h;
    // The multiplication is done in size_t so a large index times slot size cannot overflow int.
    // For example, index 3 with 4140-byte slots starts at offset 12420.
    h.data = block + size_t(index) * size_t(slotSize);
    h.bufferLength = quint32(slotSize);
    return h;
}

QString WaveListText(const QStringList& entries)
{
    QString text;
    for (const QString& e : entries)
        text += e + QStringLiteral("\r\n");
    return text;
}

namespace {

// The hidden window the device reports to.
class HiddenWindow : public QObject
{
public:
    explicit HiddenWindow(TWavComponent& owner) : m_owner(owner) {}

    bool event(QEvent* e) override
    {
        // QEvent::User is the recorder's posted auto-start event. It and wave messages go to the
        // owner and count as handled; every other event goes to QObject.
        if (e->type() == WaveMessage::eventType() || e->type() == QEvent::User) {
            m_owner.ControlWndProc(e);
            return true;
        }
        return QObject::event(e);
    }

private:
    TWavComponent& m_owner;
};

} // namespace

TWavComponent::TWavComponent(WaveAudio& audio, Direction direction, QObject* owner)
    : QObject(owner), m_audio(audio), m_direction(direction),
      m_window(std::make_unique<HiddenWindow>(*this))
{
    GenerateDeviceList();
    GenerateAudioParameters();
}

TWavComponent::~TWavComponent() = default;

void TWavComponent::SetDeviceID(int id)
{
    if (id == m_deviceId)
        return;
    m_deviceId = id;
    emit OnChangeDevice();
}

void TWavComponent::SetAudioChannels(int channels)
{
    if (channels == m_channels)
        return;
    m_channels = channels;
    emit OnAudioChanged();
}

void TWavComponent::SetAudioFrequency(int frequency)
{
    if (frequency == m_frequency)
        return;
    m_frequency = frequency;
    emit OnAudioChanged();
}

void TWavComponent::SetAudioBitsPerSample(int bits)
{
    if (bits == m_bits)
        return;
    m_bits = bits;
    emit OnAudioChanged();
}

int TWavComponent::BytesFor(int samples) const
{
    // The product is divided by 8 only at the end. For example, 2 channels at 16 bits for 256
    // samples gives 2*16*256/8 = 1024 bytes, and 1 channel at 8 bits for 4140 samples gives 4140.
    // A negative sample count is clamped to 0.
    return std::max(0, m_channels * m_bits * samples / 8);
}

void TWavComponent::GenerateDeviceList()
{
    const bool in = m_direction == Direction::In;
    m_devices.clear();
    m_deviceEntries.clear();
    m_deviceCount = in ? m_audio.inDeviceCount() : m_audio.outDeviceCount();
    // The loop starts at WaveMapper, so the mapper is listed first. Ids whose capabilities cannot
    // be read are skipped, so a list position need not match an id, and m_deviceCount can exceed
    // the number of entries.
    for (int id = WaveMapper; id < m_deviceCount; ++id) {
        WaveDeviceCaps caps;
        const int r = in ? m_audio.inDeviceCaps(id, caps) : m_audio.outDeviceCaps(id, caps);
        if (r != WaveResult::NoError)
            continue;
        // This gives entries like "-1: [default] <name>" and then "0: <name>".
        m_devices << QString::number(id) + QStringLiteral(": ") +
                         (id == WaveMapper ? QStringLiteral("[default] ") : QString()) +
                         caps.productName;
        m_deviceEntries.append({id, caps.productName});
    }
}

void TWavComponent::GenerateAudioParameters()
{
    static const struct
    {
        quint32 bit;
        const char* text;
    } qualities[] = {
        {WaveStandardFormat::F1M08, "11025Hz, mono, 8bit"},
        {WaveStandardFormat::F1M16, "11025Hz, mono, 16bit"},
        {WaveStandardFormat::F1S08, "11025Hz, stereo, 8bit"},
        {WaveStandardFormat::F1S16, "11025Hz, stereo, 16bit"},
        {WaveStandardFormat::F2M08, "22050Hz, mono, 8bit"},
        {WaveStandardFormat::F2M16, "22050Hz, mono, 16bit"},
        {WaveStandardFormat::F2S08, "22050Hz, stereo, 8bit"},
        {WaveStandardFormat::F2S16, "22050Hz, stereo, 16bit"},
        {WaveStandardFormat::F4M08, "44100Hz, mono, 8bit"},
        {WaveStandardFormat::F4M16, "44100Hz, mono, 16bit"},
        {WaveStandardFormat::F4S08, "44100Hz, stereo, 8bit"},
        {WaveStandardFormat::F4S16, "44100Hz, stereo, 16bit"},
    };
    m_qualities.clear();
    WaveDeviceCaps caps;
    // Qualities come from the mapper's capabilities, not the selected device's; IsQualityPossible
    // is what asks the selected device.
    const int r = m_direction == Direction::In ? m_audio.inDeviceCaps(WaveMapper, caps)
                                               : m_audio.outDeviceCaps(WaveMapper, caps);
    if (r != WaveResult::NoError)
        return;
    for (const auto& q : qualities)
        if (caps.formats & q.bit)
            m_qualities << QString::fromLatin1(q.text);
}

bool TWavComponent::IsQualityPossible(int frequency, int channels, int bits)
{
    const WaveFormat format = WaveFormat::Pcm(frequency, channels, bits);
    // This only queries the device for the format, so a failure here leaves no device open.
    const int r = m_direction == Direction::In ? m_audio.queryIn(m_deviceId, format)
                                               : m_audio.queryOut(m_deviceId, format);
    return r == WaveResult::NoError;
}

bool TWavComponent::IsThisQualityPossible()
{
    return IsQualityPossible(m_frequency, m_channels, m_bits);
}
