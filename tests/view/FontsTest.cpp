/*
 * Checks which font each kind of line is drawn in. The candidates are a theme read from ini text,
 * the sender's "face{f}colour{f}size{f}style" spec, the member's override font, the own font
 * chosen in the font dialog, and the fixed system font. It also checks when an incoming line plays
 * a sound. DrawnAt reads the character format at a document position, and EXPECT_DRAWN compares
 * every field except underline, which is checked on its own.
 */
#include "ViewTestSupport.h"

#include "core/RegDataUnit.h"
#include "fakes/TestMain.h"
#include "ui/platform/FontDialog.h"
#include "ui/platform/PromptsWidgets.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Colours are given either as names or as $-hex in blue-green-red order, so $00966100 is drawn as
// 0x006196. In the styles, 1 is bold, 2 italic and 3 both.
const char* const Themes = "[Theme1]\n"
                           "InFace=Arial\nInColor=clNavy\nInSize=12\nInStyle=1\n"
                           "OutFace=Impact\nOutColor=clRed\nOutSize=30\nOutStyle=3\n"
                           "[Theme2]\nInFace=Georgia\nInColor=$00966100\nInSize=11\nInStyle=2\n";

struct Drawn
{
    QString face;
    int size;
    bool bold, italic, underline;
    QRgb rgb;
};

Drawn DrawnAt(const QTextDocument* doc, int pos)
{
    const QTextCharFormat f = FormatAt(doc, pos);
    const QStringList families = f.fontFamilies().toStringList();
    // Bold means a weight of at least QFont::Bold, and alpha is masked off the colour.
    return {families.value(0), f.font().pointSize(), f.fontWeight() >= QFont::Bold,
            f.fontItalic(), f.fontUnderline(), f.foreground().color().rgb() & 0xFFFFFF};
}

#define EXPECT_DRAWN(doc, pos, face_, size_, bold_, italic_, rgb_)                                \
    do {                                                                                           \
        const Drawn d = DrawnAt(doc, pos);                                                         \
        EXPECT_EQ(d.face, face_);                                                                  \
        EXPECT_EQ(d.size, size_);                                                                  \
        EXPECT_EQ(d.bold, bold_);                                                                  \
        EXPECT_EQ(d.italic, italic_);                                                              \
        EXPECT_EQ(d.rgb, QRgb(rgb_));                                                              \
    } while (0)

int LineStart(const QTextDocument* doc, int line)
{
    // The position of the first character of block number line.
    return doc->findBlockByNumber(line).position();
}

TEST(ViewFonts, FreshInstallTheme1IncomingOwnDefaultSystemTahoma)
{
    ViewFixture f(ConversationKind::PrivateChat, 0, Themes);
    QPlainTextEdit memoOut;
    f.view->SetInputBox(&memoOut);
    // A fresh install starts with theme 1 as the default.
    EXPECT_EQ(TReg(f.m.ctx).ReadInteger("Fonts", "DefaultTheme", -1), 1);

    // A theme sets the override: the sender's font is not taken.
    f.view->Looks().TakeIncomingFont("Courier New{f}clRed{f}14{f}2");
    f.view->ShowIncomingLine("hi http://kiv.net\r\n");
    f.view->ShowOwnLine("yo http://kiv.net\r\n");
    f.view->AppendSystemLine("Connected");
    const QTextDocument* doc = f.doc();
    ASSERT_EQ(Describe(doc), "Bob: hi ⟨http://kiv.net⟩¶Me: yo ⟨http://kiv.net⟩¶Connected¶");

    // Theme1's incoming font covers the sender's name too. Offset 8 skips "Bob: hi " and lands on
    // the link.
    EXPECT_DRAWN(doc, LineStart(doc, 0), "Arial", 12, true, false, 0x000080);      // the name
    EXPECT_DRAWN(doc, LineStart(doc, 0) + 8, "Arial", 12, true, false, 0x000080);  // the link
    EXPECT_TRUE(DrawnAt(doc, LineStart(doc, 0) + 8).underline);
    EXPECT_FALSE(DrawnAt(doc, LineStart(doc, 0)).underline);
    // The theme's own font is never applied.
    EXPECT_DRAWN(doc, LineStart(doc, 1), "Verdana", 10, false, false, 0x000000);
    // Offset 7 skips "Me: yo " and lands on the own line's link.
    EXPECT_TRUE(DrawnAt(doc, LineStart(doc, 1) + 7).underline);
    // System lines are always Tahoma 9 black.
    EXPECT_DRAWN(doc, LineStart(doc, 2), "Tahoma", 9, false, false, 0x000000);
    EXPECT_EQ(memoOut.font().family(), "Verdana");
    EXPECT_EQ(memoOut.font().pointSize(), 10);
}

