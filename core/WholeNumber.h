#pragma once

#include <QString>

#include <optional>

// A whole number as the settings, the themes file and colour text write it: blanks around it
// ignored, decimal with an optional sign, or (when `allowHex`) "$" and hexadecimal digits
// whose value fits 32 bits, taken as two's complement ("$FFFFFFFF" is -1). Nullopt
// for anything else, or a decimal number outside int.
std::optional<int> ReadWholeNumber(const QString& text, bool allowHex);
