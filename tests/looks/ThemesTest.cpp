/*
 * Tests the INI reader used for the themes file, and ConversationLooks, which turns a theme
 * number, the saved font settings and the OverRide flag into the fonts and background of a
 * conversation window. The IniDocument cases cover case-insensitive names, skipped malformed
 * lines, text encodings, a size limit on loading, and integer parsing. Before each test, the Looks
 * fixture writes a three-theme themes.kiv and two bitmap stubs into the program's Themes folder.
 * Each test then builds ConversationLooks for one kind of window, calls ApplyTheme, and checks the
 * returned BackgroundChange, the fonts, and what went back to the "Fonts" registry section through
 * TReg. All objects share one registry, so the order of writes and constructions decides what each
 * one sees.
 */
#include "conversation/ConversationLooks.h"
#include "core/IniDocument.h"
#include "core/RegDataUnit.h"
#include "fakes/TestMember.h"

#include <QDir>
#include <QFile>

#include <iterator>
#include <optional>

#include "LooksPrint.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// --- The INI reader as the themes file uses it -------------------------------------------

IniDocument loaded(const QString& path)
{
    // The result of load is ignored here; the tests below show that a missing or oversized file
    // then answers every read with the default.
    IniDocument ini(path);
    ini.load();
    return ini;
}

TEST(IniDocument, NamesIgnoreCaseAndOddLinesAreSkipped)
{
    // The text mixes CRLF, LF and bare CR line ends, and includes a key before any section, a
    // duplicate key, and a section repeated in other letter case.
    const IniDocument ini = IniDocument::fromText("Orphan=before any section\n"
                                                  "; a comment\r\n"
                                                  "[theme1]\r\n"
                                                  "inface=Arial\r\n"
                                                  "  INCOLOR  =  clRed  \r\n"
                                                  "InSize=$10\r\n"
                                                  "BgImg=\"grid left.bmp\"\r\n"
                                                  "Margin=abc\r\n"
                                                  "no equals sign\r\n"
                                                  "=no key\r\n"
                                                  "Note=a=b\r\n"
                                                  "inface=Second\r\n"
                                                  "Empty=\r\n"
                                                  "[ Theme2 ]\n"
                                                  "InFace=Courier\n"
                                                  "[THEME1]\n"
                                                  "InStyle=3\n"
                                                  "[Last]\r"
                                                  "Key=cr only");
    // Section names keep their first spelling with the blanks inside the brackets trimmed, and the
    // repeated "[THEME1]" adds no new section.
    EXPECT_EQ(ini.sections(), (QStringList{"theme1", "Theme2", "Last"}));
    EXPECT_EQ(ini.readString("Theme1", "InFace", "x"), "Arial");  // the first key wins
    EXPECT_EQ(ini.readString("THEME1", "incolor", "x"), "clRed"); // blanks dropped
    // A leading "$" marks hex, so "$10" reads as 16.
    EXPECT_EQ(ini.readInteger("Theme1", "InSize", 0), 16);
    // Surrounding double quotes are stripped from the value.
    EXPECT_EQ(ini.readString("Theme1", "BgImg", ""), "grid left.bmp");
    EXPECT_EQ(ini.readInteger("Theme1", "Margin", 7), 7); // not a number
    EXPECT_EQ(ini.readString("Theme1", "Note", ""), "a=b");
    // A key with nothing after '=' still exists and reads as the empty string rather than the
    // default.
    EXPECT_TRUE(ini.valueExists("Theme1", "Empty"));
    EXPECT_EQ(ini.readString("Theme1", "Empty", "x"), "");
    EXPECT_FALSE(ini.valueExists("Theme1", "no equals sign"));
    // InStyle appears only under the repeated [THEME1], which is ignored, so the default comes
    // back.
    EXPECT_EQ(ini.readInteger("Theme1", "InStyle", -1), -1); // the first section wins
    EXPECT_EQ(ini.readString("theme2", "INFACE", ""), "Courier");
    // A bare CR ends the "[Last]" line just as LF or CRLF would.
    EXPECT_EQ(ini.readString("Last", "Key", ""), "cr only");
    EXPECT_EQ(ini.readString("Theme9", "InFace", "def"), "def");
    // The key written before the first section belongs to no section, not even an empty-named one.
    EXPECT_FALSE(ini.valueExists("", "Orphan"));
}

