#pragma once

#include "platform/media/WaveAudio.h"

#include <QAudioDevice>
#include <QAudioFormat>

// The wave layer over Qt Multimedia (on Linux: the PulseAudio server). Device ids index
// QMediaDevices' lists as they are at each call; WaveMapper is the default device at open.
class WaveAudioQt : public WaveAudio
{
public:
    int inDeviceCount() override;
    int inDeviceCaps(int id, WaveDeviceCaps& caps) override;
    int queryIn(int id, const WaveFormat& format) override;
    int openIn(int id, const WaveFormat& format, QObject* callback,
               std::unique_ptr<WaveIn>& device) override;

    int outDeviceCount() override;
    int outDeviceCaps(int id, WaveDeviceCaps& caps) override;
    int queryOut(int id, const WaveFormat& format) override;
    int openOut(int id, const WaveFormat& format, QObject* callback,
                std::unique_ptr<WaveOut>& device) override;

    // The Qt format of a wave format (unsigned 8 or signed 16 bit).
    static QAudioFormat toQt(const WaveFormat& format);
    // The format the device is opened with for `format`: the same when the device takes it,
    // else the device's preferred one, to be converted to and from; invalid when neither.
    static QAudioFormat deviceFormat(const QAudioDevice& device, const WaveFormat& format);
};