TEST(ViewFonts, ThemeNoneWithoutOverrideTakesTheSendersFont)
{
    ViewFixture f(ConversationKind::PrivateMessage, 0, Themes);
    f.view->ApplyTheme(0);
    // Colour names are matched whatever their case.
    f.view->Looks().TakeIncomingFont("Courier New{f}CLRED{f}14{f}2");
    f.view->ShowIncomingLine("one\r\n");
    f.view->Looks().TakeIncomingFont("Courier New{f}$00966100{f}15{f}3");
    f.view->ShowIncomingLine("two\r\n");
    // Offset 5 skips "Bob: ". Each line keeps the spec that was taken before it was shown.
    EXPECT_DRAWN(f.doc(), LineStart(f.doc(), 0) + 5, "Courier New", 14, false, true, 0xFF0000);
    EXPECT_DRAWN(f.doc(), LineStart(f.doc(), 1) + 5, "Courier New", 15, true, true, 0x006196);
    // The system line keeps its font whatever the incoming one is.
    f.view->AppendSystemLine("x");
    EXPECT_DRAWN(f.doc(), LineStart(f.doc(), 2), "Tahoma", 9, false, false, 0x000000);
}

TEST(ViewFonts, ThemeNoneWithOverrideShowsTheOverFont)
{
    ViewFixture f(ConversationKind::Room, 0, Themes);
    TReg reg(f.m.ctx);
    // These registry keys hold the member's override font, which wins over the sender's font when
    // the theme is None.
    reg.WriteBool("Fonts", "OverRide", true);
    reg.WriteString("Fonts", "Overface", "Georgia");
    reg.WriteString("Fonts", "Overcolor", "clGreen");
    reg.WriteInteger("Fonts", "Oversize", 16);
    reg.WriteInteger("Fonts", "Overstyle", 3);
    f.view->ApplyTheme(0);
    f.view->Looks().TakeIncomingFont("Courier New{f}clRed{f}14{f}2");
    f.view->ShowIncomingLine("Ann", "hello\r\n");
    // Position 0 is the sender's name, which is drawn in the override font as well.
    EXPECT_DRAWN(f.doc(), 0, "Georgia", 16, true, true, 0x008000);
    // The room's entered and left lines carry their own line end.
    f.view->AppendSystemText("Cy has entered the room\r\n");
    EXPECT_EQ(Describe(f.doc()), "Ann: hello¶Cy has entered the room¶");
    EXPECT_DRAWN(f.doc(), LineStart(f.doc(), 1), "Tahoma", 9, false, false, 0x000000);
}

struct BadSpec
{
    const char* spec;
    const char* face;
    int size;
    bool bold, italic;
    QRgb rgb;
};

// From the other side: any field may be missing or wrong; the line is drawn all the same.
const BadSpec BadSpecs[] = {
    {"", "Verdana", 10, false, false, 0x000000},
    {"Arial", "Arial", 10, false, false, 0x000000},
    {"{f}notacolour{f}500{f}x", "Verdana", 72, false, false, 0x000000},
    {"Arial{f}$000000FF{f}2{f}3", "Arial", 6, true, true, 0xFF0000},
    {"Arial{f}clLime{f}-40{f}99{f}extra", "Arial", 6, false, false, 0x00FF00},
    {"   {f}16711680{f}12abc{f}1", "Verdana", 10, true, false, 0x0000FF},
    {"Arial{f}$FFFFFFFFFF{f}2147483648{f}2", "Arial", 10, false, true, 0x000000},
};

class ViewBadFontSpec : public testing::TestWithParam<BadSpec>
{
};

TEST_P(ViewBadFontSpec, DrawsWithDefaultsAndClampedSize)
{
    ViewFixture f;
    f.view->ApplyTheme(0); // no override: the sender's font counts
    f.view->Looks().TakeIncomingFont(GetParam().spec);
    f.view->ShowIncomingLine("text\r\n");
    const BadSpec& c = GetParam();
    EXPECT_DRAWN(f.doc(), 5, c.face, c.size, c.bold, c.italic, c.rgb);
    EXPECT_EQ(Describe(f.doc()), "Bob: text¶");
    // Drawing must leave screen updates turned back on, even after a bad spec.
    EXPECT_TRUE(f.view->View()->updatesEnabled());
}

INSTANTIATE_TEST_SUITE_P(View, ViewBadFontSpec, testing::ValuesIn(BadSpecs));