TEST(IniDocument, MissingFileReadsDefaults)
{
    IniDocument ini(QStringLiteral("/nonexistent/folder/themes.kiv"));
    // A missing file is not an error, so load succeeds, but isLoaded stays false because nothing
    // was read.
    EXPECT_TRUE(ini.load()) << "a missing file is an empty one";
    EXPECT_FALSE(ini.isLoaded());
    EXPECT_EQ(ini.readString("Theme1", "InFace", "Verdana"), "Verdana");
    EXPECT_EQ(ini.readInteger("Theme1", "InSize", 10), 10);
    EXPECT_TRUE(ini.sections().isEmpty());
}

TEST(IniDocument, ReadsUtf8WithBomAndLatin1)
{
    TestMember m;
    const QString utf8Path = m.dir.filePath("u.ini"), latinPath = m.dir.filePath("l.ini");
    QFile u(utf8Path), l(latinPath);
    ASSERT_TRUE(u.open(QIODevice::WriteOnly) && l.open(QIODevice::WriteOnly));
    // The same word is written once in UTF-8 after a byte-order mark and once in Latin-1, and both
    // must read back as the same QString.
    u.write("\xEF\xBB\xBF[Theme1]\r\nInFace=Caf\xC3\xA9\r\n");
    l.write("[Theme1]\r\nInFace=Caf\xE9\r\n");
    u.close();
    l.close();
    EXPECT_EQ(loaded(utf8Path).readString("theme1", "inface", ""),
              QString::fromUtf8("Caf\xC3\xA9"));
    EXPECT_EQ(loaded(latinPath).readString("theme1", "inface", ""),
              QString::fromUtf8("Caf\xC3\xA9"));
}

TEST(IniDocument, OversizedFileReadsAsEmpty)
{
    TestMember m;
    const QString path = m.dir.filePath("big.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Theme1]\r\nInFace=Arial\r\n"); // 24 bytes
    f.close();
    IniDocument small(path);
    // The argument to load is a byte limit: 23 is one byte short of the file, so loading fails
    // with an error string and no section is readable, while 24 fits exactly.
    EXPECT_FALSE(small.load(23));
    EXPECT_FALSE(small.isLoaded());
    EXPECT_FALSE(small.errorString().isEmpty());
    EXPECT_FALSE(small.sectionExists("Theme1"));
    IniDocument fits(path);
    EXPECT_TRUE(fits.load(24));
    EXPECT_TRUE(fits.isLoaded());
    EXPECT_EQ(fits.readString("Theme1", "InFace"), "Arial");
}

// Integers and flags: decimal with a sign, or "$" hex fitting 32 bits; quotes go first.
TEST(IniDocument, IntegersAndFlags)
{
    // Traces: "$FFFFFFFF" wraps to -1 as 32 bits, "$100000000" needs 33 bits and is refused,
    // "2147483648" overflows int while "-2147483648" is INT_MIN, "0x10" is not the accepted hex
    // form, and a quoted "-3" is unquoted before parsing.
    const struct
    {
        const char* value;
        int expected; // 4242: not a number, the default
    } cases[] = {{"10", 10},          {" 12 ", 12},       {"-7", -7},
                 {"+7", 7},           {"$10", 16},        {"$FFFFFFFF", -1},
                 {"$100000000", 4242}, {"$", 4242},       {"0x10", 4242},
                 {"2147483648", 4242}, {"-2147483648", INT_MIN}, {"1.5", 4242},
                 {"", 4242},          {"1 2", 4242},      {"\"-3\"", -3}};
    QString text = QStringLiteral("[s]\n");
    for (int i = 0; i < int(std::size(cases)); ++i)
        text += QStringLiteral("k%1=%2\n").arg(i).arg(QString::fromUtf8(cases[i].value));
    const IniDocument ini = IniDocument::fromText(text);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].value);
        const QString key = QStringLiteral("k%1").arg(i);
        EXPECT_EQ(ini.readInteger("s", key, 4242), cases[i].expected);
        if (cases[i].expected == 4242) {
            // A value that is not a number leaves readBool at its default as well.
            EXPECT_TRUE(ini.readBool("s", key, true)) << "not a number: the default";
        }
    }
    // A value of zero reads as false.
    EXPECT_FALSE(IniDocument::fromText("[s]\nk=0\n").readBool("s", "k", true));
    EXPECT_TRUE(ini.readBool("s", "missing", true));
    EXPECT_EQ(ini.readInteger("missing", "k0", 9), 9);
}

