#include "core/ParserModule.h"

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
        LineCase{"piece_of_long_line", "  1000<xxxxxxxxxxx", 1000, ""},
        LineCase{"later_piece", "xxxxx{p}{pe>\r\n", CMD_INVALID, "xxxxx" + CR}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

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
    };
    for (const auto& [text, items] : cases)
        EXPECT_EQ(TPar::SplitParams(text), items) << text.toStdString();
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
