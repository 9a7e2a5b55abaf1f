#include "core/protocol/CommandFrame.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <QtAlgorithms>

#include <algorithm>

#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Wider blocks where the processor has AVX2, chosen at run time: the program itself is built
// for any x86-64.
#if defined(__SSE2__) && defined(__GNUC__)
#define KIV_FRAME_AVX2 1
#include <immintrin.h>
#endif

namespace {

const QString ParamMark = QStringLiteral("{p}");
const QString EndMark = QStringLiteral("{pe>");

#if defined(KIV_FRAME_AVX2)
bool HasAvx2()
{
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}
#endif

} // namespace

QByteArray CommandFrame::StripLineEnd(const QByteArray& text)
{
    if (text.size() > 1 && text.endsWith("\r\n"))
        return text.left(text.size() - 2);
    return text;
}

QString CommandFrame::StripLineEnd(const QString& text)
{
    if (text.size() > 1 && text.endsWith(QLatin1String("\r\n")))
        return text.left(text.size() - 2);
    return text;
}

namespace {

// Decimal only: no base prefixes, no blanks, at least one digit after the sign. Characters
// above ASCII are no digits, so bytes and text read alike.
template <typename Char> int CommandOfHead(const Char* head, qsizetype size)
{
    // Four digits, as nearly every command is.
    if (size >= 4) {
        const auto digit = [head](int k) { return unsigned(head[k]) - unsigned('0'); };
        if (digit(0) <= 9 && digit(1) <= 9 && digit(2) <= 9 && digit(3) <= 9)
            return int(digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3));
    }
    size = std::min<qsizetype>(size, 4);
    qsizetype i = 0;
    bool negative = false;
    if (i < size && (head[i] == Char('+') || head[i] == Char('-'))) {
        negative = head[i] == Char('-');
        ++i;
    }
    if (i == size)
        return CMD_INVALID;
    int value = 0;
    for (; i < size; ++i) {
        const auto c = head[i];
        if (c < Char('0') || c > Char('9'))
            return CMD_INVALID;
        value = value * 10 + int(c - Char('0'));
    }
    return negative ? -value : value;
}

} // namespace

int CommandFrame::CommandOf(const QString& trimmedLine)
{
    return CommandOfHead(reinterpret_cast<const char16_t*>(trimmedLine.constData()),
                         trimmedLine.size());
}

QString CommandFrame::ParamsOf(const QString& trimmedLine)
{
    return ParamsBefore(trimmedLine, EndMark, QStringLiteral("\r"));
}

QString CommandFrame::ParamsBefore(const QString& trimmedLine, QStringView endMark,
                                   const QString& paramBreak)
{
    const qsizetype end = trimmedLine.indexOf(endMark);
    if (end < 0)
        return {};
    const qsizetype open = trimmedLine.indexOf(u'<');
    QString params;
    if (open < 0)
        params = trimmedLine.left(end);
    else if (open < end)
        params = trimmedLine.mid(open + 1, end - open - 1);
    else
        return {};
    return params.replace(ParamMark, paramBreak);
}

namespace {

// The items of a split as it goes: their bounds, where the next one starts, where the text
// ends (its end, or its first NUL).
struct Items
{
    QVarLengthArray<std::pair<qsizetype, qsizetype>, 16> bounds;
    qsizetype start = 0;
    qsizetype stop = 0;
};

// The character of the text at `at`, at most CR (every break and NUL are) and copied to the
// block already: false at a NUL, which ends the text. An LF after a CR is part of its break.
inline bool TakeLow(const char16_t* text, char16_t* block, qsizetype at, Items& items)
{
    const char16_t c = text[at];
    if (c == u'\n' && at > 0 && text[at - 1] == u'\r') {
        items.start = at + 1;
    } else if (c == u'\r' || c == u'\n') {
        block[at] = u'\0';
        items.bounds.append({items.start, at});
        items.start = at + 1;
    } else if (c == 0) {
        items.stop = at;
        return false;
    }
    return true;
}

// Copies the text from `at` on to the block one character at a time, the items read.
void SplitRest(const char16_t* text, qsizetype size, char16_t* block, qsizetype at, Items& items)
{
    for (; at < size; ++at) {
        block[at] = text[at];
        if (text[at] <= u'\r' && !TakeLow(text, block, at, items))
            return;
    }
    items.stop = size;
}

#if defined(__SSE2__)
// Copies the sixteen characters at `from` to `to`; the mask of those up to CR. The packing to
// bytes keeps every character up to 255 and makes the others 255, so a byte is at most CR
// exactly where its character is.
inline uint LowBlock(const char16_t* from, char16_t* to)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), b);
    const __m128i packed = _mm_subs_epu8(_mm_packus_epi16(a, b), _mm_set1_epi8('\r'));
    return uint(_mm_movemask_epi8(_mm_cmpeq_epi8(packed, _mm_setzero_si128())));
}

