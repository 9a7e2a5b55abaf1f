#include "core/FrameFit.h"

#include "core/protocol/CommandFrame.h"

#include <QChar>

#include <algorithm>

namespace FrameFit {

namespace {

// UTF-8 bytes of the code point starting at text[i] once escaped; *units is how many UTF-16
// units it takes.
qsizetype escapedCost(QStringView text, qsizetype i, qsizetype* units, qsizetype lfBytes)
{
    const char16_t c = text[i].unicode();
    *units = 1;
    if (c == u'\n')
        return lfBytes;
    if (c == u'\r' || c == u',')
        return 3; // "{r}", "{c}"
    if (c == u'{' && CommandFrame::GuardsAt(text, i))
        return 4; // and the joiner that keeps a mark from forming
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *units = 2;
        return 4;
    }
    if (QChar::isSurrogate(c))
        return 1;
    return 3;
}

} // namespace

qsizetype EscapedBytes(QStringView text, qsizetype lfBytes)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype units = 1;
        bytes += escapedCost(text, i, &units, lfBytes);
        i += units;
    }
    return bytes;
}

qsizetype FittingChars(QStringView text, qsizetype bytes, qsizetype lfBytes)
{
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype units = 1;
        const qsizetype cost = escapedCost(text, i, &units, lfBytes);
        if (used + cost > bytes)
            break;
        used += cost;
        i += units;
    }
    return i;
}

std::optional<Cut> CutToFit(QStringView text, qsizetype room, std::optional<Change> change,
                            qsizetype lfBytes)
{
    const qsizetype used = EscapedBytes(text, lfBytes);
    if (used <= room)
        return std::nullopt;
    if (change && change->at >= 0 && change->added > 0 &&
        change->at + change->added <= text.size()) {
        const QStringView inserted = text.mid(change->at, change->added);
        const qsizetype rest = used - EscapedBytes(inserted, lfBytes);
        if (rest <= room) {
            const Cut cut{change->at + FittingChars(inserted, room - rest, lfBytes),
                          change->at + change->added};
            // The text on both sides of the cut may meet as a mark, which costs a joiner.
            QString kept = text.left(cut.from).toString();
            kept += text.mid(cut.to);
            if (EscapedBytes(kept, lfBytes) <= room)
                return cut;
        }
    }
    // A head costs at most what it cost inside the whole text: a mark it cuts off is not
    // joined.
    return Cut{FittingChars(text, std::max<qsizetype>(0, room), lfBytes), text.size()};
}

} // namespace FrameFit
