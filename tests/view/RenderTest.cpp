/*
 * Checks how a line of display text is cut into plain, link and picture pieces and how it is
 * shown. Each case passes a text through ShowIncomingLine and compares Describe() of the document
 * with the expected string. In those strings a picture is written as [n.bmp], a link between ⟨ and
 * ⟩, and a paragraph end as ¶. The later tests cover own lines, a link's target, pictures that
 * cannot be inserted, and the 1 to 20 number range. They also run CutDisplayText alone on very
 * long input and check that its pieces join back into the text.
 */
#include "ViewTestSupport.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

struct CutCase
{
    const char* name;
    const char* text;  // display text, as the windows pass it
    const char* shown; // Describe() of the view after ShowIncomingLine
};

// A token takes six characters: "$->" and three more. So "$->1   look" keeps one blank before
// "look", "$-> 5 x" reads 5, and "$->012x" reads 12. A line end or the end of the text may cut a
// token short, as in "$->5\r\n". In "$->$->3  " the first "$->" stays text and the second still
// counts.
const CutCase CutCases[] = {
    {"NothingToCut", "hello world\r\n", "Bob: hello world¶"},
    {"LinkBetweenWords", "see http://kiv.net/a?b=1 now\r\n", "Bob: see ⟨http://kiv.net/a?b=1⟩ now¶"},
    {"LinkLastRunsToTheEnd", "go to http://kiv.net\r\n", "Bob: go to ⟨http://kiv.net⟩¶"},
    {"LinkWithoutLineEnd", "x http://kiv.net", "Bob: x ⟨http://kiv.net⟩"},
    {"TokenFirstKeepsLaterLinksPlain", "$->1   look http://kiv.net\r\n",
     "Bob: [1.bmp] look http://kiv.net¶"},
    {"TokenLastKeepsEarlierLinksPlain", "http://kiv.net mailto:a@b.c $->2  \r\n",
     "Bob: http://kiv.net mailto:a@b.c [2.bmp]¶"},
    {"MailBeforeHttpStaysPlain", "mail mailto:a@b.c or http://kiv.net\r\n",
     "Bob: mail mailto:a@b.c or ⟨http://kiv.net⟩¶"},
    {"HttpBeforeMailBothLinks", "http://kiv.net or mailto:a@b.c\r\n",
     "Bob: ⟨http://kiv.net⟩ or ⟨mailto:a@b.c⟩¶"},
    {"TwoLinks", "http://a.net http://b.net\r\n", "Bob: ⟨http://a.net⟩ ⟨http://b.net⟩¶"},
    {"CapitalsAndHttpsAreNoLinks", "HTTP://kiv.net https://kiv.net Mailto:a@b.c\r\n",
     "Bob: HTTP://kiv.net https://kiv.net Mailto:a@b.c¶"},
    {"LinkGluedToAWord", "xhttp://kiv.net!\r\n", "Bob: x⟨http://kiv.net!⟩¶"},
    {"LinkEndsOnlyAtABlank", "http://a.net\tb\r\n", "Bob: ⟨http://a.net⟩_\tb_¶"},
    {"Picture20", "$->20 \r\n", "Bob: [20.bmp]¶"},
    {"TwoTokensInARow", "$->1  $->2  \r\n", "Bob: [1.bmp][2.bmp]¶"},
    {"TokenInsideAWord", "a$->7  b\r\n", "Bob: a[7.bmp]b¶"},
    {"TokenNumberWithBlanksAround", "$-> 5 x\r\n", "Bob: [5.bmp]x¶"},
    {"TokenTypedShortAtLineEnd", "$->5\r\nnext", "Bob: [5.bmp]¶next"},
    {"TokenAtTextEnd", "end $->9", "Bob: end [9.bmp]"},
    {"NumberLeadingZero", "$->012x", "Bob: [12.bmp]x"},
    // Not a number from 1 to 20: the text as it is.
    {"TokenZero", "$->0  x\r\n", "Bob: $->0  x¶"},
    {"Token21", "$->21 x\r\n", "Bob: $->21 x¶"},
    {"TokenLetters", "$->abc\r\n", "Bob: $->abc¶"},
    {"TokenFolder", "$->../\r\n", "Bob: $->../¶"},
    {"TokenSigned", "$->-1 $->+5 \r\n", "Bob: $->-1 $->+5 ¶"},
    {"TokenHex", "$->$14\r\n", "Bob: $->$14¶"},
    {"TokenEmpty", "$->\r\n", "Bob: $->¶"},
    {"TokenAlone", "$->", "Bob: $->"},
    {"BadTokenThenGoodOne", "$->$->3  \r\n", "Bob: $->[3.bmp]¶"},
    {"BadTokenKeepsLinksPlain", "$->x http://kiv.net\r\n", "Bob: $->x http://kiv.net¶"},
    // Characters the document would read as structure are drawn as text.
    {"ObjectCharacter", "a\xEF\xBF\xBC" "b\r\n", "Bob: a\xEF\xBF\xBD" "b¶"},
};

class Cutting : public testing::TestWithParam<CutCase>
{
};