// Copies the text from `at` on to the block sixteen characters at a time, the items read.
void SplitBlocks(const char16_t* text, qsizetype size, char16_t* block, qsizetype at, Items& items)
{
    for (; size - at >= 16; at += 16) {
        for (uint low = LowBlock(text + at, block + at); low; low &= low - 1) {
            if (!TakeLow(text, block, at + qCountTrailingZeroBits(low), items))
                return;
        }
    }
    SplitRest(text, size, block, at, items);
}
#endif

#if defined(KIV_FRAME_AVX2)
// The same for thirty-two characters. The packing works within each half of the register;
// the permute puts the bytes back in the characters' order.
__attribute__((target("avx2"))) inline uint LowBlock32(const char16_t* from, char16_t* to)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 16), b);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    const __m256i low = _mm256_subs_epu8(packed, _mm256_set1_epi8('\r'));
    return uint(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, _mm256_setzero_si256())));
}

// Thirty-two characters at a time, the rest as SplitBlocks reads it.
__attribute__((target("avx2"))) void SplitBlocksAvx2(const char16_t* text, qsizetype size,
                                                     char16_t* block, Items& items)
{
    qsizetype at = 0;
    for (; size - at >= 32; at += 32) {
        for (uint low = LowBlock32(text + at, block + at); low; low &= low - 1) {
            if (!TakeLow(text, block, at + qCountTrailingZeroBits(low), items))
                return;
        }
    }
    SplitBlocks(text, size, block, at, items);
}
#endif

} // namespace

CommandFrame::ParamList CommandFrame::SplitParams(const QString& paramText)
{
    const qsizetype size = paramText.size();
    if (size == 0)
        return {};
    // The items share one block, a copy of the text with a NUL ending each item, as every
    // string's text is ended: a frame's parameters cost one allocation, not one each. A
    // string of the block that is changed while others still use it gets a block of its
    // own, as any shared string does.
    auto [header, block] = QTypedArrayData<char16_t>::allocate(size + 1);
    Q_CHECK_PTR(block);
    const char16_t* const text = reinterpret_cast<const char16_t*>(paramText.constData());
    Items split;
#if defined(KIV_FRAME_AVX2)
    if (HasAvx2())
        SplitBlocksAvx2(text, size, block, split);
    else
        SplitBlocks(text, size, block, 0, split);
#elif defined(__SSE2__)
    SplitBlocks(text, size, block, 0, split);
#else
    SplitRest(text, size, block, 0, split);
#endif
    if (split.stop != split.start)
        split.bounds.append({split.start, split.stop});
    ParamList items(split.bounds.size());
    if (split.bounds.isEmpty()) {
        QTypedArrayData<char16_t>::deallocate(header);
        return items;
    }
    block[split.stop] = u'\0';
    header->ref_.storeRelaxed(int(split.bounds.size()));
    QString* item = items.data();
    for (const auto& [from, to] : split.bounds)
        *item++ = QString(QString::DataPointer(header, block + from, to - from));
    return items;
}

QString CommandFrame::JoinParams(const QStringList& params)
{
    QString text;
    for (const QString& p : params)
        text += p + ParamMark;
    return text;
}

QString CommandFrame::EscapeText(const QString& text)
{
    QString out = text;
    out.replace(u'\r', QStringLiteral("{r}"));
    out.replace(u'\n', QStringLiteral("{n}"));
    out.replace(u',', QStringLiteral("{c}"));
    return out;
}