// --- Themes, the settings and the OverRide rules -----------------------------------------

const char* const ThemesText = "[Theme1]\r\n"
                               "InFace=Georgia\r\nInColor=clNavy\r\nInSize=12\r\nInStyle=2\r\n"
                               "OutFace=Impact\r\nOutSize=30\r\n"
                               "BgImg=normal.bmp\r\nImgStyle=1\r\nMargin=0\r\n"
                               "[theme2]\r\n"
                               "inface=Courier New\r\nBGIMG=grid.bmp\r\nimgstyle=2\r\nMARGIN=24\r\n"
                               "[Theme3]\r\n"
                               "InFace=Comic\r\nBgImg=missing.bmp\r\nImgStyle=7\r\nMargin=-3\r\n";

class Looks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This folder is where ConversationLooks finds themes.kiv and the pictures named in it, as
        // the expected picture paths below show.
        themes = m.ctx.programDir + "Themes/";
        ASSERT_TRUE(QDir().mkpath(themes));
        write(themes + "themes.kiv", ThemesText);
        // The bitmaps hold only two bytes; their presence is what matters, and missing.bmp, named
        // by Theme3, is left absent on purpose.
        write(themes + "normal.bmp", "BM");
        write(themes + "grid.bmp", "BM");
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Each call makes a new TReg over the same context, so a value written through one is read by
    // later ones and by ConversationLooks.
    TReg reg() { return TReg(m.ctx); }
    void setOver(bool on)
    {
        reg().WriteBool("Fonts", "OverRide", on);
        reg().WriteString("Fonts", "Overface", "OverFace");
        reg().WriteString("Fonts", "Overcolor", "clMaroon");
        reg().WriteInteger("Fonts", "Oversize", 14);
        reg().WriteInteger("Fonts", "Overstyle", 1);
    }

    TestMember m;
    QString themes;
};

TEST_F(Looks, FreshInstallation)
{
    ConversationLooks looks(m.ctx, ConversationKind::PrivateChat);
    // With no DefaultTheme saved yet, a new window starts on theme 1 with the default outgoing
    // font.
    EXPECT_EQ(looks.FTheme, 1);
    EXPECT_EQ(looks.FOutFont, FontDesc());
    EXPECT_EQ(looks.OutgoingFontSpec(), "Verdana{f}clBlack{f}10{f}0");
    EXPECT_EQ(reg().ReadInteger("Fonts", "DefaultTheme", -1), -1) << "not yet written";

    // ApplyTheme saves the theme number as DefaultTheme and turns FOverride on.
    const BackgroundChange change = looks.ApplyTheme(looks.FTheme);
    EXPECT_EQ(reg().ReadInteger("Fonts", "DefaultTheme", -1), 1);
    EXPECT_TRUE(looks.FOverride);
    EXPECT_EQ(looks.InFont().face, "Georgia");
    // clNavy is stored as 0x00800000, and InStyle 2 reads as italic; style bits give 1 for bold
    // and 2 for italic, as the later style 3 and SaveOwnFont cases show.
    EXPECT_EQ(looks.InFont().color, TColor(0x00800000));
    EXPECT_EQ(looks.InFont().size, 12);
    EXPECT_TRUE(looks.InFont().italic);
    // The theme's own font is never applied.
    EXPECT_EQ(looks.OutgoingFontSpec(), "Verdana{f}clBlack{f}10{f}0");
    // ImgStyle 1 gives Tiled, and a Margin of 0 paints no gutter.
    EXPECT_EQ(change.mode, BackgroundMode::Tiled);
    EXPECT_EQ(change.picture, themes + "normal.bmp");
    EXPECT_FALSE(change.gutter);

    // Whatever the sender uses, the theme's incoming font stays.
    looks.TakeIncomingFont("Arial{f}clRed{f}20{f}1");
    EXPECT_EQ(looks.InFont().face, "Georgia");
}

