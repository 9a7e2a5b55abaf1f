/*
 * Checks the colour text form, whole-number reading, style codes, font family names, and the
 * FontSpec line together with its drawn form and its settings form.
 */
#include "conversation/ColorText.h"
#include "conversation/FontSpec.h"
#include "core/RegDataUnit.h"
#include "core/WholeNumber.h"

#include "LooksPrint.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace {

TEST(ColorText, EveryNameRoundTripsAndNoTwoShareAValue)
{
    // Each of the 52 names must have its own value, be written back as itself and be read in any
    // case; 30 of them are system colours.
    const auto names = ColorNames();
    ASSERT_EQ(names.size(), 52u);
    std::set<TColor> values;
    int system = 0;
    for (const ColorName& n : names) {
        const QString name = QString::fromLatin1(n.name);
        EXPECT_TRUE(values.insert(n.value).second) << n.name;
        EXPECT_EQ(ColorToText(n.value), name);
        EXPECT_EQ(ColorFromText(name), std::optional<TColor>(n.value)) << n.name;
        EXPECT_EQ(ColorFromText(name.toUpper()), std::optional<TColor>(n.value)) << n.name;
        EXPECT_EQ(ColorFromText(name.toLower()), std::optional<TColor>(n.value)) << n.name;
        system += SystemColorIndex(n.value) >= 0;
    }
    EXPECT_EQ(system, 30);
}

// Named values are written by name and all others as $ with eight uppercase hex digits; both forms
// read back to the same value.
TEST(ColorText, Writing)
{
    const struct
    {
        TColor value;
        const char* text;
    } rows[] = {
        {0x00000000, "clBlack"},   {0x000000FF, "clRed"},     {0x00E4CEBE, "$00E4CEBE"},
        {0x00966100, "$00966100"}, {0x80000005, "clWindow"},  {0x80000019, "$80000019"},
        {0x1FFFFFFF, "clNone"},    {0x20000000, "clDefault"}, {0xFFFFFFFF, "$FFFFFFFF"},
        {0x0000000A, "$0000000A"}, {0x00F0CAA6, "clSkyBlue"}, {0x8000001E, "clMenuBar"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ColorToText(r.value), QLatin1String(r.text)) << r.text;
        EXPECT_EQ(ColorFromText(QLatin1String(r.text)), std::optional<TColor>(r.value)) << r.text;
    }
}