QString CommandFrame::UnescapeText(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("{r}"), QStringLiteral("\r"));
    out.replace(QStringLiteral("{n}"), QStringLiteral("\n"));
    out.replace(QStringLiteral("{c}"), QStringLiteral(","));
    return out;
}

namespace {

// What follows the "{" of each mark that free text must never form.
constexpr std::u16string_view MarkTails[] = {u"p}",  u"pe>", u"rm}", u"re}",
                                             u"pr}", u"u}",  u"ue}", u"cl}"};

// The joiners after the "{" at `at`, and whether a mark's tail follows them.
struct AfterBrace
{
    qsizetype joiners = 0;
    bool tail = false;
};

AfterBrace LookAfterBrace(QStringView text, qsizetype at)
{
    AfterBrace after;
    qsizetype i = at + 1;
    while (i < text.size() && text[i] == CommandFrame::MarkJoiner)
        ++i;
    after.joiners = i - at - 1;
    const QStringView rest = text.mid(i);
    for (const std::u16string_view tail : MarkTails) {
        if (rest.startsWith(QStringView(tail.data(), qsizetype(tail.size())))) {
            after.tail = true;
            break;
        }
    }
    return after;
}

} // namespace

bool CommandFrame::GuardsAt(QStringView text, qsizetype at)
{
    return at >= 0 && at < text.size() && text[at] == u'{' && LookAfterBrace(text, at).tail;
}

QString CommandFrame::GuardMarks(const QString& text)
{
    if (!text.contains(u'{'))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        if (GuardsAt(text, i))
            out += QChar(MarkJoiner);
    }
    return out;
}

QString CommandFrame::UnguardMarks(const QString& text)
{
    if (!text.contains(QChar(MarkJoiner)))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] != u'{')
            continue;
        const AfterBrace after = LookAfterBrace(text, i);
        if (after.tail && after.joiners > 0)
            ++i; // the one joiner the sender put in
    }
    return out;
}

QString CommandFrame::EscapeFreeText(const QString& text)
{
    // The escapes never make a mark: they bring in "{r}", "{n}" and "{c}" only.
    return EscapeText(GuardMarks(text));
}

QString CommandFrame::UnescapeFreeText(const QString& text)
{
    return UnguardMarks(UnescapeText(text));
}

