// The view's document layout: its paragraphs and lines sit where Qt's own document layout puts
// them; a change anywhere leaves the document as a fresh layout of it would, having laid out
// only what it touched; and a point finds the character under it.

#include "ViewTestSupport.h"
#include "ui/conversation/ConversationTextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A character format in the named face and point size, bold when asked. The layouts' line heights
// follow these sizes.
QTextCharFormat Font(const char* face, int size, bool bold = false)
{
    QTextCharFormat format;
    QFont font(QString::fromLatin1(face), size);
    font.setBold(bold);
    format.setFont(font);
    return format;
}

// Line i of a conversation as the view writes it: a name, text in a font of its own, now and
// then a picture, a link, a line long enough to wrap or a right-to-left one.
void AppendLine(QTextDocument& doc, int i)
{
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    const QTextCharFormat name = Font("Verdana", 10, true);
    // Every third line's text is 12 point and the rest are 10, so line heights vary from one line
    // to the next.
    const QTextCharFormat text = Font("Verdana", i % 3 == 0 ? 12 : 10);
    c.insertText(i % 2 ? QStringLiteral("Bob: ") : QStringLiteral("Me: "), name);
    // Six kinds by i % 6: 0 is a picture, 1 a link, 2 a line long enough to wrap, and 3
    // right-to-left text. Both 4 and 5 are plain text in Tahoma 9.
    switch (i % 6) {
    case 0:
        c.insertText(QString("line %1 with a picture ").arg(i), text);
        {
            QTextImageFormat picture;
            picture.setName(QStringLiteral("7.bmp"));
            picture.setWidth(20);
            picture.setHeight(i % 12 ? 20 : 30);
            c.insertImage(picture);
        }
        c.insertText(QStringLiteral(" after it"), text);
        break;
    case 1: {
        QTextCharFormat link = text;
        link.setAnchor(true);
        link.setAnchorHref(QStringLiteral("http://kiv.net/"));
        link.setFontUnderline(true);
        c.insertText(QStringLiteral("see "), text);
        c.insertText(QStringLiteral("http://kiv.net/"), link);
        break;
    }
    case 2:
        c.insertText(QString("a long line %1 that wraps, word after word after word after word "
                             "after word after word after word after word")
                         .arg(i),
                     text);
        break;
    case 3: {
        c.insertText(QString::fromUtf8("שלום עולם %1").arg(i), text);
        // Only case 3 marks its own paragraph right-to-left.
        QTextBlockFormat rightToLeft = c.blockFormat();
        rightToLeft.setLayoutDirection(Qt::RightToLeft);
        c.setBlockFormat(rightToLeft);
        break;
    }
    default:
        c.insertText(QString("plain line %1").arg(i), Font("Tahoma", 9));
        break;
    }
    c.insertText(QStringLiteral("\r\n"), text);
    // The line end leaves the cursor in the new paragraph, which starts with the format of the one
    // before. It is set back to left-to-right here so that a right-to-left line does not pass its
    // direction on.
    QTextBlockFormat leftToRight = c.blockFormat();
    leftToRight.setLayoutDirection(Qt::LeftToRight);
    c.setBlockFormat(leftToRight);
}

// One paragraph as laid out: its bounding rectangle, plus each line's rectangle and first
// character. The defaulted == compares all of these, so two layouts match only when every line
// breaks at the same character and sits at the same place.
struct Row
{
    QRectF block;
    std::vector<QRectF> lines; // each line's rectangle in the document
    std::vector<int> starts;   // each line's first character
    friend bool operator==(const Row&, const Row&) = default;
};

std::vector<Row> RowsOf(const QTextDocument& doc)
{
    std::vector<Row> rows;
    const QAbstractTextDocumentLayout* layout = doc.documentLayout();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        Row row;
        row.block = layout->blockBoundingRect(b);
        const QTextLayout* lines = b.layout();
        for (int k = 0; k < lines->lineCount(); ++k) {
            const QTextLine line = lines->lineAt(k);
            // The line's rectangle is moved by the paragraph's top-left, so lines of different
            // paragraphs are compared in document coordinates.
            row.lines.push_back(line.naturalTextRect().translated(row.block.topLeft()));
            row.starts.push_back(line.textStart());
        }
        rows.push_back(row);
    }
    return rows;
}

