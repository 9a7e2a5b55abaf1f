#include "ui/conversation/ConversationTextLayout.h"

#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextObjectInterface>

#include <algorithm>
#include <cmath>

namespace {

// Past the end of any document: the update of everything below a point.
constexpr qreal Beyond = 1e9;
// The width of a line that never wraps.
constexpr qreal NoWrapWidth = 1e7;
// How many of the newest paragraphs keep their formats: more than any window shows.
constexpr size_t KeptFormats = 512;

// The pictures of the document (its emoticons), drawn from its own resources at the size
// their format gives, else at their own.
class PictureObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        const bool hasWidth = image.hasProperty(QTextFormat::ImageWidth);
        const bool hasHeight = image.hasProperty(QTextFormat::ImageHeight);
        if (hasWidth && hasHeight)
            return QSizeF(image.width(), image.height());
        const QSizeF own = picture(doc, image).size();
        if (own.isEmpty())
            return QSizeF(hasWidth ? image.width() : 0, hasHeight ? image.height() : 0);
        if (hasWidth)
            return QSizeF(image.width(), own.height() * image.width() / own.width());
        if (hasHeight)
            return QSizeF(own.width() * image.height() / own.height(), image.height());
        return own;
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int,
                    const QTextFormat& format) override
    {
        const QPixmap pixmap = picture(doc, format.toImageFormat());
        if (!pixmap.isNull())
            painter->drawPixmap(rect, pixmap, QRectF(pixmap.rect()));
    }

private:
    static QPixmap picture(QTextDocument* doc, const QTextImageFormat& format)
    {
        const QUrl name(format.name());
        const QVariant data = doc->resource(QTextDocument::ImageResource, name);
        if (data.userType() == QMetaType::QPixmap)
            return data.value<QPixmap>();
        if (data.userType() == QMetaType::QImage) {
            // Converted once: the document keeps the pixmap in its place.
            const QPixmap pixmap = QPixmap::fromImage(data.value<QImage>());
            doc->addResource(QTextDocument::ImageResource, name, pixmap);
            return pixmap;
        }
        return {};
    }
};

Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    // Left and right mean start and end unless they are absolute.
    if (direction == Qt::RightToLeft && !(alignment & Qt::AlignAbsolute)) {
        if (alignment & Qt::AlignLeft)
            alignment = (alignment & ~Qt::AlignLeft) | Qt::AlignRight;
        else if (alignment & Qt::AlignRight)
            alignment = (alignment & ~Qt::AlignRight) | Qt::AlignLeft;
    }
    return alignment;
}

} // namespace

ConversationTextLayout::ConversationTextLayout(QTextDocument* document)
    : QAbstractTextDocumentLayout(document)
{
    registerHandler(QTextFormat::ImageObject, new PictureObject(this));
}

ConversationTextLayout::Frame ConversationTextLayout::currentFrame() const
{
    const QTextFrameFormat format = document()->rootFrame()->frameFormat();
    const qreal edge = format.border() + format.padding();
    Frame frame;
    frame.left = format.leftMargin() + edge;
    frame.top = format.topMargin() + edge;
    frame.right = format.rightMargin() + edge;
    frame.bottom = format.bottomMargin() + edge;
    frame.width = document()->pageSize().width();
    return frame;
}

int ConversationTextLayout::laidOutCount() const
{
    return m_tops.empty() ? 0 : std::min(int(m_tops.size()) - 1, document()->blockCount());
}