QString CommandFrame::DecodeWire(const QByteArray& bytes)
{
    // Keep a leading BOM as a character: the bytes are data, not a document.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

namespace {

// The bytes PreparedLine decodes: up to a NUL, without one trailing CR LF and the leading
// blanks and control characters. A view into `piece`.
QByteArrayView TrimmedLine(const QByteArray& piece)
{
    const char* data = piece.constData();
    const void* nul = std::memchr(data, 0, size_t(piece.size()));
    qsizetype size = nul ? static_cast<const char*>(nul) - data : piece.size();
    if (size > 1 && data[size - 2] == '\r' && data[size - 1] == '\n')
        size -= 2;
    qsizetype first = 0;
    while (first < size && static_cast<unsigned char>(data[first]) <= 32)
        ++first;
    return QByteArrayView(data + first, size - first);
}

bool IsAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

bool IsUtf8(QByteArrayView bytes)
{
    if (IsAscii(bytes))
        return true;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    (void)QString(utf8(bytes));
    return !utf8.hasError();
}

bool HighBitIn(const char* data, qsizetype size)
{
    unsigned char high = 0;
    for (qsizetype i = 0; i < size; ++i)
        high |= static_cast<unsigned char>(data[i]);
    return high & 0x80;
}

bool IsParamMark(const char* at, const char* end)
{
    return end - at >= 3 && at[1] == 'p' && at[2] == '}';
}

bool IsEndMark(const char* at, const char* end)
{
    return end - at >= 4 && at[1] == 'p' && at[2] == 'e' && at[3] == '>';
}

// Positions of the "{p}" marks of a parameter text; a frame holds a handful.
using Marks = QVarLengthArray<qsizetype, 32>;

// Where the first "{pe>" of [from, size) starts (-1 when none), and the "{p}" marks before it.
qsizetype FindMarks(const char* data, qsizetype from, qsizetype size, Marks* marks)
{
    const char* const end = data + size;
    for (const char* p = data + from; p < end;) {
        p = static_cast<const char*>(std::memchr(p, '{', size_t(end - p)));
        if (!p)
            return -1;
        if (IsParamMark(p, end)) {
            marks->append(p - data);
            p += 3;
        } else if (IsEndMark(p, end)) {
            return p - data;
        } else {
            ++p;
        }
    }
    return -1;
}

// One UTF-8 sequence at src (its first byte not ASCII) as the fast pass takes it: a character
// up to U+10FFFF, well formed, neither a surrogate nor a noncharacter. Its length, or 0 when
// QStringDecoder must judge.
int DecodeSequence(const unsigned char* src, const unsigned char* end, char16_t* dst)
{
    const unsigned char c = *src;
    // Two bytes, the most of the text above ASCII: no two-byte character is a surrogate or a
    // noncharacter, and a lead from 0xC2 on makes none overlong.
    if (c >= 0xC2 && c <= 0xDF) {
        if (end - src < 2 || (src[1] & 0xC0) != 0x80)
            return 0;
        dst[0] = char16_t(((c & 0x1F) << 6) | (src[1] & 0x3F));
        return 2;
    }
    char32_t code = 0;
    int length = 0;
    if (c >= 0xE0 && c <= 0xEF) {
        code = c & 0x0F;
        length = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
        code = c & 0x07;
        length = 4;
    } else {
        return 0;
    }
    if (end - src < length)
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((src[k] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (src[k] & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool nonCharacter = (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
    if (overlong || nonCharacter || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    if (code >= 0x10000) {
        dst[0] = char16_t(QChar::highSurrogate(code));
        dst[1] = char16_t(QChar::lowSurrogate(code));
    } else {
        dst[0] = char16_t(code);
    }
    return length;
}

// The outcome of reading a parameter text in one pass.
struct FastRead
{
    enum
    {
        Done,  // the text is made
        NoEnd, // the line has no "{pe>" after `from`
        Decide // a NUL, or a byte that DecodeSequence leaves to QStringDecoder
    } result = NoEnd;
    qsizetype end = -1; // where the "{pe>" starts
    bool ascii = true;  // the text held only ASCII
};

#if defined(__SSE2__)
// Widens the sixteen bytes at src into dst; the mask of those to look at one by one: NULs,
// bytes above ASCII and each "{" before a "p" (a mark, or text such as "{pq}"). Reads one
// byte more, for the "p".
inline uint PlainBlock(const unsigned char* src, char16_t* dst)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 1));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), _mm_unpackhi_epi8(bytes, zero));
    // As signed bytes, NUL and every byte above ASCII are below one.
    const __m128i odd = _mm_cmplt_epi8(bytes, _mm_set1_epi8(1));
    const __m128i open = _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('{')),
                                       _mm_cmpeq_epi8(next, _mm_set1_epi8('p')));
    return uint(_mm_movemask_epi8(_mm_or_si128(odd, open)));
}

// The same for eight bytes: the mask has bit 8 set, past them.
inline uint PlainHalfBlock(const unsigned char* src, char16_t* dst)
{
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
    const __m128i next = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
    const __m128i odd = _mm_cmplt_epi8(bytes, _mm_set1_epi8(1));
    const __m128i open = _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('{')),
                                       _mm_cmpeq_epi8(next, _mm_set1_epi8('p')));
    return uint(_mm_movemask_epi8(_mm_or_si128(odd, open))) | 0x100;
}
#endif

