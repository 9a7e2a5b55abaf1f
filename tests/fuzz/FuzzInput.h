#pragma once

// Helpers shared by the fuzz targets: the input as bytes and as the text the wire makes of
// them, and a trap that libFuzzer reports as a crash with the input that caused it.

#include "core/protocol/CommandFrame.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

inline QByteArray FuzzBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Received bytes as the links read them: UTF-8, else Latin-1.
inline QString FuzzText(const uint8_t* data, size_t size)
{
    return CommandFrame::DecodeWire(FuzzBytes(data, size));
}

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition))                                                                      \
            __builtin_trap();                                                                  \
    } while (false)