void ConversationTextLayout::documentChanged(int from, int, int charsAdded)
{
    QTextDocument* doc = document();
    // A view that was never shown has no page yet: it is laid out once it has one.
    if (doc->pageSize().isNull()) {
        m_tops.clear();
        m_lastBlockStart = 0;
        updateSize();
        return;
    }
    const Frame frame = currentFrame();
    const int newCount = doc->blockCount();
    // A new page width, new margins, a new default font or text option: everything moves.
    if (m_tops.empty() || !(frame == m_frame) ||
        (from == 0 && charsAdded >= doc->characterCount())) {
        m_frame = frame;
        layoutAll();
        return;
    }

    const int oldCount = int(m_tops.size()) - 1;
    QTextBlock first, last;
    int firstNumber = 0, lastNumber = 0;
    const bool newLine = from >= m_lastBlockStart && newCount >= oldCount;
    if (newLine) {
        // A new line: nothing before the last paragraph changed, and every paragraph from it
        // on is new or changed. No search for a paragraph or its number.
        last = doc->lastBlock();
        lastNumber = newCount - 1;
        firstNumber = oldCount - 1;
        first = last;
        for (int k = lastNumber; k > firstNumber && first.isValid(); --k)
            first = first.previous();
    } else {
        const int lastPosition = doc->characterCount() - 1;
        first = doc->findBlock(std::min(from, lastPosition));
        last = doc->findBlock(std::min(from + charsAdded, lastPosition));
        firstNumber = first.blockNumber();
        lastNumber = last.blockNumber();
    }
    // The paragraphs [firstNumber, oldEnd) of the old document became [firstNumber,
    // lastNumber] of this one.
    const int oldEnd = lastNumber + 1 - (newCount - oldCount);
    if (!first.isValid() || !last.isValid() || firstNumber < 0 || lastNumber < firstNumber ||
        oldEnd < firstNumber || oldEnd > oldCount) {
        layoutAll();
        return;
    }

    const qreal top = m_tops[size_t(firstNumber)];
    std::vector<qreal> tops;
    tops.reserve(size_t(lastNumber - firstNumber + 1));
    qreal y = top;
    int number = firstNumber;
    for (QTextBlock block = first; block.isValid(); block = block.next(), ++number) {
        tops.push_back(y);
        keepFormats(block, number);
        y += layoutBlock(block, y);
        if (block == last)
            break;
    }
    const qreal shift = y - m_tops[size_t(oldEnd)];
    m_tops.erase(m_tops.begin() + firstNumber, m_tops.begin() + oldEnd);
    m_tops.insert(m_tops.begin() + firstNumber, tops.begin(), tops.end());
    if (shift != 0) {
        for (size_t k = size_t(lastNumber) + 1; k < m_tops.size(); ++k)
            m_tops[k] += shift;
        for (QTextBlock block = last.next(); block.isValid(); block = block.next()) {
            QTextLayout* layout = block.layout();
            layout->setPosition(layout->position() + QPointF(0, shift));
        }
    }
    noteLastBlock(newLine ? last : doc->lastBlock());
    dropOldFormats();
    updateSize();
    emit update(QRectF(0, top, Beyond, shift == 0 ? y - top : Beyond));
}

void ConversationTextLayout::layoutAll()
{
    QTextDocument* doc = document();
    m_tops.clear();
    m_tops.reserve(size_t(doc->blockCount()) + 1);
    m_widest = 0;
    qreal y = m_frame.top;
    QTextBlock last;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        m_tops.push_back(y);
        y += layoutBlock(block, y);
        last = block;
    }
    m_tops.push_back(y);
    noteLastBlock(last);
    updateSize();
    emit update(QRectF(0, 0, Beyond, Beyond));
}

void ConversationTextLayout::keepFormats(const QTextBlock& block, int number)
{
    // Laying out and drawing a paragraph look up each piece's format several times, and each
    // look-up walks the document's trees from the top: the longer the conversation, the more
    // of that walk misses the cache. A layout given a format range of its own resolves its
    // pieces' formats once and keeps them; this range is empty and changes nothing. It costs
    // memory, and taking it away again throws the lines away too: only the newest paragraphs,
    // the ones being drawn, keep it, and an older one is laid out again when it is drawn.
    //
    // A layout's formats tell the document of a change: here, inside the document's own call
    // to the layout, that change is folded into the one being laid out.
    //
    // The same paragraphs keep their shaped glyphs: a layout throws them away at the end of
    // every layout unless told otherwise, and shapes its text once more each time it is
    // drawn, which cost as much again as the shaping of the layout.
    QTextLayout* layout = block.layout();
    if (!layout->formats().isEmpty())
        return;
    layout->setCacheEnabled(true);
    layout->setFormats({QTextLayout::FormatRange{0, 0, {}}});
    m_kept.push_back({block, number});
}

void ConversationTextLayout::dropOldFormats()
{
    while (m_kept.size() > KeptFormats) {
        const Kept kept = m_kept.front();
        m_kept.pop_front();
        // A paragraph that was removed, or moved by an edit above it, is left as it is.
        if (document()->findBlockByNumber(kept.number) == kept.block) {
            QTextLayout* layout = kept.block.layout();
            layout->setCacheEnabled(false);
            layout->clearFormats();
        }
    }
}

