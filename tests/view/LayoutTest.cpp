// Lines that arrive in one turn of the event loop are laid out together: what the view then
// holds and shows is what it holds and shows when every line had a turn of its own. Each
// block keeps the direction its own text gives it.

#include "ViewTestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A line of each kind the windows show, with pictures, links and line ends inside.
void AppendMixedLine(TConversationView& view, int i)
{
    switch (i % 5) {
    case 0:
        view.ShowIncomingLine(
            TPar::EncodeEmoticons(QString("line %1 :) see http://kiv.net/%1 now").arg(i)) + "\r\n");
        break;
    case 1:
        view.ShowOwnLine(QString("own %1 ;p and mailto:a@kiv.net").arg(i) + "\r\n");
        break;
    case 2:
        view.AppendSystemLine(QString("Bob is typing %1").arg(i));
        break;
    case 3:
        view.AppendSystemText(QString("no line end %1 ").arg(i));
        break;
    default:
        view.ShowIncomingLine(QString("a longer line %1 that wraps in a narrow view, word after "
                                      "word after word after word\r\nand one more")
                                  .arg(i) +
                              "\r\n");
        break;
    }
}

struct Shown
{
    QString text;
    std::vector<QRectF> blocks;
    int scrollValue = 0;
    int scrollMaximum = 0;
};

Shown WhatIsShown(const TConversationView& view)
{
    Shown s;
    const QTextDocument* doc = view.View()->document();
    s.text = Describe(doc);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        s.blocks.push_back(doc->documentLayout()->blockBoundingRect(b));
    s.scrollValue = view.View()->verticalScrollBar()->value();
    s.scrollMaximum = view.View()->verticalScrollBar()->maximum();
    return s;
}

void RunEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Until the view's layout has settled: its laid-out height and the scroll bar no longer move
// over several passes (a width change is laid out in timed steps).
void Settle(const TConversationView* view)
{
    const auto state = [view] {
        const QTextDocument* doc = view->View()->document();
        return std::pair<qreal, int>{doc->documentLayout()->documentSize().height(),
                                     view->View()->verticalScrollBar()->maximum()};
    };
    auto last = state();
    int steady = 0;
    QElapsedTimer t;
    t.start();
    while (steady < 20 && t.elapsed() < 5000) {
        QTest::qWait(1);
        const auto now = state();
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
}

TEST(TurnLayout, LinesOfOneTurnAreShownAsLinesOfTheirOwnTurns)
{
    ViewFixture together;
    ViewFixture apart;
    for (ViewFixture* f : {&together, &apart}) {
        f->view->resize(260, 200);
        f->view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f->view.get()));
    }
    constexpr int lines = 240;
    for (int i = 0; i < lines; ++i)
        AppendMixedLine(*together.view, i);
    // The text is in the document at once, before the turn ends.
    const QString held = Describe(together.doc());
    for (int i = 0; i < lines; ++i) {
        AppendMixedLine(*apart.view, i);
        RunEvents();
    }
    Settle(together.view.get());
    Settle(apart.view.get());

    const Shown a = WhatIsShown(*together.view);
    const Shown b = WhatIsShown(*apart.view);
    EXPECT_EQ(held, b.text);
    EXPECT_EQ(a.text, b.text);
    ASSERT_EQ(a.blocks.size(), b.blocks.size());
    for (size_t k = 0; k < a.blocks.size(); ++k)
        ASSERT_EQ(a.blocks[k], b.blocks[k]) << "block " << k;
    EXPECT_GT(a.blocks.back().bottom(), 20 * 200) << "the lines must fill many screens";
    EXPECT_EQ(a.scrollMaximum, b.scrollMaximum);
    EXPECT_EQ(a.scrollValue, a.scrollMaximum) << "the newest line is in sight";
    EXPECT_EQ(b.scrollValue, b.scrollMaximum);
}

