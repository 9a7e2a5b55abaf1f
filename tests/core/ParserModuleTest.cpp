#include "core/ParserModule.h"
#include "core/FrameFit.h"
#include "core/MessageParams.h"

#include "tests/fakes/PlainSplit.h"

#include <gtest/gtest.h>

namespace {

struct LineCase
{
    const char* name;
    QByteArray piece;
    int command;
    QString params;
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

const QString CR = QStringLiteral("\r");

class ParseLineTest : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(ParseLineTest, ReadsCommandAndParameterText)
{
    const LineCase& c = GetParam();
    const TPar::Line line = TPar::ParseLine(c.piece);
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.params, c.params);
    // ParseLine reads the bytes; it must read them as the text the dispatchers see.
    const QString text = TPar::PreparedLine(c.piece);
    EXPECT_EQ(line.command, TPar::CommandOf(text));
    EXPECT_EQ(line.params, TPar::ParamsOf(text));
    // The text is ended by a NUL, as Qt's own strings are: a caller may hand it on as such.
    if (!line.params.isNull()) {
        EXPECT_EQ(line.params.constData()[line.params.size()], QChar(0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ParseLineTest,
    ::testing::Values(
        LineCase{"refresh", "  1011<0{p}1{p}{pe>\r\n", 1011, "0" + CR + "1" + CR},
        LineCase{"no_params", "  3000<{pe>\r\n", 3000, ""},
        LineCase{"bare_param", "  3002<x{pe>\r\n", 3002, "x"},
        LineCase{"leading_controls", QByteArray("\t\x01\x1f\r ", 5) + "1000<a{p}{pe>\r\n", 1000,
                 "a" + CR},
        LineCase{"three_digits", "999<x{p}{pe>\r\n", CMD_INVALID, "x" + CR},
        LineCase{"five_digits", "10000<{pe>\r\n", 1000, ""},
        LineCase{"number_only", "1000", 1000, ""}, LineCase{"short_number", "12", 12, ""},
        LineCase{"signed", "-100<{pe>\r\n", -100, ""},
        LineCase{"sign_only", "+<{pe>\r\n", CMD_INVALID, ""},
        LineCase{"hex_not_read", "0x10<{pe>\r\n", CMD_INVALID, ""},
        LineCase{"only_line_end", "\r\n", CMD_INVALID, ""}, LineCase{"empty", "", CMD_INVALID, ""},
        LineCase{"no_end_marker", "1003<text{p}\r\n", 1003, ""},
        LineCase{"no_open", "1003text{p}{pe>\r\n", 1003, "1003text" + CR},
        LineCase{"end_before_open", "1000{pe><x{p}", 1000, ""},
        LineCase{"param_with_p", "1050<a{p}b{p}{pe>\r\n", 1050, "a" + CR + "b" + CR},
        LineCase{"param_with_end", "1050<a{pe>b{p}{pe>\r\n", 1050, "a"},
        LineCase{"param_with_open", "1050<a<b{p}{pe>\r\n", 1050, "a<b" + CR},
        LineCase{"p_case_sensitive", "1050<a{P}{pe>\r\n", 1050, "a{P}"},
        LineCase{"nul_ends_text", QByteArray("1000<a{p}\0{pe>\r\n", 16), 1000, ""},
        LineCase{"high_byte_not_trimmed",
                 "\xA0"
                 "1000<{pe>\r\n",
                 CMD_INVALID, ""},
        LineCase{"utf8_text", "1051<Zo\xC3\xAB{p}{pe>\r\n", 1051, u"Zo\u00EB"_qs + CR},
        LineCase{"latin1_text", "1051<Zo\xEB{p}{pe>\r\n", 1051, u"Zo\u00EB"_qs + CR},
        // The whole line decides between UTF-8 and Latin-1, not the parameter text alone.
        LineCase{"latin1_after_end", "1051<Zo\xC3\xAB{p}{pe>\xE9\r\n", 1051,
                 u"Zo\u00C3\u00AB"_qs + CR},
        LineCase{"latin1_before_open", "10\xE9<Zo\xC3\xAB{p}{pe>\r\n", CMD_INVALID,
                 u"Zo\u00C3\u00AB"_qs + CR},
        LineCase{"sequence_cut_by_mark", "1051<\xC3{p}\xAB{pe>\r\n", 1051,
                 u"\u00C3"_qs + CR + u"\u00AB"_qs},
        LineCase{"bom_kept", "1051<\xEF\xBB\xBFx{pe>\r\n", 1051, u"\uFEFFx"_qs},
        LineCase{"four_byte_utf8", "1051<\xF0\x9F\x98\x80 ok{p}{pe>\r\n", 1051,
                 u"\U0001F600 ok"_qs + CR},
        LineCase{"noncharacter_utf8", "1051<\xEF\xBF\xBEx{pe>\r\n", 1051, u"\uFFFEx"_qs},
        LineCase{"overlong_is_latin1", "1051<\xC0\xAF{pe>\r\n", 1051, u"\u00C0\u00AF"_qs},
        LineCase{"overlong_three_is_latin1", "1051<\xE0\x80\xAF{pe>\r\n", 1051,
                 u"\u00E0\u0080\u00AF"_qs},
        LineCase{"surrogate_is_latin1", "1051<\xED\xA0\x80{pe>\r\n", 1051,
                 u"\u00ED\u00A0\u0080"_qs},
        LineCase{"nested_marks", "1050<a{{p}p}{p{pe>\r\n", 1050, "a{" + CR + "p}{p"},
        LineCase{"long_text",
                 "1051<" + QByteArray(40, 'x') + "{p}" + QByteArray(37, 'y') + "\xC3\xA9{c}" +
                     QByteArray(20, 'z') + "{pe>\r\n",
                 1051,
                 QString(40, u'x') + CR + QString(37, u'y') + u"\u00E9{c}"_qs + QString(20, u'z')},
        LineCase{"mark_at_block_end",
                 QByteArray(15, '1') + "<" + QByteArray(14, 'a') + "{p}" + QByteArray(16, 'b') +
                     "{pe>\r\n",
                 1111, QString(14, u'a') + CR + QString(16, u'b')},
        LineCase{"nul_in_command",
                 QByteArray("12\0"
                            "4<a{pe>\r\n",
                            11),
                 12, ""},
        LineCase{"nul_first",
                 QByteArray("\0"
                            "1000<a{pe>\r\n",
                            13),
                 CMD_INVALID, ""},
        LineCase{"nul_before_open",
                 QByteArray("10\0"
                            "0<a{pe>\r\n",
                            11),
                 10, ""},
        LineCase{"nul_after_end_keeps_utf8", QByteArray("1051<\xC3\xA9{pe>\0\xE9", 14), 1051,
                 u"\u00E9"_qs},
        LineCase{"nul_in_long_text",
                 "1051<" + QByteArray(30, 'x') + QByteArray(1, '\0') + "{pe>\r\n", 1051, ""},
        LineCase{"piece_of_long_line", "  1000<xxxxxxxxxxx", 1000, ""},
        // The "<" is looked for among the first sixteen bytes at once, then byte by byte.
        LineCase{"open_after_sixteen", QByteArray(20, '1') + "<a{p}{pe>\r\n", 1111, "a" + CR},
        LineCase{"nul_before_open_in_head",
                 QByteArray("1000\0"
                            "xxxxxxxxxxxx<a{pe>\r\n",
                            25),
                 1000, ""},
        LineCase{"nul_after_open_in_head",
                 QByteArray("1000<a\0"
                            "xxxxxxxxxxxx{pe>\r\n",
                            25),
                 1000, ""},
        LineCase{"two_byte_utf8_bounds", "1051<\xC2\x80\xDF\xBF{pe>\r\n", 1051, u"\u0080\u07FF"_qs},
        LineCase{"later_piece", "xxxxx{p}{pe>\r\n", CMD_INVALID, "xxxxx" + CR}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The piece read from its bytes must read as its text reads: the same command and
// parameter text, the text ended by a NUL.
void ExpectReadsAsText(const QByteArray& piece)
{
    const TPar::Line parsed = TPar::ParseLine(piece);
    const QString text = TPar::PreparedLine(piece);
    ASSERT_EQ(parsed.command, TPar::CommandOf(text)) << piece.toHex().toStdString();
    ASSERT_EQ(parsed.params, TPar::ParamsOf(text)) << piece.toHex().toStdString();
    if (!parsed.params.isNull()) {
        ASSERT_EQ(parsed.params.constData()[parsed.params.size()], QChar(0));
    }
}

// Lines of marks, line ends, NULs and pieces of UTF-8 sequences, good and bad, long enough to
// fill the reader's sixteen-byte blocks: the bytes must read as the text reads.
TEST(ParserModule, ParseLineReadsAnyBytesAsTheTextReads)
{
    static const char bytes[] = "{p}e><\r\n\0 a1\xC3\xA9\xE2\x98\xBA\xF0\x9F\xED\xA0\xEF\xBF"
                                "\xBE\x80\xC0\xC2\xDF\xE0\xF4\xF5\xFF";
    const QByteArray alphabet(bytes, sizeof bytes - 1);
    const QByteArray continuations("\x80\x8F\x90\x9F\xA0\xBF\xBE");
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int n = 0; n < 20000; ++n) {
        QByteArray piece = QByteArray::number(1000 + n % 60) + '<';
        const int length = int(next() % 90);
        for (int i = 0; i < length; ++i) {
            // Mostly plain letters, so that whole blocks of them come along; a lead byte is
            // mostly followed by continuation bytes, right or wrong in number and value.
            const quint32 r = next();
            const char c = r % 3 ? char('a' + r % 26) : alphabet[int(r / 3 % alphabet.size())];
            piece += c;
            if (static_cast<unsigned char>(c) >= 0xC0) {
                for (quint32 k = next() % 4; k > 0; --k)
                    piece += continuations[int(next() % continuations.size())];
            }
        }
        if (next() % 4)
            piece += "{pe>";
        if (next() % 2)
            piece += "\r\n";
        ExpectReadsAsText(piece);
        if (HasFatalFailure())
            return;
    }
}

// Marks, braces that are text, sequences good, cut and bad, and NULs at every place of the
// reader's blocks and of its last bytes: the bytes must read as the text reads.
TEST(ParserModule, ParseLineReadsMarksAnywhereInItsBlocks)
{
    const QByteArray pieces[] = {
        "{p}",
        "{pe>",
        "{p",
        "{pq}",
        "{pe",
        "{p}{p}",
        "{p}{pe>",
        "{{p}",
        "\xC3\xA9",
        "\xE2\x98\xBA",
        "\xF0\x9F\x98\x80",
        "\xC3{p}",
        "\xE2\x98",
        "\xFF",
        "\xC0\xAF",
        "\xED\xA0\x80",
        "\xEF\xBF\xBE",
        QByteArray(1, '\0'),
        "{p}\xC3\xA9",
        "\xC3\xA9{p}",
    };
    for (const QByteArray& piece : pieces) {
        for (int before = 0; before < 40; ++before) {
            for (int after = 0; after < 36; ++after) {
                // Most with the end mark, some cut before it; some with the line end.
                const QByteArray line = "  1051<" + QByteArray(before, 'a') + piece +
                                        QByteArray(after, 'b') + (after % 3 ? "{pe>" : "") +
                                        (after % 2 ? "\r\n" : "");
                ExpectReadsAsText(line);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

TEST(ParserModule, StripLineEndRemovesOneTrailingCrLf)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"a\r\n", "a"}, {"\r\n", ""}, {"a\r\n\r\n", "a\r\n"}, {"\n", "\n"}, {"a\n", "a\n"},
        {"a\r", "a\r"}, {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(TPar::StripLineEnd(in), out) << in.toStdString();
        EXPECT_EQ(TPar::StripLineEnd(QString::fromLatin1(in)), QString::fromLatin1(out));
    }
}

TEST(ParserModule, SplitParamsBreaksOnCrLfOrCrLf)
{
    const std::pair<QString, QStringList> cases[] = {
        {"", {}},
        {"a\r\rb\r", {"a", "", "b"}}, // a{p}{p}b{p}
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\nb", {"a", "b"}},
        {"a", {"a"}},
        {"\r", {""}},
        {"\r\n\r\n", {"", ""}},
        {QString::fromLatin1("a\0b\rc", 5), {"a"}},
        {QString::fromLatin1("a\r\0b", 4), {"a"}},
        // Long items are scanned many characters at a time: breaks at every place of a
        // block, and characters whose low byte is a break or a NUL (U+010D, U+0A0D, U+0100).
        {QString(20, 'x') + "\r" + QString(20, 'y'), {QString(20, 'x'), QString(20, 'y')}},
        {QString(15, 'a') + "\r" + QString(16, 'b') + "\r\n" + QString(17, 'c') + "\n",
         {QString(15, 'a'), QString(16, 'b'), QString(17, 'c')}},
        {QString(15, 'a') + QChar(0x010D) + QString(40, QChar(0x0A0D)) + "\r" +
             QString(33, QChar(0x0100)),
         {QString(15, 'a') + QChar(0x010D) + QString(40, QChar(0x0A0D)),
          QString(33, QChar(0x0100))}},
        {QString(31, 'a') + QChar(0) + "\rb", {QString(31, 'a')}},
    };
    for (const auto& [text, items] : cases)
        EXPECT_EQ(TPar::SplitParams(text), items) << text.toStdString();
}

// Breaks, pairs of breaks and NULs at every place of the blocks the split reads, a pair cut
// by a block's end, and characters whose low byte is a break or a NUL.
TEST(ParserModule, SplitParamsReadsBreaksAnywhereInItsBlocks)
{
    const QString nul(1, QChar(0));
    const QString pieces[] = {"\r",     "\n",         "\r\n",       "\n\r",
                              "\r\r",   nul,          "\r" + nul,   "\r\n\n",
                              "\t\x0b", u"\u010D"_qs, u"\u0A0A"_qs, u"\u0100\r"_qs};
    for (const QString& piece : pieces) {
        for (int before = 0; before < 70; ++before) {
            for (const int after : {0, 1, 14, 15, 16, 17, 31, 32, 33}) {
                const QString text = QString(before, u'a') + piece + QString(after, u'b') + "\r" +
                                     QString(after % 5, u'c');
                const QStringList items = TPar::SplitParams(text);
                ASSERT_EQ(items, PlainSplit(text)) << text.toStdString();
                for (const QString& item : items)
                    ASSERT_EQ(item.utf16()[item.size()], u'\0') << text.toStdString();
            }
        }
    }
}

// The items of one split share their storage: each must still behave as a string of its own,
// changed alone, ended where it ends, and kept alive by itself.
TEST(ParserModule, SplitParamsGivesIndependentStrings)
{
    QString kept;
    {
        QStringList items = TPar::SplitParams(QStringLiteral("first\r\nsecond\rthird"));
        ASSERT_EQ(items, QStringList({"first", "second", "third"}));
        for (const QString& item : items)
            EXPECT_EQ(item.utf16()[item.size()], u'\0') << item.toStdString();
        items[1].append(QStringLiteral(" and more"));
        items[0][0] = u'F';
        EXPECT_EQ(items, QStringList({"First", "second and more", "third"}));
        kept = items[2];
    }
    // The others are gone: the last one left may grow where they were.
    kept.prepend(QStringLiteral("a long text before the "));
    kept.append(QString(200, u'!'));
    EXPECT_EQ(kept, "a long text before the third" + QString(200, u'!'));
}

TEST(ParserModule, EscapesRoundTrip)
{
    const QString text = "a,b\r\nc";
    EXPECT_EQ(TPar::EscapeText(text), "a{c}b{r}{n}c");
    EXPECT_EQ(TPar::UnescapeText(TPar::EscapeText(text)), text);
    // Typed escape marks arrive as the characters; other marks and cases stay as they are.
    EXPECT_EQ(TPar::UnescapeText("x{c}y{r}z{n}"), "x,y\rz\n");
    EXPECT_EQ(TPar::UnescapeText("{C}{R}{p}"), "{C}{R}{p}");
    EXPECT_EQ(TPar::EscapeText("{p}<{pe>"), "{p}<{pe>");
}

struct TypedCase
{
    const char* name;
    QString typed;
    QString wire;     // the text parameter as it goes out
    QString received; // as the partner's window reads it
};

// Typed text never forms a mark of the frames or the listings: a word joiner follows the "{"
// of each one, so the parameters read back whole and the text as typed; a text without marks
// goes out as it did before. The escapes keep their own rule: a typed "{c}" is a comma.
TEST(ParserModule, TypedMarksGoOutJoinedAndComeBackAsTyped)
{
    const QString j = QString(QChar(TPar::MarkJoiner));
    const TypedCase cases[] = {
        {"EndMark", "a {pe> b", "a {" + j + "pe> b", "a {pe> b"},
        {"ParamMark", "x{p}y", "x{" + j + "p}y", "x{p}y"},
        {"Both", "{p}{pe>", "{" + j + "p}{" + j + "pe>", "{p}{pe>"},
        {"BraceBeforeMark", "{{p}}", "{{" + j + "p}}", "{{p}}"},
        {"ListingMarks", "{rm}{re}{pr}{u}{ue}{cl}",
         "{" + j + "rm}{" + j + "re}{" + j + "pr}{" + j + "u}{" + j + "ue}{" + j + "cl}",
         "{rm}{re}{pr}{u}{ue}{cl}"},
        {"TypedJoiner", "{" + j + "p}", "{" + j + j + "p}", "{" + j + "p}"},
        {"JoinerNoMark", "{" + j + "x}", "{" + j + "x}", "{" + j + "x}"},
        {"NoMarks", "{P} {f} {pe {", "{P} {f} {pe {", "{P} {f} {pe {"},
        {"Escapes", "a,b\r\nc", "a{c}b{r}{n}c", "a,b\r\nc"},
        {"TypedEscape", "a{c}b", "a{c}b", "a,b"},
        {"Unicode", u"\u263A{p}\u00E9"_qs, u"\u263A{"_qs + j + u"p}\u00E9"_qs,
         u"\u263A{p}\u00E9"_qs},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString wire = TPar::EscapeFreeText(c.typed);
        EXPECT_EQ(wire, c.wire);
        EXPECT_EQ(TPar::UnescapeFreeText(wire), c.received);
        EXPECT_EQ(FrameFit::EscapedBytes(c.typed, 3), wire.toUtf8().size());
        // Through a whole frame as the partner's side reads it.
        const QString params =
            TextMessageParams("bob", "ann", c.typed, "Verdana{f}clBlack{f}10{f}0");
        const TPar::Line line = TPar::ParseLine(TPar::BuildFrame(3003, params));
        const std::optional<TextMessage> read = ReadTextMessage(line.params);
        ASSERT_TRUE(read);
        EXPECT_EQ(TPar::SplitParams(line.params).size(), 4);
        EXPECT_EQ(read->sender, "ann");
        EXPECT_EQ(read->text, c.received);
        EXPECT_EQ(read->fontSpec, "Verdana{f}clBlack{f}10{f}0");
    }
}

TEST(ParserModule, DecodeWireFallsBackToLatin1)
{
    EXPECT_EQ(TPar::DecodeWire("Zo\xC3\xAB"), u"Zo\u00EB"_qs);
    EXPECT_EQ(TPar::DecodeWire("Zo\xEB"), u"Zo\u00EB"_qs);
    EXPECT_EQ(TPar::DecodeWire("\xC3"), u"\u00C3"_qs); // cut multi-byte sequence
    EXPECT_EQ(TPar::DecodeWire("\xEF\xBB\xBFx"), u"\uFEFFx"_qs);
}

TEST(ParserModule, BuildFrameWritesUtf8AndReadsBack)
{
    EXPECT_EQ(TPar::BuildFrame(1011, "0{p}1{p}"), "  1011<0{p}1{p}{pe>\r\n");
    EXPECT_EQ(TPar::BuildFrame(3000, ""), "  3000<{pe>\r\n");
    EXPECT_EQ(TPar::BuildFrame(CMD_INVALID, ""), "  9999<{pe>\r\n");
    EXPECT_EQ(TPar::BuildFrame(1051, u"Zo\u00EB{p}"_qs), "  1051<Zo\xC3\xAB{p}{pe>\r\n");

    const QString text = u"caf\u00E9, \u263A\r\nsecond"_qs;
    const TPar::Line line =
        TPar::ParseLine(TPar::BuildFrame(1050, "bob{p}" + TPar::EscapeText(text) + "{p}"));
    EXPECT_EQ(line.command, 1050);
    const TPar::ParamList params = TPar::SplitParams(line.params);
    ASSERT_EQ(params.size(), 2);
    EXPECT_EQ(params[0], "bob");
    EXPECT_EQ(TPar::UnescapeText(params[1]), text);
}

} // namespace
