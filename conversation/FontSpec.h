#pragma once

#include "conversation/ColorText.h"

#include <QString>
#include <QStringList>

#include <optional>

struct RegFont;

// Style code of a font, in a FontSpec, in the settings and in the themes file.
enum FontStyleCode : int
{
    fsPlain = 0,
    fsBold = 1,
    fsItalic = 2,
    fsBoldItalic = 3
};

// The font sizes a line is ever drawn in; text from the other side may carry any number.
constexpr int MinDrawnFontSize = 6;
constexpr int MaxDrawnFontSize = 72;

// A font as drawn, without Qt GUI types: the view builds its QFont from it.
struct FontDesc
{
    QString face = QStringLiteral("Verdana");
    TColor color = clBlack;
    int size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false; // never carried by a style code or a FontSpec
    bool strikeOut = false; // never carried by a style code or a FontSpec

    friend bool operator==(const FontDesc&, const FontDesc&) = default;
};

// The family of an installed font's name: the desktop tells two foundries' fonts of one
// family apart as "C059 [urw]" and "C059 [UKWN]", a name no other machine knows.
QString FontFamilyName(const QString& name);
// The installed font names as families, each once, in the order given.
QStringList FontFamilyNames(const QStringList& names);

// Bold and italic 3, bold 1, italic 2, else 0.
int StyleCode(bool bold, bool italic);
int StyleCode(const FontDesc& font);
// 1 bold only, 2 italic only, 3 both, any other value neither; underline and strike-out stay.
void ApplyStyleCode(FontDesc& font, int code);

// A font as text: face, colour text, size and style code joined by "{f}". The fields are
// kept as read, so they go back out unchanged; Drawn() makes them safe to draw.
struct FontSpec
{
    QString face = QStringLiteral("Verdana");
    QString color = QStringLiteral("clBlack");
    int size = 10;
    int style = 0;

    friend bool operator==(const FontSpec&, const FontSpec&) = default;

    static const QString Separator; // "{f}"

    // face{f}color{f}size{f}style, decimal numbers, no separator after the last field.
    QString Build() const;

    // Every "{f}" made a line break, lines 0 to 3 taken as the four fields, further ones
    // ignored. Never fails: a missing field, or a size or style that is not a decimal
    // integer, takes the default ("Verdana", "clBlack", 10, 0); an empty face is "Verdana".
    static FontSpec Parse(const QString& text);
    // As Parse, but nullopt when the size or the style code is missing or not a decimal
    // integer: a line whose font cannot be read is refused, not drawn with defaults.
    static std::optional<FontSpec> Read(const QString& text);

    // What to draw: the colour text read (clBlack when it is not a colour), the size clamped
    // to 6..72, the style code applied, an empty face made "Verdana".
    FontDesc Drawn() const;

    // The fields of a drawn font: its face, colour text, size and style code.
    static FontSpec FromFont(const FontDesc& font);
};

// Between the drawn font and the form in which the settings keep a font.
RegFont ToRegFont(const FontDesc& font);
FontDesc FromRegFont(const RegFont& font);

// The fixed font of system lines: Tahoma, black, 9 points, plain.
FontDesc SystemFont();
