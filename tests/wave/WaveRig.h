#pragma once

#include "fakes/WaveAudioFake.h"

#include <QByteArray>
#include <QCoreApplication>

// Lets the posted wave messages arrive.
inline void deliverWaveMessages()
{
    QCoreApplication::sendPostedEvents();
}

// Bytes 0, 1, 2, ... 250, 0, 1, ...: every stretch of sound tells where it came from.
inline QByteArray countingBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

// Which buffer of a block of equal buffers a header points at.
inline int bufferIndex(const WaveHeader* header, const char* block, int bufferSize)
{
    return int((header->data - block) / bufferSize);
}