TEST_F(Looks, ThemeWithGutterAndOddCase)
{
    ConversationLooks looks(m.ctx, ConversationKind::PrivateMessage);
    // theme2 uses a lower-case section name and mixed-case keys, yet reads in full; its missing
    // InColor and InSize fall back to clBlack and 10.
    const BackgroundChange change = looks.ApplyTheme(2);
    EXPECT_EQ(looks.FInFace, "Courier New");
    EXPECT_EQ(looks.FInColor, "clBlack");
    EXPECT_EQ(looks.FInSize, 10);
    EXPECT_EQ(change.mode, BackgroundMode::Stretched);
    EXPECT_EQ(change.picture, themes + "grid.bmp");
    // A Margin of 24 gives a gutter of that width, painted with the theme's own background
    // picture.
    EXPECT_TRUE(change.gutter);
    EXPECT_EQ(change.gutterWidth, 24);
    EXPECT_EQ(change.gutterPicture, themes + "grid.bmp");
    EXPECT_EQ(reg().ReadInteger("Fonts", "DefaultTheme", -1), 2);

    // A window opened later starts with the theme chosen here.
    EXPECT_EQ(ConversationLooks(m.ctx, ConversationKind::Room).FTheme, 2);
}

TEST_F(Looks, MissingPictureSectionOrFileTakesDefaults)
{
    ConversationLooks looks(m.ctx, ConversationKind::PrivateChat);
    // In Theme3 the unknown ImgStyle 7 sets no mode, the missing bitmap leaves no picture, and the
    // negative margin paints no gutter.
    BackgroundChange change = looks.ApplyTheme(3);
    EXPECT_EQ(looks.FInFace, "Comic");
    EXPECT_FALSE(change.mode.has_value()) << "ImgStyle 7 leaves the mode";
    EXPECT_TRUE(change.picture.isEmpty()) << "the view keeps its picture";
    EXPECT_FALSE(change.gutter) << "a negative margin paints no gutter";

    // Theme 8 has no section, so the incoming font is the default and the mode is Centered, yet 8
    // is still saved as DefaultTheme.
    change = looks.ApplyTheme(8);
    EXPECT_EQ(looks.InFont(), FontDesc());
    EXPECT_EQ(change.mode, BackgroundMode::Centered);
    EXPECT_TRUE(change.picture.isEmpty());
    EXPECT_FALSE(change.gutter);
    EXPECT_EQ(reg().ReadInteger("Fonts", "DefaultTheme", -1), 8);

    // Once the file is deleted, theme 1 behaves just like a theme with no section.
    QFile::remove(themes + "themes.kiv");
    ConversationLooks bare(m.ctx, ConversationKind::Room);
    change = bare.ApplyTheme(1);
    EXPECT_EQ(bare.InFont(), FontDesc());
    EXPECT_EQ(change.mode, BackgroundMode::Centered);
    EXPECT_TRUE(change.picture.isEmpty());
}

