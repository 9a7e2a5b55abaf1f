// The cutting of a display text into pieces, and the view's text as plain lines.
#include "ui/conversation/ConversationView.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <algorithm>

namespace {

// A token is read from at most six characters counted from its "$", so three are left after "$->"
// for the number and any blanks around it.
const QString TokenStart = QStringLiteral("$->");
const QString HttpStart = QStringLiteral("http://");
const QString MailStart = QStringLiteral("mailto:");
constexpr qsizetype TokenLength = 6;

bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// Blanks and control characters, as a trim of the token's number drops them.
bool isTrimmed(QChar c)
{
    return c.unicode() <= 0x20;
}

} // namespace

// Expects p at a "$->" in text. On success it returns the picture number and sets *end past the
// token, trailing blanks in the window included; otherwise it returns 0 with *end just after
// "$->". For "$-> 7\r\n" at 0, the window 3..6 stops at the "\r", the blank is trimmed, 7 is read
// and *end is 5.
int ReadEmoticonToken(const QString& text, qsizetype p, qsizetype* end)
{
    const qsizetype first = p + TokenStart.size();
    qsizetype last = std::min(p + TokenLength, text.size());
    // A token typed by hand at a line's end must not take the line end with it.
    for (qsizetype i = first; i < last; ++i) {
        if (isLineEnd(text[i])) {
            last = i;
            break;
        }
    }
    qsizetype from = first;
    qsizetype to = last;
    while (from < to && isTrimmed(text[from]))
        ++from;
    while (to > from && isTrimmed(text[to - 1]))
        --to;
    int number = 0;
    // A window that is blank or empty reads as no number; with at most three digits the number
    // stays below 1000.
    bool digits = from < to;
    for (qsizetype i = from; i < to && digits; ++i) {
        const char16_t c = text[i].unicode();
        digits = c >= u'0' && c <= u'9';
        number = number * 10 + (c - u'0');
    }
    // Zero and numbers above the emoticon count stay text, as do digits with other characters in
    // the window: "$->7 hi" fails because the "h" falls inside it.
    if (digits && number >= 1 && number <= TPar::EmoticonCount) {
        *end = last;
        return number;
    }
    // Not a picture: the "$->" is text, and what follows it is read afresh.
    *end = first;
    return 0;
}

// Splits text into Plain, Picture and Link pieces: a text holding any "$->" is cut only at tokens,
// any other text only at links. An empty text gives no pieces, and plain never adds an empty one.
QList<DisplayPiece> CutDisplayText(const QString& text)
{
    QList<DisplayPiece> pieces;
    auto plain = [&](qsizetype from, qsizetype to) {
        if (to > from)
            pieces.append({DisplayPiece::Plain, text.mid(from, to - from), 0});
    };

    qsizetype pos = 0;
    qsizetype p = text.indexOf(TokenStart);
    if (p >= 0) {
        // A text holding a token keeps its links as plain text.
        while (p >= 0) {
            plain(pos, p);
            qsizetype end = 0;
            const int number = ReadEmoticonToken(text, p, &end);
            if (number > 0)
                pieces.append({DisplayPiece::Picture, text.mid(p, end - p), number});
            else
                pieces.append({DisplayPiece::Plain, TokenStart, 0});
            pos = end;
            p = text.indexOf(TokenStart, pos);
        }
        plain(pos, text.size());
        return pieces;
    }

    while (pos < text.size()) {
        const qsizetype h = text.indexOf(HttpStart, pos);
        const qsizetype s = h >= 0 ? h : text.indexOf(MailStart, pos);
        if (s < 0) {
            plain(pos, text.size());
            break;
        }
        plain(pos, s);
        // A link runs to the next space, and that space starts the following plain piece.
        qsizetype blank = text.indexOf(u' ', s);
        if (blank < 0)
            blank = text.size();
        pieces.append({DisplayPiece::Link, text.mid(s, blank - s), 0});
        pos = blank;
    }
    return pieces;
}

// Keeps the piece up to its first control character or DEL, so a link that ran on into a line end
// loses the "\r\n" and all after it.
QString LinkTarget(const QString& linkPiece)
{
    qsizetype n = 0;
    while (n < linkPiece.size() && linkPiece[n].unicode() >= 0x20 && linkPiece[n].unicode() != 0x7F)
        ++n;
    return linkPiece.left(n);
}

// Gives the plain text of document positions from..to: a negative or too large to means the end, a
// negative from means 0, and an empty or reversed range gives an empty string. Line ends come out
// as "\r\n", pictures as their emoticon codes.
QString ConversationPlainText(const QTextDocument* doc, int from, int to)
{
    const int docEnd = doc->characterCount() - 1; // the last block's separator is not text
    if (to < 0 || to > docEnd)
        to = docEnd;
    from = std::max(from, 0);
    QString out;
    if (from >= to)
        return out;
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int fStart = fragment.position();
            const int fEnd = fStart + fragment.length();
            if (fEnd <= from || fStart >= to)
                continue;
            const int a = std::max(fStart, from);
            const int b = std::min(fEnd, to);
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                // One picture per character of the fragment; each stands for its emoticon.
                QString name = format.toImageFormat().name();
                // A picture named "12.bmp" becomes 12 and is written as that emoticon's code.
                if (name.endsWith(QStringLiteral(".bmp")))
                    name.chop(4);
                const QString code = TPar::EmoticonCode(name.toInt());
                for (int i = a; i < b; ++i)
                    out += code;
                continue;
            }
            QString part = fragment.text().mid(a - fStart, b - a);
            part.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
            part.replace(QChar::Nbsp, u' ');
            out += part;
        }
        // The block's line break counts only if its separator lies inside the range, so a
        // selection ending at a line's last character takes no "\r\n".
        const int separator = block.position() + block.length() - 1;
        if (separator >= from && separator < to)
            out += QStringLiteral("\r\n");
    }
    return out;
}