// Reading trims spaces and accepts names in any case, $ hex of any length whose value fits 32
// bits, and signed decimal in int range, so -1 reads as $FFFFFFFF while 4294967295 is refused. A
// 0x prefix, inner spaces and trailing text are refused.
TEST(ColorText, Reading)
{
    const struct
    {
        const char* text;
        std::optional<TColor> value;
    } rows[] = {
        {"CLRED", 0x000000FF},        {"$000000FF", 0x000000FF},     {"$000000ff", 0x000000FF},
        {"$ff", 0x000000FF},          {"255", 0x000000FF},           {" clRed ", 0x000000FF},
        {"-1", 0xFFFFFFFF},           {"$0000000000FF", 0x000000FF}, {"red", std::nullopt},
        {"", std::nullopt},           {"$", std::nullopt},           {"$1FFFFFFFF", std::nullopt},
        {"4294967295", std::nullopt}, {"12abc", std::nullopt},       {"0x00FF", std::nullopt},
        {"$00FF 00", std::nullopt},   {"clRed{f}", std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ColorFromText(QLatin1String(r.text)), r.value) << '"' << r.text << '"';
    // The two-argument form returns its fallback when the text is unreadable.
    EXPECT_EQ(ColorFromText(QStringLiteral("nonsense"), clBlack), clBlack);
}

// TColor keeps red in the low byte, so 0x00966100 draws as RGB 0x006196. For plain values the top
// byte is dropped; known system colours give their own RGB, while clNone, clDefault and unknown
// system values give the fallback argument.
TEST(ColorText, ToRgbForDrawing)
{
    const struct
    {
        TColor value;
        quint32 rgb;
    } rows[] = {
        {0x00966100, 0x006196}, {clRed, 0xFF0000},        {0x00FF0000, 0x0000FF},
        {0x00E4CEBE, 0xBECEE4}, {clWindowText, 0x000000}, {0x80000005, 0xFFFFFF},
        {clNone, 0x123456},     {clDefault, 0x123456},    {0x80000019, 0x123456},
        {0x800000FF, 0x123456}, {0x12345678, 0x785634},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ColorToRgb(r.value, 0x123456), r.rgb) << std::hex << r.value;
    EXPECT_EQ(ColorFromRgb(0x006196), TColor(0x00966100));
    EXPECT_EQ(ColorToRgb(ColorFromRgb(0xABCDEF)), 0xABCDEFu);
}

// Decimal allows a sign and outer spaces. $ hex is read only when hex is set and is taken as 32
// bits, so $FFFFFFFF is -1. Values outside int range, fractions, empty text and inner spaces are
// refused.
TEST(WholeNumber, Forms)
{
    const struct
    {
        const char* text;
        bool hex;
        std::optional<int> value;
    } rows[] = {
        {"10", false, 10},
        {" 12 ", false, 12},
        {"-7", false, -7},
        {"+7", false, 7},
        {"$10", false, std::nullopt},
        {"$10", true, 16},
        {"$FFFFFFFF", true, -1},
        {"2147483647", false, 2147483647},
        {"2147483648", false, std::nullopt},
        {"-2147483648", false, INT_MIN},
        {"99999999999", false, std::nullopt},
        {"1.5", false, std::nullopt},
        {"", false, std::nullopt},
        {"-", false, std::nullopt},
        {"1 2", false, std::nullopt},
        {"\xd9\xa3", false, std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ReadWholeNumber(QString::fromUtf8(r.text), r.hex), r.value) << r.text;
}

// Bit 1 is bold and bit 2 italic. ApplyStyleCode sets both flags from the code, clears both for
// codes outside 0..3, and leaves underline and strike-out alone; each font starts with the
// opposite flags, so a call that changed nothing would fail.
TEST(StyleCode, BothWays)
{
    EXPECT_EQ(StyleCode(false, false), 0);
    EXPECT_EQ(StyleCode(true, false), 1);
    EXPECT_EQ(StyleCode(false, true), 2);
    EXPECT_EQ(StyleCode(true, true), 3);

    const struct
    {
        int code;
        bool bold, italic;
    } rows[] = {{0, false, false}, {1, true, false},  {2, false, true},
                {3, true, true},   {4, false, false}, {-1, false, false}};
    for (const auto& r : rows) {
        FontDesc font;
        font.bold = !r.bold;
        font.italic = !r.italic;
        font.underline = true;
        font.strikeOut = true;
        ApplyStyleCode(font, r.code);
        EXPECT_EQ(font.bold, r.bold) << r.code;
        EXPECT_EQ(font.italic, r.italic) << r.code;
        EXPECT_TRUE(font.underline && font.strikeOut) << "underline and strike-out stay";
    }
}

// A trailing bracketed tag is removed and the rest trimmed; a name that is only a tag is kept
// whole.
TEST(FontFamily, FoundryTagsFallAway)
{
    const struct
    {
        const char* name;
        const char* family;
    } rows[] = {
        {"C059 [UKWN]", "C059"},
        {"Nimbus Sans [URW ]", "Nimbus Sans"},
        {"DejaVu Sans", "DejaVu Sans"},
        {" Verdana ", "Verdana"},
        {"Odd [Name] Sans", "Odd [Name] Sans"}, // a bracket inside the family stays
        {"[urw]", "[urw]"},                     // nothing but a tag: no family to keep
        {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FontFamilyName(r.name), QString(r.family)) << r.name;

    // FontFamilyNames strips tags, drops empty names and keeps one entry per family regardless of
    // case, spelled as it first appeared.
    EXPECT_EQ(FontFamilyNames({"C059", "C059 [UKWN]", "c059 [urw]", "DejaVu Sans", "P052 [urw]",
                               "P052 [UKWN]", ""}),
              (QStringList{"C059", "DejaVu Sans", "P052"}));
}

TEST(FontSpec, BuildsTheDefault)
{
    // The default spec is Verdana, clBlack, size 10, style 0.
    EXPECT_EQ(FontSpec().Build(), QStringLiteral("Verdana{f}clBlack{f}10{f}0"));
    const QString text = QStringLiteral("Comic Sans MS{f}$00E4CEBE{f}14{f}3");
    EXPECT_EQ(FontSpec::Parse(text).Build(), text);
}

// Text from the other side: every field may be anything, and the line is still drawn.
TEST(FontSpec, ParseAndDrawTolerateAnyText)
{
    const struct
    {
        QString text;
        QString face, color;
        int size, style;
        QString drawnFace;
        TColor drawnColor;
        int drawnSize;
        bool bold, italic;
    } rows[] = {
        {"Arial{f}clRed{f}12{f}3", "Arial", "clRed", 12, 3, "Arial", clRed, 12, true, true},
        {"Arial{f}CLRED{f}12{f}1", "Arial", "CLRED", 12, 1, "Arial", clRed, 12, true, false},
        {"Arial{f}$000000FF{f}12{f}2", "Arial", "$000000FF", 12, 2, "Arial", clRed, 12, false,
         true},
        {"Arial{f}clRed{f}big{f}bold", "Arial", "clRed", 10, 0, "Arial", clRed, 10, false, false},
        {"Arial{f}clRed{f}200{f}1", "Arial", "clRed", 200, 1, "Arial", clRed, 72, true, false},
        {"Arial{f}clRed{f}2{f}9", "Arial", "clRed", 2, 9, "Arial", clRed, 6, false, false},
        {"Arial{f}clRed{f}-5{f}-1", "Arial", "clRed", -5, -1, "Arial", clRed, 6, false, false},
        {"Arial{f}clRed{f}99999999999{f}1", "Arial", "clRed", 10, 1, "Arial", clRed, 10, true,
         false},
        {"Arial{f}no colour{f}11{f}0", "Arial", "no colour", 11, 0, "Arial", clBlack, 11, false,
         false},
        {"Arial", "Arial", "clBlack", 10, 0, "Arial", clBlack, 10, false, false},
        {"", "Verdana", "clBlack", 10, 0, "Verdana", clBlack, 10, false, false},
        {"{f}{f}{f}", "Verdana", "", 10, 0, "Verdana", clBlack, 10, false, false},
        {"  {f}clRed", "Verdana", "clRed", 10, 0, "Verdana", clRed, 10, false, false},
        {"Arial{f}clRed{f}12{f}1{f}extra{f}more", "Arial", "clRed", 12, 1, "Arial", clRed, 12, true,
         false},
        // Line breaks inside the text end fields too.
        {"A\r\nB{f}13", "A", "B", 13, 0, "A", clBlack, 13, false, false},
        {"Tahoma{f}clRed{f} 12 {f}1", "Tahoma", "clRed", 12, 1, "Tahoma", clRed, 12, true, false},
        {QString(300, u'x') + "{f}clRed", QString(300, u'x'), "clRed", 10, 0, QString(128, u'x'),
         clRed, 10, false, false},
    };
    // Parse turns a non-number size or style into 10 or 0 and a size beyond int into 10. It keeps
    // an unreadable colour as text, uses clBlack for a missing colour but leaves an empty one
    // empty, and replaces a blank face with Verdana. Drawn then clamps the size to 6..72, draws
    // bad styles as plain and bad colours as clBlack, and cuts the face to 128 characters.
    for (const auto& r : rows) {
        // For A\r\nB{f}13 the face is A and the colour B, so \r\n ends a single field rather than
        // leaving an empty one between.
        const FontSpec spec = FontSpec::Parse(r.text);
        SCOPED_TRACE(r.text.left(60).toStdString());
        EXPECT_EQ(spec.face, r.face);
        EXPECT_EQ(spec.color, r.color);
        EXPECT_EQ(spec.size, r.size);
        EXPECT_EQ(spec.style, r.style);
        const FontDesc drawn = spec.Drawn();
        EXPECT_EQ(drawn.face, r.drawnFace);
        EXPECT_EQ(drawn.color, r.drawnColor);
        EXPECT_EQ(drawn.size, r.drawnSize);
        EXPECT_EQ(drawn.bold, r.bold);
        EXPECT_EQ(drawn.italic, r.italic);
    }
}

// FromFont writes the colour through ColorToText and the style code from bold and italic only. The
// registry form keeps face, colour text, size, bold and italic.
TEST(FontSpec, FromFontAndRegistryForm)
{
    FontDesc font;
    font.face = "Georgia";
    font.color = clRed;
    font.size = 16;
    font.italic = true;
    font.underline = true;
    EXPECT_EQ(FontSpec::FromFont(font).Build(), QStringLiteral("Georgia{f}clRed{f}16{f}2"));
    font.color = 0x00E4CEBE;
    EXPECT_EQ(FontSpec::FromFont(font).color, QStringLiteral("$00E4CEBE"));

    const RegFont reg = ToRegFont(font);
    EXPECT_EQ(reg.face, "Georgia");
    EXPECT_EQ(reg.color, "$00E4CEBE");
    EXPECT_EQ(reg.size, 16);
    EXPECT_FALSE(reg.bold);
    EXPECT_TRUE(reg.italic);
    FontDesc back = FromRegFont(reg);
    back.underline = true; // not kept by the settings
    EXPECT_EQ(back, font);
}

} // namespace