// Which font an incoming line is drawn in: the sender's, the "Over" font or the theme's.
TEST_F(Looks, OverRideRules)
{
    // Theme1 keeps theme 1, None applies theme 0 afterwards, and Custom picks a custom background
    // picture instead.
    enum class Choice
    {
        Theme1,
        None,
        Custom
    };
    const struct
    {
        Choice choice;
        bool overRide;
        const char* drawnFace;
    } rows[] = {
        {Choice::Theme1, false, "Georgia"}, {Choice::Theme1, true, "Georgia"},
        {Choice::None, false, "Sender"},    {Choice::None, true, "OverFace"},
        {Choice::Custom, false, "Sender"},  {Choice::Custom, true, "OverFace"},
    };
    for (const auto& r : rows) {
        // The trace number runs from 0 to 5 and names the row as choice times two plus the
        // OverRide flag.
        SCOPED_TRACE(int(r.choice) * 2 + r.overRide);
        // Each row rewrites the registry before constructing, because the previous row's
        // ApplyTheme may have changed DefaultTheme.
        setOver(r.overRide);
        reg().WriteInteger("Fonts", "DefaultTheme", 1);
        ConversationLooks looks(m.ctx, ConversationKind::PrivateChat);
        looks.ApplyTheme(looks.FTheme);
        if (r.choice == Choice::None)
            looks.ApplyTheme(0);
        if (r.choice == Choice::Custom)
            looks.CustomImageApplied();
        // Under theme 1 the theme's face always wins; otherwise the sender's face is drawn unless
        // OverRide is on, which puts OverFace in its place.
        looks.TakeIncomingFont("Sender{f}clRed{f}11{f}0");
        EXPECT_EQ(looks.InFont().face, QLatin1String(r.drawnFace));
        EXPECT_EQ(reg().ReadInteger("Fonts", "DefaultTheme", -1), r.choice == Choice::None ? 0 : 1)
            << "Custom Image writes no theme";
    }
}

TEST_F(Looks, OverFontIsTakenAtConstructionWhateverOverRideHolds)
{
    setOver(false);
    reg().WriteInteger("Fonts", "DefaultTheme", 0);
    ConversationLooks looks(m.ctx, ConversationKind::PrivateChat);
    // FInFace is taken from Overface at construction even when OverRide is off.
    EXPECT_EQ(looks.FInFace, "OverFace");
    const BackgroundChange change = looks.ApplyTheme(looks.FTheme);
    // Theme 0 gives mode None, unlike a missing section, which gives Centered.
    EXPECT_EQ(change.mode, BackgroundMode::None);
    EXPECT_FALSE(change.gutter);
    // With OverRide off the incoming fields keep their values until a line arrives.
    EXPECT_EQ(looks.FInFace, "OverFace");
    EXPECT_EQ(looks.FInSize, 14);
}

TEST_F(Looks, ThemeNoneSendsTheSavedFontButDrawsTheCurrentOne)
{
    reg().WriteString("Fonts", "PMface", "Saved");
    ConversationLooks looks(m.ctx, ConversationKind::PrivateChat);
    looks.ApplyTheme(1);
    FontDesc chosen;
    chosen.face = "Chosen";
    chosen.size = 14;
    chosen.bold = true;
    looks.SetOwnFont(chosen);
    // Bold alone becomes style 1 in the spec.
    EXPECT_EQ(looks.OutgoingFontSpec(), "Chosen{f}clBlack{f}14{f}1");
    looks.SetOwnColor(clRed);
    EXPECT_EQ(looks.OutgoingFontSpec(), "Chosen{f}clRed{f}14{f}1");
    // A colour without a name is written as "$" followed by eight hex digits.
    looks.SetOwnColor(0x00E4CEBE);
    EXPECT_EQ(looks.FOutColor, "$00E4CEBE");

    // Theme 0 resets the sent spec to the saved PMface font with default colour, size and style,
    // while drawing keeps the chosen font.
    looks.ApplyTheme(0);
    EXPECT_EQ(looks.OutgoingFontSpec(), "Saved{f}clBlack{f}10{f}0");
    EXPECT_EQ(looks.OutFont().face, "Chosen");
    // A theme brings the FontSpec back in line with the drawn font.
    looks.ApplyTheme(2);
    EXPECT_EQ(looks.FOutFace, "Chosen");
}