// Lets gtest print a Row in a failure message: the paragraph's rectangle, then each line's first
// character and rectangle.
void PrintTo(const Row& row, std::ostream* os)
{
    const auto rect = [os](const QRectF& r) {
        *os << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
    };
    *os << "block ";
    rect(row.block);
    for (size_t k = 0; k < row.lines.size(); ++k) {
        *os << " line@" << row.starts[k] << " ";
        rect(row.lines[k]);
    }
}

// A document with the view's layout, or Qt's own when `own` is false.
std::unique_ptr<QTextDocument> MakeDocument(bool own, qreal width, qreal leftMargin = 4)
{
    // The root frame's left margin stands for the gutter. The layout is set before any text goes
    // in, so it lays out every paragraph from the first. The width is set last.
    auto doc = std::make_unique<QTextDocument>();
    if (own)
        doc->setDocumentLayout(new ConversationTextLayout(doc.get()));
    QTextFrameFormat root = doc->rootFrame()->frameFormat();
    root.setLeftMargin(leftMargin);
    doc->rootFrame()->setFrameFormat(root);
    doc->setTextWidth(width);
    return doc;
}

void ExpectSameRows(const QTextDocument& own, const QTextDocument& reference, const char* when)
{
    const std::vector<Row> a = RowsOf(own);
    const std::vector<Row> b = RowsOf(reference);
    // Stops at the first paragraph that differs and names it with `when`, then compares the whole
    // document's size as well.
    ASSERT_EQ(a.size(), b.size()) << when;
    for (size_t k = 0; k < a.size(); ++k)
        ASSERT_EQ(a[k], b[k]) << when << ", block " << k;
    EXPECT_EQ(own.documentLayout()->documentSize(), reference.documentLayout()->documentSize())
        << when;
}

struct WidthCase
{
    const char* name;
    qreal width;
    qreal leftMargin; // the gutter's place
};

void PrintTo(const WidthCase& c, std::ostream* os)
{
    *os << c.name;
}

class SameAsQtLayout : public testing::TestWithParam<WidthCase>
{
};

TEST_P(SameAsQtLayout, PutsParagraphsAndLinesWhereQtsLayoutDoes)
{
    const WidthCase& c = GetParam();
    auto own = MakeDocument(true, c.width, c.leftMargin);
    auto reference = MakeDocument(false, c.width, c.leftMargin);
    // Both documents get the same 48 lines at the same width and margin. Both are then widened by
    // 77 pixels, so a width change must also end with the same breaks and places.
    for (int i = 0; i < 48; ++i) {
        AppendLine(*own, i);
        AppendLine(*reference, i);
    }
    ExpectSameRows(*own, *reference, "laid out line by line");

    own->setTextWidth(c.width + 77);
    reference->setTextWidth(c.width + 77);
    ExpectSameRows(*own, *reference, "after a wider page");
}

