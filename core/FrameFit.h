#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>

// What of a text fits one frame once escaped: the one rule by which every conversation
// window keeps its input box within the line its partner's side reads whole.
namespace FrameFit {

// What an LF of a text box costs once sent: "{n}" alone, or "{r}{n}" where the box's line
// breaks travel as CR LF.
constexpr qsizetype LineFeedBytes = 3;
constexpr qsizetype LineBreakBytes = 6;

// Bytes that `text` adds to a frame once escaped (TPar::EscapeFreeText) and written as UTF-8,
// an LF counted as `lfBytes`. A lone surrogate counts as the one "?" that QString::toUtf8
// writes for it.
qsizetype EscapedBytes(QStringView text, qsizetype lfBytes = LineFeedBytes);
// How many characters from the start of `text` escape into at most `bytes` bytes; a
// surrogate pair is never split.
qsizetype FittingChars(QStringView text, qsizetype bytes, qsizetype lfBytes = LineFeedBytes);

// Where a text box last changed: `added` characters came in at `at`.
struct Change
{
    qsizetype at = 0;
    qsizetype added = 0;
};

// Characters [from, to) of the text.
struct Cut
{
    qsizetype from = 0;
    qsizetype to = 0;
};

// What to remove from `text` so that it escapes into at most `room` bytes; nullopt when it
// fits. Of what just came in (`change`) the head that fits stays and the text around it is
// kept; when the text around it does not fit by itself (the names or the font grew under it)
// or nothing is known of a change, the head of the whole text that fits stays.
std::optional<Cut> CutToFit(QStringView text, qsizetype room, std::optional<Change> change,
                            qsizetype lfBytes = LineFeedBytes);

} // namespace FrameFit