// Reads from `from` up to the first "{pe>" into `out` in one pass: sixteen bytes at a time as
// long as they hold no NUL and no byte above ASCII; each "{p}" becomes CR, other sequences
// are decoded as UTF-8. `out` has room for one character per byte.
FastRead ReadParams(const char* data, qsizetype from, qsizetype size, char16_t* out,
                    char16_t** outEnd)
{
    FastRead read;
    const auto* const begin = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = begin + size;
    const unsigned char* src = begin + from;
    char16_t* dst = out;
    while (src != end) {
#if defined(__SSE2__)
        // Blocks while more than sixteen bytes are left: as many left mean room for as many
        // characters, since no byte has made more than one. A "{p}" in a block is taken there
        // and the blocks go on after it; anything else to look at goes the way below.
        while (end - src > 16) {
            const uint special = PlainBlock(src, dst);
            if (!special) {
                src += 16;
                dst += 16;
                continue;
            }
            const int plain = int(qCountTrailingZeroBits(special));
            src += plain;
            dst += plain;
            if (end - src < 3 || src[0] != '{' || src[2] != '}')
                break;
            *dst++ = u'\r';
            src += 3;
        }
        // The last bytes eight at a time while more than eight are left, so that little is
        // left byte by byte.
        if (end - src > 8 && end - src <= 16) {
            const int plain = int(qCountTrailingZeroBits(PlainHalfBlock(src, dst)));
            src += plain;
            dst += plain;
        }
        if (src == end)
            break;
#endif
        const unsigned char c = *src;
        if (c == '{') {
            const char* at = reinterpret_cast<const char*>(src);
            const char* const last = reinterpret_cast<const char*>(end);
            if (IsParamMark(at, last)) {
                *dst++ = u'\r';
                src += 3;
                continue;
            }
            if (IsEndMark(at, last)) {
                read.result = FastRead::Done;
                read.end = src - begin;
                *outEnd = dst;
                return read;
            }
        }
        if (c == 0) {
            // A NUL ends the text: the plain way decides.
            read.result = FastRead::Decide;
            return read;
        }
        if (c < 0x80) {
            *dst++ = c;
            ++src;
            continue;
        }
        read.ascii = false;
        const int length = DecodeSequence(src, end, dst);
        if (length == 0) {
            read.result = FastRead::Decide;
            return read;
        }
        dst += length == 4 ? 2 : 1;
        src += length;
    }
    return read;
}

// The parameter text [from, to) of the line as Latin-1, each mark a CR.
QString Latin1Params(const char* line, qsizetype from, qsizetype to, const Marks& marks)
{
    QString text(to - from - 2 * marks.size(), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(text.data());
    qsizetype at = from;
    const auto widen = [&](qsizetype until) {
        for (; at < until; ++at)
            *dst++ = static_cast<unsigned char>(line[at]);
    };
    for (const qsizetype mark : marks) {
        widen(mark);
        *dst++ = u'\r';
        at = mark + 3;
    }
    widen(to);
    return text;
}

// The same as UTF-8 through QStringDecoder; false when the bytes are not valid UTF-8. The
// marks are ASCII, so no sequence runs across one and each piece between them is decoded on
// its own.
bool Utf8Params(const char* line, qsizetype from, qsizetype to, const Marks& marks, QString* out)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    QString text(to - from, Qt::Uninitialized);
    QChar* const begin = text.data();
    QChar* dst = begin;
    qsizetype at = from;
    for (const qsizetype mark : marks) {
        dst = decoder.appendToBuffer(dst, QByteArrayView(line + at, mark - at));
        *dst++ = u'\r';
        at = mark + 3;
    }
    dst = decoder.appendToBuffer(dst, QByteArrayView(line + at, to - at));
    if (decoder.hasError())
        return false;
    text.truncate(dst - begin);
    *out = std::move(text);
    return true;
}

} // namespace

QString CommandFrame::PreparedLine(const QByteArray& piece)
{
    const QByteArrayView line = TrimmedLine(piece);
    return DecodeWire(QByteArray::fromRawData(line.data(), line.size()));
}

namespace {

// ParseLine the plain way: the piece trimmed as PreparedLine trims it, the marks found, the
// parameter text decoded as DecodeWire would.
CommandFrame::Line ParseTrimmed(const QByteArray& piece)
{
    const QByteArrayView line = TrimmedLine(piece);
    const char* const data = line.data();
    const qsizetype size = line.size();
    CommandFrame::Line parsed;
    parsed.command = CommandOfHead(reinterpret_cast<const unsigned char*>(data), size);
    const qsizetype open = line.indexOf('<');
    const qsizetype from = open + 1;
    Marks marks;
    const qsizetype end = FindMarks(data, from, size, &marks);
    Marks head;
    if (end < 0 || (open > 0 && FindMarks(data, 0, open, &head) >= 0))
        return parsed;
    if (IsUtf8(line.first(from)) && IsUtf8(line.sliced(end)) &&
        Utf8Params(data, from, end, marks, &parsed.params))
        return parsed;
    parsed.params = Latin1Params(data, from, end, marks);
    return parsed;
}

} // namespace