const QTextLayout* ConversationTextLayout::laidOut(const QTextBlock& block, int number) const
{
    QTextLayout* layout = block.layout();
    // Every laid out paragraph has a line, even an empty one.
    if (layout->lineCount() == 0 && number < laidOutCount())
        layoutBlock(block, m_tops[size_t(number)]);
    return layout;
}

qreal ConversationTextLayout::layoutBlock(const QTextBlock& block, qreal top) const
{
    ++m_blocksLaidOut;
    const QTextBlockFormat format = block.blockFormat();
    QTextLayout* layout = block.layout();
    const Qt::LayoutDirection direction = block.textDirection();
    const bool wraps = m_frame.width >= 0 && !format.nonBreakableLines();
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(direction);
    option.setAlignment(visualAlignment(direction, format.alignment()));
    if (!wraps) {
        option.setWrapMode(QTextOption::ManualWrap);
        option.setAlignment(Qt::AlignLeft);
    }
    layout->setTextOption(option);

    // The paragraph's own layout sits at the frame's left edge below the paragraph's top
    // margin; its lines are placed inside it, the indents on the side the paragraph starts
    // from.
    const bool rightToLeft = direction == Qt::RightToLeft;
    const qreal indent = format.indent() * document()->indentWidth();
    const qreal left = format.leftMargin() + (rightToLeft ? 0 : indent);
    const qreal available = m_frame.width - m_frame.left - m_frame.right - format.leftMargin() -
                            format.rightMargin() - indent;
    qreal y = 0;
    qreal bottom = 0;
    layout->beginLayout();
    for (bool firstLine = true;; firstLine = false) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        const qreal textIndent = firstLine ? format.textIndent() : 0;
        line.setLineWidth(wraps ? std::max<qreal>(available - textIndent, 0) : NoWrapWidth);
        const qreal x = rightToLeft ? left : left + textIndent;
        line.setPosition(QPointF(x, y));
        // As Qt's own layout steps from line to line: the leading counts, whole pixels; the
        // paragraph ends no higher than its last line's bottom.
        const qreal lineTop = y;
        y += format.lineHeight(std::ceil(line.ascent() + line.descent() + line.leading()), 1);
        bottom = std::max(y, lineTop + line.height());
        if (!wraps)
            m_widest = std::max(m_widest, m_frame.left + x + line.naturalTextWidth());
    }
    layout->endLayout();
    layout->setPosition(QPointF(m_frame.left, top + format.topMargin()));
    return format.topMargin() + bottom + format.bottomMargin();
}

void ConversationTextLayout::noteLastBlock(const QTextBlock& last)
{
    m_lastBlockStart = document()->characterCount() - last.length();
}

void ConversationTextLayout::updateSize()
{
    const qreal height = m_tops.empty() ? 0 : m_tops.back() + m_frame.bottom;
    const qreal width = m_frame.width >= 0 ? m_frame.width : m_widest + m_frame.right;
    const QSizeF size(width, height);
    if (size == m_size)
        return;
    m_size = size;
    emit documentSizeChanged(m_size);
}

int ConversationTextLayout::blockNumberAt(qreal y) const
{
    const int count = laidOutCount();
    const auto begin = m_tops.begin();
    // Paints and clicks are mostly among the newest lines: the search starts from the end and
    // widens, and touches a few tops near it instead of ones spread over the whole array.
    const size_t n = size_t(count);
    size_t step = 1;
    while (step < n && m_tops[n - step] >= y)
        step *= 2;
    const size_t from = step < n ? n - step : 0;
    // A point on the line between two paragraphs is the upper one's, as for Qt's layout.
    const auto it = std::lower_bound(begin + from, begin + (n - step / 2), y);
    return std::clamp(int(it - begin) - 1, 0, std::max(count - 1, 0));
}