// WithGutter puts the root frame's left margin at 18 instead of 4.
INSTANTIATE_TEST_SUITE_P(View, SameAsQtLayout,
                         testing::Values(WidthCase{"Narrow", 180, 4}, WidthCase{"Wide", 520, 4},
                                         WidthCase{"WithGutter", 300, 4 + 14}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A copy of `doc`'s text and formats under a layout of the view's own, laid out at once.
std::unique_ptr<QTextDocument> FreshCopy(const QTextDocument& doc)
{
    // The clone carries the text and formats. Its layout is replaced, and setting the width lays
    // out every paragraph at once. The result is the reference that a layout built up change by
    // change must match.
    auto copy = std::unique_ptr<QTextDocument>(doc.clone());
    copy->setDocumentLayout(new ConversationTextLayout(copy.get()));
    copy->setTextWidth(doc.textWidth());
    return copy;
}

struct EditCase
{
    const char* name;
    // Changes the document in place, after its 120 lines are already laid out.
    std::function<void(QTextDocument&)> edit;
};

void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

class AfterAnEdit : public testing::TestWithParam<EditCase>
{
};

// What the document shows after a change is what a fresh layout of the changed document shows,
// and the paragraphs the change did not touch were not laid out again.
TEST_P(AfterAnEdit, IsWhatAFreshLayoutShowsAndLaysOutOnlyWhatChanged)
{
    auto doc = MakeDocument(true, 260);
    for (int i = 0; i < 120; ++i)
        AppendLine(*doc, i);
    // MakeDocument(true) installed a ConversationTextLayout, and the cast relies on that.
    const auto* layout = static_cast<const ConversationTextLayout*>(doc->documentLayout());
    // BlocksLaidOut is a running count, so the difference across the edit is what the edit cost.
    // It must stay at 8 paragraphs or fewer, whatever the edit.
    const qint64 before = layout->BlocksLaidOut();
    GetParam().edit(*doc);
    EXPECT_LE(layout->BlocksLaidOut() - before, 8) << "only the paragraphs it touched";
    ExpectSameRows(*doc, *FreshCopy(*doc), GetParam().name);
}

// A cursor in paragraph `block`, `offset` characters in.
QTextCursor At(QTextDocument& doc, int block, int offset = 0)
{
    QTextCursor c(doc.findBlockByNumber(block));
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, offset);
    return c;
}

const EditCase EditCases[] = {
    {"LineAtTheEnd", [](QTextDocument& d) { AppendLine(d, 120); }},
    {"WordsInTheMiddle", [](QTextDocument& d) { At(d, 40, 3).insertText("more words "); }},
    {"ManyWordsMakeALineWrap",
     [](QTextDocument& d) { At(d, 41, 2).insertText(QString("word ").repeated(30)); }},
    {"ParagraphsInTheMiddle",
     [](QTextDocument& d) { At(d, 50, 4).insertText("one\ntwo\nthree with a longer text"); }},
    {"FirstLineRemoved",
     [](QTextDocument& d) {
         // Selects from the start of paragraph 0 to the start of paragraph 1. The first paragraph
         // and its end go, and every later paragraph moves up.
         QTextCursor c = At(d, 0);
         c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
         c.removeSelectedText();
     }},
    {"ParagraphsJoined",
     [](QTextDocument& d) {
         // Selects from the end of paragraph 60 to the start of paragraph 63. Paragraphs 61 and 62
         // go, and 63's text joins 60.
         QTextCursor c = At(d, 60);
         c.movePosition(QTextCursor::EndOfBlock);
         c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 3);
         c.removeSelectedText();
     }},
    {"MarginsOfAParagraph",
     [](QTextDocument& d) {
         QTextCursor c = At(d, 70);
         // Only the block format changes, not the text. The margins and indent move the paragraph
         // and its lines.
         QTextBlockFormat f = c.blockFormat();
         f.setTopMargin(7);
         f.setBottomMargin(3);
         f.setLeftMargin(25);
         f.setTextIndent(11);
         c.setBlockFormat(f);
     }},
    {"DirectionOfAParagraph",
     [](QTextDocument& d) {
         QTextCursor c = At(d, 81);
         QTextBlockFormat f = c.blockFormat();
         f.setLayoutDirection(Qt::RightToLeft);
         c.setBlockFormat(f);
     }},
    {"FontOfAWord",
     [](QTextDocument& d) {
         // From one character into paragraph 90 to the start of the next word, the text becomes
         // 24-point Verdana, so its line grows taller.
         QTextCursor c = At(d, 90, 1);
         c.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
         c.mergeCharFormat(Font("Verdana", 24));
     }},
    {"EditsInOneStep",
     [](QTextDocument& d) {
         QTextCursor c(&d);
         // Both inserts run inside one edit block on the same document. The second one splits its
         // paragraph with a "\n".
         c.beginEditBlock();
         At(d, 10, 2).insertText("early ");
         At(d, 12, 2).insertText("late\nand split ");
         c.endEditBlock();
     }},
};

