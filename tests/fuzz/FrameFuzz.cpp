// The frame operations on a received piece: the parse as every link runs it, the split of
// the parameters, the escapes and the cut of typed text to a frame.
#include "FuzzInput.h"

#include "core/FrameFit.h"
#include "core/ParserModule.h"

#include "tests/fakes/PlainSplit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray piece = FuzzBytes(data, size);
    const QString line = TPar::PreparedLine(piece);
    const int command = TPar::CommandOf(line);
    const QString params = TPar::ParamsOf(line);
    FUZZ_CHECK(!params.contains(QStringLiteral("{p}")));
    const TPar::ParamList list = TPar::SplitParams(params);
    const TPar::Line parsed = TPar::ParseLine(piece);
    FUZZ_CHECK(parsed.command == command);
    FUZZ_CHECK(parsed.params == params);
    // Ended by a NUL, as every string's text is.
    FUZZ_CHECK(parsed.params.isNull() || parsed.params.constData()[parsed.params.size()] == 0);
    for (const QString& item : list)
        FUZZ_CHECK(item.constData()[item.size()] == 0);
    FUZZ_CHECK(list == PlainSplit(params));
    (void)TPar::StripLineEnd(piece);

    // Free text goes out escaped and comes back as it was typed.
    const QString text = FuzzText(data, size);
    FUZZ_CHECK(TPar::SplitParams(text) == PlainSplit(text));
    const QString escaped = TPar::EscapeText(text);
    FUZZ_CHECK(!escaped.contains(u'\r') && !escaped.contains(u'\n') && !escaped.contains(u','));
    if (!text.contains(QStringLiteral("{r}")) && !text.contains(QStringLiteral("{n}")) &&
        !text.contains(QStringLiteral("{c}")))
        FUZZ_CHECK(TPar::UnescapeText(escaped) == text);

    // Typed text as a parameter: no mark of the frames or the listings, every character back
    // as typed, and exactly the bytes that the input box's limit counts.
    const QString free = TPar::EscapeFreeText(text);
    for (const char* mark : {"{p}", "{pe>", "{rm}", "{re}", "{pr}", "{u}", "{ue}", "{cl}"})
        FUZZ_CHECK(!free.contains(QLatin1String(mark)));
    FUZZ_CHECK(TPar::UnguardMarks(TPar::GuardMarks(text)) == text);
    if (!text.contains(QStringLiteral("{r}")) && !text.contains(QStringLiteral("{n}")) &&
        !text.contains(QStringLiteral("{c}")))
        FUZZ_CHECK(TPar::UnescapeFreeText(free) == text);
    FUZZ_CHECK(FrameFit::EscapedBytes(text) == free.toUtf8().size());

    // A frame built from the parameters fits the limit once cut, and reads back its command.
    const qsizetype room = qsizetype(size % 512);
    const qsizetype fitting = FrameFit::FittingChars(text, room);
    FUZZ_CHECK(fitting >= 0 && fitting <= text.size());
    FUZZ_CHECK(FrameFit::EscapedBytes(QStringView(text).left(fitting)) <= room);
    if (const auto cut = FrameFit::CutToFit(text, room, FrameFit::Change{text.size() / 2, 3})) {
        FUZZ_CHECK(cut->from >= 0 && cut->from <= cut->to && cut->to <= text.size());
        QString kept = text.left(cut->from);
        kept += QStringView(text).mid(cut->to);
        FUZZ_CHECK(FrameFit::EscapedBytes(kept) <= room);
    }
    const QByteArray frame = TPar::BuildFrame(1051, TPar::JoinParams(list));
    FUZZ_CHECK(TPar::ParseLine(frame).command == 1051);
    return 0;
}