TEST(ViewFonts, FontDialogOffersEightToEighteenAndSetsTheOwnFont)
{
    ViewFixture f;
    QPlainTextEdit memoOut;
    f.view->SetInputBox(&memoOut);
    Prompts::Font chosen;
    chosen.face = "Georgia";
    chosen.color = clRed;
    // The dialog offers 8 to 18 and starts from the current own font, Verdana, so the 40 asked for
    // goes out as 18.
    chosen.size = 40; // more than the dialog allows
    chosen.bold = true;
    f.m.prompts.fonts.enqueue(chosen);
    f.view->ActionFontExecute();
    ASSERT_EQ(f.m.prompts.count(PromptsScripted::Kind::Font), 1);
    EXPECT_EQ(f.m.prompts.asked[0].minSize, 8);
    EXPECT_EQ(f.m.prompts.asked[0].maxSize, 18);
    EXPECT_EQ(f.m.prompts.asked[0].font.face, "Verdana");

    EXPECT_EQ(f.view->Looks().OutgoingFontSpec(), "Georgia{f}clRed{f}18{f}1");
    EXPECT_EQ(memoOut.font().family(), "Georgia");
    EXPECT_EQ(memoOut.palette().color(QPalette::Text).rgb() & 0xFFFFFF, 0xFF0000u);
    f.view->ShowOwnLine("x\r\n");
    EXPECT_DRAWN(f.doc(), 0, "Georgia", 18, true, false, 0xFF0000);

    // The value is in blue-green-red order and is written back as $-hex.
    f.view->ApplyOwnColor(0x00966100);
    EXPECT_EQ(f.view->Looks().OutgoingFontSpec(), "Georgia{f}$00966100{f}18{f}1");
    f.view->ShowOwnLine("y\r\n");
    EXPECT_DRAWN(f.doc(), LineStart(f.doc(), 1), "Georgia", 18, true, false, 0x006196);

    f.view->SaveOwnFont();
    // The own font is stored under the PM-prefixed keys.
    EXPECT_EQ(TReg(f.m.ctx).ReadString("Fonts", "PMface", ""), "Georgia");
    EXPECT_EQ(TReg(f.m.ctx).ReadString("Fonts", "PMcolor", ""), "$00966100");
}

// The real dialog: what the member can choose there is what goes out, size and style alike.
TEST(ViewFonts, TheRealFontDialogChoiceIsWhatGoesOut)
{
    ViewFixture f;
    PromptsWidgets prompts;
    f.m.ctx.prompts = &prompts;
    QPlainTextEdit memoOut;
    f.view->SetInputBox(&memoOut);
    QString largest;
    // The timer fires inside the modal dialog's event loop. It picks the last size row and style
    // row 3, then presses OK.
    QTimer::singleShot(20, [&] {
        auto* dialog = qobject_cast<FontDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->SizeList->setCurrentRow(dialog->SizeList->count() - 1);
        largest = dialog->SizeEdit->text();
        dialog->StyleList->setCurrentRow(3); // Bold Italic
        dialog->Buttons->button(QDialogButtonBox::Ok)->click();
    });
    f.view->ActionFontExecute();
    EXPECT_EQ(largest, "18");
    // The colour was never touched, so the default clBlack goes out.
    EXPECT_EQ(f.view->Looks().OutgoingFontSpec(), "Verdana{f}clBlack{f}18{f}3");
    f.view->ShowOwnLine("x\r\n");
    EXPECT_DRAWN(f.doc(), 0, "Verdana", 18, true, true, 0x000000);
}

TEST(ViewFonts, IncomingLineAlertsOnlyWhenNotInFront)
{
    ViewFixture f;
    f.view->ShowOwnLine("mine\r\n");
    // Own lines never play a sound.
    EXPECT_TRUE(f.m.sounds.played.isEmpty());
    f.view->ShowIncomingLine("hers\r\n");
    ASSERT_EQ(f.m.sounds.played.size(), 1);
    EXPECT_TRUE(f.m.sounds.played[0].endsWith("Sounds/textin.wav"));

    f.view->show();
    f.view->activateWindow();
    // The second check needs the view to be the active window, which some platforms never grant.
    if (!kivWaitFor([&] { return f.view->isActiveWindow(); }, 2000))
        GTEST_SKIP() << "the platform does not activate windows";
    f.view->ShowIncomingLine("again\r\n");
    // The view is now in front, so the new incoming line plays nothing and the count stays at 1.
    EXPECT_EQ(f.m.sounds.played.size(), 1);
}

} // namespace