TEST_P(Cutting, ShowsThePieces)
{
    ViewFixture f;
    f.view->ShowIncomingLine(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(Describe(f.doc()).toStdString(), GetParam().shown);
    // After a line is shown the view must have its updates switched on again, or it would get no
    // further paint events.
    EXPECT_TRUE(f.view->View()->updatesEnabled());
}

INSTANTIATE_TEST_SUITE_P(View, Cutting, testing::ValuesIn(CutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cutting, OwnLinesCutTheSameWay)
{
    ViewFixture f;
    // As with incoming lines, a token at the start keeps the later link plain, while the second
    // line, which has no token, gets its link.
    f.view->ShowOwnLine("$->4   and http://kiv.net\r\n");
    f.view->ShowOwnLine("see http://kiv.net/x now\r\n");
    EXPECT_EQ(Describe(f.doc()), "Me: [4.bmp] and http://kiv.net¶Me: see ⟨http://kiv.net/x⟩ now¶");
}

TEST(Cutting, LinkTargetStopsAtTheLineEnd)
{
    ViewFixture f;
    f.view->ShowIncomingLine("go http://kiv.net/p\r\n");
    const int pos = int(f.doc()->toPlainText().indexOf("http"));
    const QTextCharFormat format = FormatAt(f.doc(), pos);
    EXPECT_TRUE(format.isAnchor());
    // The target is the link's text alone, without the "\r\n" that follows it.
    EXPECT_EQ(format.anchorHref(), "http://kiv.net/p");
}

TEST(Cutting, MissingPictureShowsTheTypedCode)
{
    // With this fixture picture 3 cannot be inserted. Its token shows as ":o", picture 4 still
    // shows, and InsertSmiley(3) reports false.
    ViewFixture f(ConversationKind::PrivateChat, 3);
    f.view->ShowIncomingLine("a $->3   b $->4  \r\n");
    EXPECT_EQ(Describe(f.doc()), "Bob: a :o b [4.bmp]¶");
    EXPECT_FALSE(f.view->InsertSmiley(3));
}

TEST(Cutting, NoNumberOutsideOneToTwentyReachesAPicture)
{
    ViewFixture f;
    EXPECT_EQ(f.view->SmileyFileName(20), f.m.ctx.programDir + "Icons/20.bmp");
    for (int n : {-1, 0, 21, 999}) {
        // Any number outside 1 to 20 gives just the Icons folder, and InsertSmiley refuses it.
        EXPECT_EQ(f.view->SmileyFileName(n), f.m.ctx.programDir + "Icons/") << n;
        EXPECT_FALSE(f.view->InsertSmiley(n)) << n;
    }
    // An empty document holds one character, its closing paragraph separator, so a count of 1
    // means no picture got in.
    EXPECT_EQ(f.doc()->characterCount(), 1); // nothing was inserted
}

TEST(Cutting, FiveHundredTokensGiveFiveHundredPictures)
{
    ViewFixture f;
    QString text;
    for (int i = 0; i < 500; ++i)
        text += TPar::EmoticonToken(i % 20 + 1);
    f.view->ShowIncomingLine(text + "\r\n");
    QString expected = "Bob: ";
    for (int i = 0; i < 500; ++i)
        expected += "[" + QString::number(i % 20 + 1) + ".bmp]";
    EXPECT_EQ(Describe(f.doc()), expected + "¶");
    EXPECT_TRUE(f.view->View()->updatesEnabled());
}

// Far more pieces than a recursion per piece would survive on the stack.
TEST(Cutting, LongLinesOfTokensAndLinksDoNotNest)
{
    constexpr int pieces = 100000;
    QString tokens;
    QString links;
    for (int i = 0; i < pieces; ++i) {
        tokens += "$->1  ";
        links += "http://a ";
    }
    const QList<DisplayPiece> cutTokens = CutDisplayText(tokens);
    ASSERT_EQ(cutTokens.size(), pieces);
    // Each "$->1  " is a whole token, so it becomes one Picture piece that holds all six
    // characters and the number 1.
    EXPECT_EQ(cutTokens.back(), (DisplayPiece{DisplayPiece::Picture, "$->1  ", 1}));
    const QList<DisplayPiece> cutLinks = CutDisplayText(links);
    ASSERT_EQ(cutLinks.size(), 2 * pieces);
    EXPECT_EQ(cutLinks[0], (DisplayPiece{DisplayPiece::Link, "http://a", 0}));
    EXPECT_EQ(cutLinks[1], (DisplayPiece{DisplayPiece::Plain, " ", 0}));

    ViewFixture f;
    f.view->ShowIncomingLine(tokens.left(6 * 20000) + "\r\n");
    // "Bob: " adds 5 characters and each picture adds one. The line end and the document's closing
    // separator add 2: 5 + 20000 + 2.
    EXPECT_EQ(f.doc()->characterCount(), 5 + 20000 + 2);
}

TEST(Cutting, TextHeldInEveryMode)
{
    // Whatever is cut, the pieces put together are the text (pictures by their token).
    const char* const texts[] = {"a http://x b mailto:y c", "$->1  $->zz $->20 http://q",
                                 "$->5\r\n", "http://", "$->$->$->", "", " http://a  b"};
    // Joining every piece's text in order must give back the input. This includes the empty text
    // and texts whose tokens are not valid.
    for (const char* t : texts) {
        QString joined;
        for (const DisplayPiece& piece : CutDisplayText(t))
            joined += piece.text;
        EXPECT_EQ(joined, QString(t)) << t;
    }
}

} // namespace