INSTANTIATE_TEST_SUITE_P(View, AfterAnEdit, testing::ValuesIn(EditCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextLayoutWork, ANewLineLaysOutTheSameFewParagraphsAtAnyLength)
{
    auto doc = MakeDocument(true, 300);
    const auto* layout = static_cast<const ConversationTextLayout*>(doc->documentLayout());
    // The test runs at 10 lines and again at 3000 lines. One more line must not cost more
    // paragraphs at the longer length, so the cost does not grow with the document.
    for (int lines : {10, 3000}) {
        while (doc->blockCount() < lines)
            AppendLine(*doc, doc->blockCount());
        const qint64 before = layout->BlocksLaidOut();
        AppendLine(*doc, lines);
        // The text, its line end and the direction each lay out the last two paragraphs.
        EXPECT_LE(layout->BlocksLaidOut() - before, 8) << lines << " lines";
    }
}

TEST(TextLayoutWork, NothingIsLaidOutBeforeThePageHasASize)
{
    QTextDocument doc;
    doc.setPageSize(QSizeF(0, 0)); // as a text view that was never shown
    auto* layout = new ConversationTextLayout(&doc);
    doc.setDocumentLayout(layout);
    for (int i = 0; i < 50; ++i)
        AppendLine(doc, i);
    // With a zero page nothing is laid out: the count is zero, the size is zero, and a hit test
    // finds -1.
    EXPECT_EQ(layout->BlocksLaidOut(), 0);
    EXPECT_EQ(layout->documentSize(), QSizeF(0, 0));
    EXPECT_EQ(layout->hitTest(QPointF(10, 10), Qt::FuzzyHit), -1);
    doc.setTextWidth(300);
    // Giving a width lays out each paragraph exactly once, and the result matches a fresh copy.
    EXPECT_EQ(layout->BlocksLaidOut(), doc.blockCount());
    ExpectSameRows(doc, *FreshCopy(doc), "once shown");
}

// A point finds the character Qt's own layout finds there: links under the pointer, and the
// place a selection starts or ends.
TEST(TextLayoutHit, FindsWhatQtsLayoutFinds)
{
    // Both documents use width 240 and an 18-pixel left margin.
    auto own = MakeDocument(true, 240, 18);
    auto reference = MakeDocument(false, 240, 18);
    for (int i = 0; i < 30; ++i) {
        AppendLine(*own, i);
        AppendLine(*reference, i);
    }
    const qreal height = reference->documentLayout()->documentSize().height();
    int links = 0;
    int misses = 0;
    // The grid starts a little above and left of the page and runs past its bottom and right
    // edges, in steps of 3.5 and 4.25. Points fall in the margin, between lines and below the
    // text, as well as on characters.
    for (qreal y = -5; y < height + 20; y += 3.5) {
        for (qreal x = -3; x < 250; x += 4.25) {
            const QPointF p(x, y);
            for (const Qt::HitTestAccuracy accuracy : {Qt::ExactHit, Qt::FuzzyHit}) {
                ASSERT_EQ(own->documentLayout()->hitTest(p, accuracy),
                          reference->documentLayout()->hitTest(p, accuracy))
                    << "at " << x << "," << y << (accuracy == Qt::ExactHit ? " exact" : " fuzzy");
            }
            const QString anchor = own->documentLayout()->anchorAt(p);
            ASSERT_EQ(anchor, reference->documentLayout()->anchorAt(p)) << x << "," << y;
            links += !anchor.isEmpty();
            // A negative exact hit is a point beside the text. The counts checked below prove the
            // grid reached both links and such points, so the equalities were not met by empty
            // results alone.
            misses += own->documentLayout()->hitTest(p, Qt::ExactHit) < 0;
        }
    }
    EXPECT_GT(links, 10) << "points on links";
    EXPECT_GT(misses, 10) << "points beside the text";
}

// The same lines in both documents, their picture among the documents' resources.
void FillToDraw(QTextDocument& own, QTextDocument& reference, int lines)
{
    // The picture is registered under "7.bmp", the name AppendLine gives its pictures, so both
    // layouts draw the same pixels for it.
    QImage seven(20, 20, QImage::Format_RGB32);
    seven.fill(QColor(200, 40, 90));
    for (QTextDocument* doc : {&own, &reference}) {
        doc->addResource(QTextDocument::ImageResource, QUrl("7.bmp"), seven);
        for (int i = 0; i < lines; ++i)
            AppendLine(*doc, i);
    }
}

// The document drawn through each layout, with a selection across three paragraphs and a
// picture, is the same picture, whole or in part.
TEST(TextLayoutPaint, DrawsWhatQtsLayoutDraws)
{
    auto own = MakeDocument(true, 260, 18);
    auto reference = MakeDocument(false, 260, 18);
    FillToDraw(*own, *reference, 24);
    bool withSelection = false;
    const auto paint = [&withSelection](QTextDocument& doc, const QRectF& clip) {
        // The image is as tall as the document plus one pixel and is painted from the document's
        // top, whatever the clip.
        QImage image(260, int(doc.documentLayout()->documentSize().height()) + 1,
                     QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = QTextCursor(&doc);
        // The selection runs from three characters into paragraph 5 to nine characters into
        // paragraph 7. withSelection decides whether the paint context carries it.
        selection.cursor.setPosition(doc.findBlockByNumber(5).position() + 3);
        selection.cursor.setPosition(doc.findBlockByNumber(7).position() + 9,
                                     QTextCursor::KeepAnchor);
        selection.format.setBackground(QColor(30, 60, 200));
        selection.format.setForeground(Qt::white);
        if (withSelection)
            context.selections.append(selection);
        // The painter and the paint context get the same clip.
        painter.setClipRect(clip);
        doc.documentLayout()->draw(&painter, context);
        return image;
    };
    const qreal height = reference->documentLayout()->documentSize().height();
    // A text view always names the area it paints.
    for (const bool selected : {false, true}) {
        withSelection = selected;
        // Four clips: the whole document, two stretches in the middle, and the last 50 pixels.
        // Each is drawn with and without the selection.
        for (const QRectF& clip : {QRectF(0, 0, 260, height), QRectF(0, 40, 260, 90),
                                   QRectF(0, 190, 260, 40), QRectF(0, height - 50, 260, 50)}) {
            const QImage a = paint(*own, clip);
            const QImage b = paint(*reference, clip);
            ASSERT_EQ(a.size(), b.size());
            EXPECT_TRUE(a == b) << "clip " << clip.y() << " to " << clip.bottom()
                                << (selected ? ", with the selection" : "");
        }
    }
}

// Paragraphs far above the newest are laid out again when they are hit, drawn or asked where
// they are, once, and then show what Qt's layout shows; a new line after that still lays out
// only its own few paragraphs.
TEST(TextLayoutOld, ParagraphsFarAboveTheNewestAreLaidOutAgainWhenNeeded)
{
    auto own = MakeDocument(true, 260, 18);
    auto reference = MakeDocument(false, 260, 18);
    // With 1500 lines, the first paragraphs lie far above the newest.
    FillToDraw(*own, *reference, 1500);
    const auto* layout = static_cast<const ConversationTextLayout*>(own->documentLayout());
    const auto draw = [](QTextDocument& doc, const QRectF& clip) {
        QImage image(clip.size().toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The image is the clip's size, and the painter is moved so the clip's top-left lands at
        // the image's origin.
        painter.translate(-clip.topLeft());
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        doc.documentLayout()->draw(&painter, context);
        return image;
    };

    qint64 before = layout->BlocksLaidOut();
    // Points between y 600 and 900 must hit what Qt's layout hits. The count rising afterwards
    // shows the paragraphs there were laid out again to answer.
    for (qreal y = 600; y < 900; y += 3.5) {
        for (qreal x = -3; x < 250; x += 4.25) {
            for (const Qt::HitTestAccuracy accuracy : {Qt::ExactHit, Qt::FuzzyHit}) {
                ASSERT_EQ(own->documentLayout()->hitTest(QPointF(x, y), accuracy),
                          reference->documentLayout()->hitTest(QPointF(x, y), accuracy))
                    << "at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(layout->BlocksLaidOut(), before) << "the paragraphs hit were laid out again";

    const QRectF top(0, 0, 260, 300);
    // The top 300 pixels must look the same through both layouts. Drawing them a second time must
    // lay out nothing more.
    EXPECT_TRUE(draw(*own, top) == draw(*reference, top));
    before = layout->BlocksLaidOut();
    draw(*own, top);
    EXPECT_EQ(layout->BlocksLaidOut(), before) << "laid out again once";

    before = layout->BlocksLaidOut();
    // A new line still costs at most 8 paragraphs, and afterwards the whole document must match a
    // fresh layout of it.
    AppendLine(*own, 1500);
    EXPECT_LE(layout->BlocksLaidOut() - before, 8);
    ExpectSameRows(*own, *FreshCopy(*own), "far above the newest");
}

} // namespace