void ConversationTextLayout::draw(QPainter* painter, const PaintContext& context)
{
    const int count = laidOutCount();
    if (count == 0)
        return;
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(QPointF(0, 0), m_size);
    const QBrush frameBackground = document()->rootFrame()->frameFormat().background();
    if (frameBackground.style() != Qt::NoBrush)
        painter->fillRect(clip, frameBackground);

    // The lines draw inside the frame's margins: a selection that runs on past a line's end
    // is drawn up to the right margin.
    const QRectF lineClip =
        clip & QRectF(m_frame.left, 0, m_size.width() - m_frame.left - m_frame.right, Beyond);
    const QPen pen = painter->pen();
    painter->setPen(context.palette.color(QPalette::Text));
    int number = blockNumberAt(clip.top());
    QList<QTextLayout::FormatRange> selections;
    for (QTextBlock block = document()->findBlockByNumber(number);
         block.isValid() && number < count && m_tops[size_t(number)] < clip.bottom();
         block = block.next(), ++number) {
        const qreal top = m_tops[size_t(number)];
        const qreal bottom = m_tops[size_t(number) + 1];
        if (bottom <= clip.top())
            continue;
        const QTextBlockFormat format = block.blockFormat();
        if (format.hasProperty(QTextFormat::BackgroundBrush))
            painter->fillRect(QRectF(0, top, m_size.width(), bottom - top) & clip,
                              format.background());

        const QTextLayout* layout = laidOut(block, number);
        if (context.selections.isEmpty() && context.cursorPosition < 0) {
            // An empty paragraph draws nothing without a selection or cursor in it, but its
            // layout would first look up its text and formats again.
            if (block.length() > 1 || !layout->preeditAreaText().isEmpty())
                layout->draw(painter, QPointF(0, 0), {}, lineClip);
            continue;
        }
        const int position = block.position();
        const int length = block.length();
        selections.clear();
        for (const Selection& selection : context.selections) {
            const int start = selection.cursor.selectionStart() - position;
            const int end = selection.cursor.selectionEnd() - position;
            // As the selection runs, past the paragraph on either side: a line it runs on
            // from is drawn selected up to its end.
            if (start < length && end > 0 && end > start)
                selections.append({start, end - start, selection.format});
        }
        layout->draw(painter, QPointF(0, 0), selections, lineClip);
        if (context.cursorPosition >= position && context.cursorPosition < position + length)
            layout->drawCursor(painter, QPointF(0, 0), context.cursorPosition - position);
    }
    painter->setPen(pen);
}

int ConversationTextLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    // The answers of Qt's own layout, so selecting and links behave as in any text view: a
    // point above the text is its start, one below it its end; a point beside or between the
    // lines of a paragraph is the nearest end of the line above or the start of the one below.
    const int count = laidOutCount();
    if (count == 0)
        return -1;
    const bool exact = accuracy == Qt::ExactHit;
    const int last = document()->characterCount() - 1;
    if (point.y() < m_tops.front())
        return exact ? -1 : 0;
    if (point.y() > m_tops[size_t(count)])
        return exact ? -1 : last;
    const int number = blockNumberAt(point.y());
    const QTextBlock block = document()->findBlockByNumber(number);
    const QTextLayout* layout = laidOut(block, number);
    const QRectF text = layout->boundingRect().translated(layout->position());
    if (point.y() < text.top())
        return exact ? -1 : block.position();
    if (point.y() > text.bottom())
        return exact ? -1 : std::min(block.position() + block.length(), last);

    const QPointF inBlock = point - layout->position();
    int offset = 0;
    for (int k = 0; k < layout->lineCount(); ++k) {
        const QTextLine line = layout->lineAt(k);
        const QRectF rect = line.naturalTextRect();
        if (rect.top() > inBlock.y()) {
            offset = std::min(offset, line.textStart());
        } else if (rect.bottom() <= inBlock.y()) {
            offset = std::max(offset, line.textStart() + line.textLength());
        } else {
            if (exact && (inBlock.x() < rect.left() || inBlock.x() > rect.right()))
                return -1;
            // A link is hit on the whole of its characters, not on their left halves.
            offset = line.xToCursor(inBlock.x(), exact ? QTextLine::CursorOnCharacter
                                                       : QTextLine::CursorBetweenCharacters);
            return std::min(block.position() + offset, last);
        }
    }
    return exact ? -1 : std::min(block.position() + offset, last);
}

int ConversationTextLayout::pageCount() const
{
    return 1;
}

QSizeF ConversationTextLayout::documentSize() const
{
    return m_size;
}

QRectF ConversationTextLayout::frameBoundingRect(QTextFrame* frame) const
{
    if (frame != document()->rootFrame())
        return {};
    return QRectF(QPointF(0, 0), m_size);
}

QRectF ConversationTextLayout::blockBoundingRect(const QTextBlock& block) const
{
    if (!block.isValid())
        return {};
    const QTextLayout* layout = block.layout();
    if (layout->lineCount() == 0)
        layout = laidOut(block, block.blockNumber());
    if (layout->lineCount() == 0)
        return {};
    return QRectF(layout->position(), layout->boundingRect().size());
}

#include "ConversationTextLayout.moc"