// The same as CommandOf and ParamsOf on the PreparedLine, read from the bytes: the marks are
// ASCII, and an ASCII byte never stands inside a UTF-8 sequence, so they sit at the same
// places in the bytes as in the text; only the parameter text is made, in one pass as a rule.
// It reads as UTF-8 when the whole line is valid UTF-8, as Latin-1 otherwise, as DecodeWire
// does (the two read ASCII alike). The pass takes the piece as having no NUL, and a NUL that
// could change the reading sends the piece the plain way.
CommandFrame::Line CommandFrame::ParseLine(const QByteArray& piece)
{
    const char* data = piece.constData();
    qsizetype size = piece.size();
    if (size > 1 && data[size - 2] == '\r' && data[size - 1] == '\n')
        size -= 2;
    qsizetype first = 0;
    for (; first < size && static_cast<unsigned char>(data[first]) <= 32; ++first) {
        if (data[first] == 0)
            return ParseTrimmed(piece);
    }
    data += first;
    size -= first;

    // The "<", with no NUL before it (which would end the text): mostly among the first
    // sixteen bytes, after the command.
    qsizetype open = 0;
#if defined(__SSE2__)
    if (size >= 16) {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        const uint stop = uint(_mm_movemask_epi8(_mm_or_si128(
            _mm_cmpeq_epi8(head, _mm_set1_epi8('<')), _mm_cmpeq_epi8(head, _mm_setzero_si128()))));
        open = stop ? qCountTrailingZeroBits(stop) : 16;
    }
#endif
    for (; open < size && data[open] != '<'; ++open) {
        if (data[open] == 0)
            return ParseTrimmed(piece);
    }
    if (open == size)
        open = -1;
    Line parsed;
    // The command's bytes lie before the "<" (or there is none): no NUL among them.
    parsed.command = CommandOfHead(reinterpret_cast<const unsigned char*>(data), size);
    // A "{pe>" before the "<": no parameter text.
    for (qsizetype i = 0; i + 4 <= open; ++i) {
        if (data[i] == '{' && IsEndMark(data + i, data + open))
            return parsed;
    }
    const qsizetype from = open + 1;

    // Room for one character per byte and the NUL; the string owns it from here on and takes
    // its length once the text is read.
    auto [header, out] = QTypedArrayData<char16_t>::allocate(size - from + 1);
    Q_CHECK_PTR(out);
    QString text(QString::DataPointer(header, out, 0));
    char16_t* outEnd = out;
    const FastRead read = ReadParams(data, from, size, out, &outEnd);
    if (read.result == FastRead::NoEnd)
        return parsed;
    if (read.result == FastRead::Decide)
        return ParseTrimmed(piece);
    if (!read.ascii) {
        // UTF-8 only when the bytes around the text are UTF-8 too, up to a NUL after it.
        unsigned char high = 0;
        for (qsizetype i = read.end; i < size; ++i) {
            if (data[i] == 0)
                return ParseTrimmed(piece);
            high |= static_cast<unsigned char>(data[i]);
        }
        const QByteArrayView line(data, size);
        if (((high & 0x80) && !IsUtf8(line.sliced(read.end))) ||
            (HighBitIn(data, from) && !IsUtf8(line.first(from))))
            return ParseTrimmed(piece);
    }
    *outEnd = u'\0';
    text.data_ptr().size = outEnd - out;
    parsed.params = std::move(text);
    return parsed;
}

QByteArray CommandFrame::BuildFrame(int command, const QString& params)
{
    QByteArray frame("  ");
    frame += QByteArray::number(command);
    frame += '<';
    frame += params.toUtf8();
    frame += "{pe>\r\n";
    return frame;
}
