/*
 * Converts the messenger's 32-bit colour values to and from text, and to 0xRRGGBB for drawing.
 * ColorToText and ColorFromText both search the one Names table, by value and by case-blind name.
 * When no name matches, text falls back to "$" with eight hexadecimal digits, and parsing falls
 * back to ReadWholeNumber. ColorToRgb uses SystemColorIndex to tell system colours from plain ones
 * and looks system colours up in SystemRgb.
 */
#include "conversation/ColorText.h"

#include "core/WholeNumber.h"

#include <array>

namespace {

// ColorToText returns the name of the first entry holding a value, so the order of the entries
// decides which name a value prints as.
constexpr std::array<ColorName, 52> Names = {{
    {"clBlack", 0x00000000},
    {"clMaroon", 0x00000080},
    {"clGreen", 0x00008000},
    {"clOlive", 0x00008080},
    {"clNavy", 0x00800000},
    {"clPurple", 0x00800080},
    {"clTeal", 0x00808000},
    {"clGray", 0x00808080},
    {"clSilver", 0x00C0C0C0},
    {"clRed", 0x000000FF},
    {"clLime", 0x0000FF00},
    {"clYellow", 0x0000FFFF},
    {"clBlue", 0x00FF0000},
    {"clFuchsia", 0x00FF00FF},
    {"clAqua", 0x00FFFF00},
    {"clWhite", 0x00FFFFFF},
    {"clMoneyGreen", 0x00C0DCC0},
    {"clSkyBlue", 0x00F0CAA6},
    {"clCream", 0x00F0FBFF},
    {"clMedGray", 0x00A4A0A0},
    {"clScrollBar", clSystemColor + 0},
    {"clBackground", clSystemColor + 1},
    {"clActiveCaption", clSystemColor + 2},
    {"clInactiveCaption", clSystemColor + 3},
    {"clMenu", clSystemColor + 4},
    {"clWindow", clSystemColor + 5},
    {"clWindowFrame", clSystemColor + 6},
    {"clMenuText", clSystemColor + 7},
    {"clWindowText", clSystemColor + 8},
    {"clCaptionText", clSystemColor + 9},
    {"clActiveBorder", clSystemColor + 10},
    {"clInactiveBorder", clSystemColor + 11},
    {"clAppWorkSpace", clSystemColor + 12},
    {"clHighlight", clSystemColor + 13},
    {"clHighlightText", clSystemColor + 14},
    {"clBtnFace", clSystemColor + 15},
    {"clBtnShadow", clSystemColor + 16},
    {"clGrayText", clSystemColor + 17},
    {"clBtnText", clSystemColor + 18},
    {"clInactiveCaptionText", clSystemColor + 19},
    {"clBtnHighlight", clSystemColor + 20},
    {"cl3DDkShadow", clSystemColor + 21},
    {"cl3DLight", clSystemColor + 22},
    {"clInfoText", clSystemColor + 23},
    {"clInfoBk", clSystemColor + 24},
    {"clHotLight", clSystemColor + 26},
    {"clGradientActiveCaption", clSystemColor + 27},
    {"clGradientInactiveCaption", clSystemColor + 28},
    {"clMenuHighlight", clSystemColor + 29},
    {"clMenuBar", clSystemColor + 30},
    {"clNone", clNone},
    {"clDefault", clDefault},
}};

// The classic desktop's colour of each element (0xRRGGBB); -1 where no element is defined.
constexpr std::array<qint32, 31> SystemRgb = {
    0xD4D0C8, 0x3A6EA5, 0x0A246A, 0x808080, 0xD4D0C8, 0xFFFFFF, 0x000000, 0x000000,
    0x000000, 0xFFFFFF, 0xD4D0C8, 0xD4D0C8, 0x808080, 0x0A246A, 0xFFFFFF, 0xD4D0C8,
    0x808080, 0x808080, 0x000000, 0xD4D0C8, 0xFFFFFF, 0x404040, 0xD4D0C8, 0x000000,
    0xFFFFE1, -1,       0x000080, 0xA6CAF0, 0xC0C0C0, 0x316AC5, 0xECE9D8};

} // namespace

std::span<const ColorName> ColorNames()
{
    return Names;
}

QString ColorToText(TColor color)
{
    for (const ColorName& n : Names) {
        if (n.value == color)
            return QString::fromLatin1(n.name);
    }
    // No name matched, so the value prints as eight hex digits, zero-padded and upper-cased:
    // 0x00E4CEBE gives "$00E4CEBE" and 5 gives "$00000005".
    return QStringLiteral("$") + QStringLiteral("%1").arg(color, 8, 16, QChar(u'0')).toUpper();
}

std::optional<TColor> ColorFromText(const QString& text)
{
    // The text is trimmed, then names are tried before numbers, so " CLRED " gives the value of
    // clRed.
    const QString t = text.trimmed();
    for (const ColorName& n : Names) {
        if (t.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.value;
    }
    const auto number = ReadWholeNumber(t, true);
    if (!number)
        return std::nullopt;
    return TColor(quint32(*number));
}

TColor ColorFromText(const QString& text, TColor fallback)
{
    return ColorFromText(text).value_or(fallback);
}

int SystemColorIndex(TColor color)
{
    // Only a top byte of exactly 0x80 marks a system colour. The middle bytes are ignored, so
    // 0x8000FF08 passes and gives element 8.
    if ((color & 0xFF000000u) != clSystemColor)
        return -1;
    // The desktop reads only the low byte of a system colour.
    return int(color & 0xFF);
}

quint32 ColorToRgb(TColor color, quint32 fallbackRgb)
{
    // These are checked first because clNone and clDefault have no system top byte and would
    // otherwise draw as their swapped low bytes.
    if (color == clNone || color == clDefault)
        return fallbackRgb;
    const int element = SystemColorIndex(color);
    if (element >= 0) {
        // Elements past the table's 31 entries, and the entry marked -1, fall back to fallbackRgb.
        if (element >= int(SystemRgb.size()) || SystemRgb[size_t(element)] < 0)
            return fallbackRgb;
        return quint32(SystemRgb[size_t(element)]);
    }
    // Swaps the low and third bytes and drops the top byte: $00966100 gives 0x006196, and
    // 0x01000080 gives 0x800000.
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}
