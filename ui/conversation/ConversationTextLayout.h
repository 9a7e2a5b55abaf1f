#pragma once

#include <QAbstractTextDocumentLayout>
#include <QSizeF>
#include <QTextBlock>

#include <deque>
#include <vector>

// The layout of the conversation view's document: its paragraphs in one column, each laid out
// when it changes and moved, never laid out again, when one before it changes. A new line
// costs the same at any length of the conversation; Qt's own document layout walks back over
// every paragraph since its last check point at each change and at each paint, and each step
// of that walk costs more in a longer document.
// The newest paragraphs keep what a paint needs; one far above them keeps only its place, and
// its lines are made again when it is drawn, hit or asked where it is.
//
// The view's document holds paragraphs of text and pictures in its root frame, and this is
// what is laid out: the root frame's margins, border and padding, each paragraph's margins,
// indent, alignment, direction and line height. Tables, lists, floats and frames inside the
// root frame are laid out as plain paragraphs.
class ConversationTextLayout : public QAbstractTextDocumentLayout
{
    Q_OBJECT

public:
    explicit ConversationTextLayout(QTextDocument* document);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    // Without a search: the paragraph's own layout holds where it is.
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // How many paragraphs were laid out since the layout was made (for tests).
    qint64 BlocksLaidOut() const { return m_blocksLaidOut; }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    struct Frame
    {
        qreal left = 0, top = 0, right = 0, bottom = 0;
        qreal width = -1; // the page width; below 0 nothing wraps
        bool operator==(const Frame&) const = default;
    };

    Frame currentFrame() const;
    void layoutAll();
    // Lays out `block` with its top at `top`; returns its height.
    qreal layoutBlock(const QTextBlock& block, qreal top) const;
    // Paragraph `number` as laid out: one whose lines were dropped is laid out again where it
    // was.
    const QTextLayout* laidOut(const QTextBlock& block, int number) const;
    // `block`, about to be laid out as one of the newest paragraphs, keeps its pieces'
    // formats once they are resolved.
    void keepFormats(const QTextBlock& block, int number);
    // Only the newest KeptFormats paragraphs keep them.
    void dropOldFormats();
    // The paragraphs whose tops are known (the document may have more while an edit is open).
    int laidOutCount() const;
    // The number of the paragraph that holds height `y` (the first or the last beyond them).
    int blockNumberAt(qreal y) const;
    // Where the last paragraph (`last`) starts, as laid out: a change from there on is a new
    // line.
    void noteLastBlock(const QTextBlock& last);
    void updateSize();

    // The top of each paragraph by number, then the bottom of the last one.
    std::vector<qreal> m_tops;
    Frame m_frame;
    int m_lastBlockStart = 0;
    mutable qreal m_widest = 0; // the widest line, for a document that does not wrap
    QSizeF m_size;
    mutable qint64 m_blocksLaidOut = 0;
    struct Kept
    {
        QTextBlock block;
        int number;
    };
    std::deque<Kept> m_kept; // the paragraphs that keep their formats, oldest first
};
