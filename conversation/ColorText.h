#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <span>

// Colours as the messenger stores and sends them: a 32-bit value, plain colours $00BBGGRR
// (blue in the high byte of the three), system colours $80000000 + the element index, and
// the two special values clNone and clDefault. As text a colour is its name ("clBlack") when
// it has one, else "$" and eight upper-case hexadecimal digits ("$00E4CEBE"). No Qt GUI
// types here: drawing code turns a value into 0xRRGGBB with ColorToRgb.
using TColor = quint32;

constexpr TColor clBlack = 0x00000000;
constexpr TColor clRed = 0x000000FF;
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clSystemColor = 0x80000000;
constexpr TColor clWindowText = clSystemColor + 8;

// The messenger's two window colours: the light one of its forms and the dark one of their
// panels, banners and frames.
constexpr TColor clKivForm = 0x00E4CEBE;
constexpr TColor clKivPanel = 0x00966100;

struct ColorName
{
    const char* name;
    TColor value;
};

// The 52 named colours: 20 plain, 30 system, 2 special.
std::span<const ColorName> ColorNames();

// The name of the value, or "$" and eight upper-case hexadecimal digits.
QString ColorToText(TColor color);

// A name in any letter case, a decimal integer (optional sign, two's complement for
// negatives) or "$" and hexadecimal digits; blanks around it are ignored. Nullopt for any
// other text or a number that does not fit 32 bits.
std::optional<TColor> ColorFromText(const QString& text);
// As above, `fallback` when the text is not a colour.
TColor ColorFromText(const QString& text, TColor fallback);

// The element index of a system colour (0..255), or -1 for any other value.
int SystemColorIndex(TColor color);

// The colour to draw, as 0xRRGGBB. Plain values swap their bytes ($00966100 gives
// 0x006196); system colours take the classic desktop's colour of the element; clNone,
// clDefault and unknown system elements give `fallbackRgb`; any other value draws with its
// low three bytes.
quint32 ColorToRgb(TColor color, quint32 fallbackRgb = 0x000000);

// The value of a 0xRRGGBB colour ($00BBGGRR), e.g. from a colour dialog.
constexpr TColor ColorFromRgb(quint32 rgb)
{
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}
