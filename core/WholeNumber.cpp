/*
 * Parses trimmed text into an int. "$" hexadecimal is accumulated in 64 bits, capped at 32 bits
 * and reinterpreted as two's complement. Signed decimal is accumulated in 64 bits and
 * range-checked after the sign is applied.
 */
#include "core/WholeNumber.h"

#include <limits>

namespace {

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

std::optional<int> ReadWholeNumber(const QString& text, bool allowHex)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (t[0] == u'$') {
        if (!allowHex || t.size() < 2)
            return std::nullopt;
        // Leading zeros are allowed; the value must fit 32 bits.
        quint64 value = 0;
        for (qsizetype i = 1; i < t.size(); ++i) {
            const int digit = hexDigit(t[i].unicode());
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + quint64(digit);
            // Checked after each digit, so an overlong run is refused long before the 64-bit value
            // could overflow.
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        // Through quint32, $80000000 becomes INT_MIN and $FFFFFFFF becomes -1.
        return int(quint32(value));
    }
    qsizetype i = 0;
    bool negative = false;
    if (t[0] == u'+' || t[0] == u'-') {
        negative = t[0] == u'-';
        ++i;
    }
    // A lone sign has no digits and is refused.
    if (i == t.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // The bound is INT_MAX + 1 so that "-2147483648" still parses; "+2147483648" passes here
        // and is refused once the sign is applied.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return int(value);
}