TEST(TurnLayout, TheTurnsLinesAreLaidOutBeforeAnyEventReachesTheView)
{
    ViewFixture f;
    f.view->resize(260, 200);
    f.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.view.get()));
    TConversationText* text = f.view->View();
    // The bar is there from the start, so the early paint and the later one have one width.
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RunEvents();
    for (int i = 0; i < 30; ++i)
        AppendMixedLine(*f.view, i);
    ASSERT_TRUE(text->LayoutHeld());
    // A paint that comes first (an expose, a repaint) draws the new lines, not a stale layout.
    const QImage early = text->viewport()->grab().toImage();
    EXPECT_FALSE(text->LayoutHeld());
    const QTextDocument* doc = f.doc();
    const QRectF last = doc->documentLayout()->blockBoundingRect(doc->lastBlock().previous());
    EXPECT_GT(last.top(), 200) << "the held lines are laid out";

    RunEvents();
    text->verticalScrollBar()->setValue(0);
    RunEvents();
    EXPECT_EQ(early, text->viewport()->grab().toImage());

    // Any other event to the view finds the layout whole too.
    AppendMixedLine(*f.view, 30);
    ASSERT_TRUE(text->LayoutHeld());
    QEvent style(QEvent::StyleChange);
    QCoreApplication::sendEvent(text, &style);
    EXPECT_FALSE(text->LayoutHeld());
}

struct DirectionCase
{
    const char* name;
    // Appended in turn: 'I' incoming line, 'O' own line, 'S' system line, 'T' system text.
    std::vector<std::pair<char, const char*>> appends;
};

void PrintTo(const DirectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class BlockDirection : public testing::TestWithParam<DirectionCase>
{
};

// The direction Qt's own rule finds for the same text in a block that names none.
Qt::LayoutDirection ReferenceDirection(const QString& blockText)
{
    QTextDocument ref;
    QTextCursor(&ref).insertText(blockText);
    return ref.begin().textDirection();
}

TEST_P(BlockDirection, IsWhatTheBlocksOwnTextGives)
{
    ViewFixture f;
    f.view->resize(260, 200);
    f.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.view.get()));
    f.view->FPartner = QString::fromUtf8("דני");
    for (const auto& [kind, raw] : GetParam().appends) {
        const QString text = QString::fromUtf8(raw);
        switch (kind) {
        case 'I':
            f.view->ShowIncomingLine(TPar::EncodeEmoticons(text));
            break;
        case 'O':
            f.view->ShowOwnLine(text);
            break;
        case 'S':
            f.view->AppendSystemLine(text);
            break;
        default:
            f.view->AppendSystemText(text);
            break;
        }
    }
    RunEvents();
    int rightToLeft = 0;
    for (QTextBlock b = f.doc()->begin(); b.isValid(); b = b.next()) {
        const Qt::LayoutDirection want = ReferenceDirection(b.text());
        EXPECT_EQ(b.textDirection(), want)
            << "block " << b.blockNumber() << ": " << b.text().toStdString();
        EXPECT_EQ(b.layout()->textOption().textDirection(), want) << "block " << b.blockNumber();
        rightToLeft += want == Qt::RightToLeft;
    }
    EXPECT_GT(rightToLeft, 0) << "the case must show a right-to-left block";
}

const DirectionCase DirectionCases[] = {
    {"RightToLeftNameThenOwnLine", {{'I', "שלום\r\n"}, {'O', "hello\r\n"}}},
    {"OwnLineThenRightToLeftName", {{'O', "hello\r\n"}, {'I', "hi\r\n"}, {'O', "back\r\n"}}},
    {"ArabicSystemLine", {{'S', "مرحبا world"}, {'S', "plain"}}},
    {"NeutralsBeforeTheFirstStrong", {{'S', "12:30 :) שלום"}, {'S', "12:31 hello"}}},
    {"PictureFirstThenHebrew", {{'T', "$->1   "}, {'T', "עברית\r\n"}, {'S', "after"}}},
    {"LineEndInsideAPiece", {{'S', "zero"}, {'S', "first\r\nשני\nthird\rרביעי"}, {'S', "fifth"}}},
    {"TextWithoutLineEndKeepsItsFirstStrong",
     {{'T', "abc "}, {'T', "שלום"}, {'S', ""}, {'T', "שלום "}, {'T', "abc"}}},
    {"OnlyNeutralsStayLeftToRight", {{'S', "12 34 :-)"}, {'S', "עד כאן"}, {'S', "!!!"}}},
    {"SurrogatePairs", {{'S', "\xF0\x90\xA4\x80 phoenician"}, {'S', "\xF0\x9D\x90\x80 bold"}}},
};

INSTANTIATE_TEST_SUITE_P(View, BlockDirection, testing::ValuesIn(DirectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
