/*
 * Converts a font between three forms: the "{f}"-joined text a chat line carries (FontSpec), the
 * font the view draws (FontDesc) and the form the settings keep (RegFont). Parse and Read split
 * the text into fields, and Read refuses text whose size or style is not a number. Drawn bounds
 * those fields into something drawable, while FromFont and ToRegFont go the other way. A style
 * code packs bold and italic into one number that FontSpec, the settings and the themes file
 * share.
 */
#include "conversation/FontSpec.h"

#include "core/ParserModule.h"
#include "core/RegDataUnit.h"
#include "core/WholeNumber.h"

#include <algorithm>

const QString FontSpec::Separator = QStringLiteral("{f}");

namespace {

const QString DefaultFace = QStringLiteral("Verdana");
const QString DefaultColor = QStringLiteral("clBlack");
constexpr int DefaultSize = 10;
// Longer than any installed face; text from the other side may carry anything.
constexpr qsizetype MaxFaceLength = 128;

} // namespace

QString FontFamilyName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (!trimmed.endsWith(u']'))
        return trimmed;
    // The last " [" is the one used, and only when the name ends in ']'. For "C059 [urw]", open is
    // 4 and the family is "C059".
    const qsizetype open = trimmed.lastIndexOf(QStringLiteral(" ["));
    // A name that is only a tag is kept as it is.
    if (open <= 0)
        return trimmed;
    return trimmed.left(open).trimmed();
}

QStringList FontFamilyNames(const QStringList& names)
{
    QStringList families;
    for (const QString& name : names) {
        const QString family = FontFamilyName(name);
        // The duplicate test ignores letter case, so "C059 [urw]" and "c059 [UKWN]" give one
        // entry, spelled as the first was. Names that come out empty are dropped.
        if (!family.isEmpty() && !families.contains(family, Qt::CaseInsensitive))
            families << family;
    }
    return families;
}

int StyleCode(bool bold, bool italic)
{
    if (bold && italic)
        return fsBoldItalic;
    if (bold)
        return fsBold;
    if (italic)
        return fsItalic;
    return fsPlain;
}

int StyleCode(const FontDesc& font)
{
    return StyleCode(font.bold, font.italic);
}

void ApplyStyleCode(FontDesc& font, int code)
{
    font.bold = code == fsBold || code == fsBoldItalic;
    font.italic = code == fsItalic || code == fsBoldItalic;
}

QString FontSpec::Build() const
{
    return face + Separator + color + Separator + QString::number(size) + Separator +
           QString::number(style);
}

FontSpec FontSpec::Parse(const QString& text)
{
    QString lines = text;
    // The separator becomes a line break so that the shared SplitParams yields one field per line.
    lines.replace(Separator, QStringLiteral("\r"));
    const QStringList fields = TPar::SplitParams(lines);
    FontSpec spec;
    // A face of blanks only keeps the default. Any other face is stored untrimmed, so Build sends
    // it back exactly as it was read.
    if (fields.size() > 0 && !fields[0].trimmed().isEmpty())
        spec.face = fields[0];
    if (fields.size() > 1)
        spec.color = fields[1];
    if (fields.size() > 2)
        spec.size = ReadWholeNumber(fields[2], false).value_or(DefaultSize);
    if (fields.size() > 3)
        spec.style = ReadWholeNumber(fields[3], false).value_or(fsPlain);
    return spec;
}

std::optional<FontSpec> FontSpec::Read(const QString& text)
{
    QString lines = text;
    lines.replace(Separator, QStringLiteral("\r"));
    const QStringList fields = TPar::SplitParams(lines);
    // The text is split only to check the two numbers; Parse then builds the spec from the same
    // text, so an accepted text gives the same fields either way.
    if (fields.size() < 4 || !ReadWholeNumber(fields[2], false) ||
        !ReadWholeNumber(fields[3], false))
        return std::nullopt;
    return Parse(text);
}

FontDesc FontSpec::Drawn() const
{
    FontDesc font;
    // The face is cut to 128 characters before trimming. A face of blanks, or one cut down to
    // blanks, is drawn as the default face.
    const QString trimmedFace = face.left(MaxFaceLength).trimmed();
    font.face = trimmedFace.isEmpty() ? DefaultFace : trimmedFace;
    font.color = ColorFromText(color, clBlack);
    // A received size of 100 is drawn at 72, and a size of 0 or less at 6.
    font.size = std::clamp(size, MinDrawnFontSize, MaxDrawnFontSize);
    ApplyStyleCode(font, style);
    return font;
}

FontSpec FontSpec::FromFont(const FontDesc& font)
{
    FontSpec spec;
    spec.face = font.face;
    spec.color = ColorToText(font.color);
    spec.size = font.size;
    spec.style = StyleCode(font);
    return spec;
}

RegFont ToRegFont(const FontDesc& font)
{
    RegFont reg;
    reg.face = font.face;
    reg.color = ColorToText(font.color);
    reg.size = font.size;
    reg.bold = font.bold;
    reg.italic = font.italic;
    return reg;
}

FontDesc FromRegFont(const RegFont& reg)
{
    // The font is routed through FontSpec and Drawn, so a font from the settings is bounded like a
    // received one: a stored size of 200 is drawn at 72, and an unreadable colour text as clBlack.
    FontSpec spec;
    spec.face = reg.face;
    spec.color = reg.color;
    spec.size = reg.size;
    spec.style = StyleCode(reg.bold, reg.italic);
    return spec.Drawn();
}

FontDesc SystemFont()
{
    FontDesc font;
    // Bold and italic keep their false defaults, so the font is plain.
    font.face = QStringLiteral("Tahoma");
    font.color = clBlack;
    font.size = 9;
    return font;
}