TEST_F(Looks, WindowsReadAndSaveTheirOwnPrefix)
{
    reg().WriteString("Fonts", "PMface", "PmFace");
    reg().WriteString("Fonts", "Chatface", "RoomFace");
    reg().WriteString("Fonts", "Chatcolor", "CLRED");
    // Chatsize 400 is sent as saved but drawn clamped to 72, "CLRED" matches clRed in any letter
    // case, and style 3 is both bold and italic.
    reg().WriteInteger("Fonts", "Chatsize", 400);
    reg().WriteInteger("Fonts", "Chatstyle", 3);
    EXPECT_EQ(ConversationLooks(m.ctx, ConversationKind::PrivateChat).FOutFace, "PmFace");
    EXPECT_EQ(ConversationLooks(m.ctx, ConversationKind::PrivateMessage).FOutFace, "PmFace");
    ConversationLooks room(m.ctx, ConversationKind::Room);
    EXPECT_EQ(room.FOutFace, "RoomFace");
    EXPECT_EQ(room.FOutSize, 400) << "sent as saved";
    EXPECT_EQ(room.OutFont().size, 72) << "drawn clamped";
    EXPECT_EQ(room.OutFont().color, clRed);
    EXPECT_TRUE(room.OutFont().bold && room.OutFont().italic);

    FontDesc font;
    font.face = "Closing";
    font.color = 0x00E4CEBE;
    font.size = 15;
    font.italic = true;
    // For a room, SaveOwnFont writes only the Chat keys: italic alone becomes style 2, and PMface
    // stays as it was.
    room.SaveOwnFont(font);
    EXPECT_EQ(reg().ReadString("Fonts", "Chatface", ""), "Closing");
    EXPECT_EQ(reg().ReadString("Fonts", "Chatcolor", ""), "$00E4CEBE");
    EXPECT_EQ(reg().ReadInteger("Fonts", "Chatsize", 0), 15);
    EXPECT_EQ(reg().ReadInteger("Fonts", "Chatstyle", 0), 2);
    EXPECT_EQ(reg().ReadString("Fonts", "PMface", ""), "PmFace");
}

TEST_F(Looks, IncomingFontFromAnySenderIsDrawable)
{
    reg().WriteInteger("Fonts", "DefaultTheme", 0);
    ConversationLooks looks(m.ctx, ConversationKind::PrivateMessage);
    looks.ApplyTheme(0);
    // Empty text, blank fields, unparsable fields, a huge size and 5000 braces must each still
    // give a non-empty face and a size from 6 to 72.
    for (const QString& text :
         {QString(), QStringLiteral("{f}{f}{f}{f}"), QStringLiteral("X{f}bogus{f}huge{f}style"),
          QStringLiteral("X{f}clRed{f}100000{f}3"), QString(5000, u'{')}) {
        looks.TakeIncomingFont(text);
        const FontDesc f = looks.InFont();
        EXPECT_FALSE(f.face.isEmpty());
        EXPECT_GE(f.size, 6);
        EXPECT_LE(f.size, 72);
    }
}

TEST(CustomPicture, BmpInAnyCaseIsABitmap)
{
    // Only a name ending in ".bmp", in any letter case, is a bitmap; every other name is treated
    // as JPEG, including an empty one, a folder called .bmp and ".bmpx".
    const struct
    {
        const char* name;
        PictureKind kind;
    } rows[] = {
        {"/p/a.bmp", PictureKind::Bitmap},     {"/p/a.BMP", PictureKind::Bitmap},
        {"/p/a.Bmp", PictureKind::Bitmap},     {"a.jpg.bmp", PictureKind::Bitmap},
        {"/p/a.jpg", PictureKind::Jpeg},       {"/p/a.JPEG", PictureKind::Jpeg},
        {"/p/a.bmp.jpg", PictureKind::Jpeg},   {"/p/abmp", PictureKind::Jpeg},
        {"/p.bmp/picture", PictureKind::Jpeg}, {"C:\\x.bmp\\picture", PictureKind::Jpeg},
        {"/p/a.bmpx", PictureKind::Jpeg},      {"", PictureKind::Jpeg},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CustomPictureKind(QLatin1String(r.name)), r.kind) << r.name;
}

} // namespace
