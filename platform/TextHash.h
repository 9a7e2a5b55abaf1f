#pragma once

// A hash of a text for the tables of names that every refresh of the lists fills and reads
// (the contact trees' sort keys and friends, the room's user list, the rows a list copies). With
// Qt's own hash of a QString (Qt 6.4), a table of 300 short, alike names took 150 to 200 ns a
// lookup on the machine this was measured on, where 20 ns do: lookups walked runs of colliding
// entries, comparing their texts. This one reads each UTF-16 unit once (FNV-1a, 64 bits) and mixes
// the result so that its low bits, which pick the bucket, depend on every unit.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>

inline size_t TextHash(QStringView text, size_t seed = 0) noexcept
{
    std::uint64_t h = 14695981039346656037ull ^ std::uint64_t(seed);
    for (const QChar c : text) {
        h ^= c.unicode();
        h *= 1099511628211ull;
    }
    // The finishing mix of MurmurHash3: the high bits fold into the low ones.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return size_t(h);
}

// For std::unordered_map and std::unordered_set keyed by QString (a lookup by a QStringView or
// a QString copies nothing).
struct TextHasher
{
    using is_transparent = void;
    size_t operator()(QStringView text) const noexcept { return TextHash(text); }
    size_t operator()(const QString& text) const noexcept { return TextHash(text); }
};

struct TextEqual
{
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
};
