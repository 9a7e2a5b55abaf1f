#pragma once

#include "platform/media/WaveAudio.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

class WaveInFake;
class WaveOutFake;

// A sound system of our own for tests: scripted device lists and failures, a microphone that
// hears `input` and speakers that append to `played`, both driven by a clock the test moves
// with advance(). Nothing happens between two advances; completions are posted as usual and
// arrive when the test lets events run.
class WaveAudioFake : public WaveAudio
{
public:
    struct Device
    {
        QString name;
        bool capsReadable = true;
        quint32 formats = 0xFFF; // WaveStandardFormat bits
    };

    struct Opening
    {
        int id;
        WaveFormat format;
        QObject* callback;
    };

    WaveAudioFake();
    ~WaveAudioFake() override;

    // The devices: the mapper's entry and the numbered ones.
    Device inMapper{QStringLiteral("Fake Sound Mapper")};
    QList<Device> inputs{{QStringLiteral("Fake Microphone")}};
    Device outMapper{QStringLiteral("Fake Sound Mapper")};
    QList<Device> outputs{{QStringLiteral("Fake Speakers")}};

    // Whether device `id` takes the format; by default every valid PCM record.
    std::function<bool(int id, const WaveFormat& format)> accepts;
    // Results forced on calls that would succeed.
    int openInResult = WaveResult::NoError;
    int openOutResult = WaveResult::NoError;
    int outPrepareResult = WaveResult::NoError;
    int outWriteResult = WaveResult::NoError;
    int outUnprepareResult = WaveResult::NoError;

    // What the microphone hears, in order; silence once it runs out.
    QByteArray input;
    qsizetype inputTaken = 0;
    // Everything the output devices played, in order.
    QByteArray played;
    // Everything handed to the output devices (written), in order, whether played yet or not.
    QByteArray written;
    // Called after each write with the bytes handed over.
    std::function<void(const char* data, int bytes)> onWrite;

    int inQueries = 0;
    int outQueries = 0;
    QList<Opening> inOpenings; // every successful open, in order
    QList<Opening> outOpenings;

    // The devices open now, the latest last.
    WaveIn* openIn() const;
    WaveOut* openOut() const;

    // Moves the clock: open recording devices capture, open output devices play.
    void advance(int ms);

    int inDeviceCount() override { return int(inputs.size()); }
    int inDeviceCaps(int id, WaveDeviceCaps& caps) override;
    int queryIn(int id, const WaveFormat& format) override;
    int openIn(int id, const WaveFormat& format, QObject* callback,
               std::unique_ptr<WaveIn>& device) override;

    int outDeviceCount() override { return int(outputs.size()); }
    int outDeviceCaps(int id, WaveDeviceCaps& caps) override;
    int queryOut(int id, const WaveFormat& format) override;
    int openOut(int id, const WaveFormat& format, QObject* callback,
                std::unique_ptr<WaveOut>& device) override;

private:
    friend class WaveInFake;
    friend class WaveOutFake;

    int check(const QList<Device>& list, int id, const WaveFormat& format) const;
    static int capsOf(const Device& mapper, const QList<Device>& list, int id,
                      WaveDeviceCaps& caps);
    template <class Device, class Base>
    int openOf(const QList<WaveAudioFake::Device>& list, int forced, QList<Opening>& log, int id,
               const WaveFormat& format, QObject* callback, std::unique_ptr<Base>& device);

    std::vector<WaveInFake*> m_ins;
    std::vector<WaveOutFake*> m_outs;
};
