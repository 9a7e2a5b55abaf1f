// The chat link without a window: error texts, the frame limit, the reading of what the
// partner sends.

#include "core/FrameFit.h"
#include "core/MessageParams.h"
#include "core/ParserModule.h"
#include "core/PeerChatLink.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// One row of the error table: a socket error code and the exact text the window is expected to
// give for it.
struct ErrorCase
{
    int code;
    const char* text;
};

// Codes 0, 10053, 10060 and 10061 have fixed wordings, while 10065 and 10054 are expected in the
// form "Winsock Error <code> : <description>". The log line puts "Private Chat Error <code> : " in
// front of that same text, so 10060 logs "Private Chat Error 10060 : User is not online...".
TEST(PChatLink, ErrorTextByWinsockCode)
{
    const ErrorCase cases[] = {
        {0, "Undetermined Winsock Error"},
        {10053, "User is behind a firewall...connection aborted"},
        {10060, "User is not online..."},
        {10061, "User is behind a firewall...connection refused"},
        {10065, "Winsock Error 10065 : No route to host"},
        {10054, "Winsock Error 10054 : Connection reset by peer"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(PChat::ErrorText(c.code), QString::fromUtf8(c.text));
        EXPECT_EQ(PChat::ErrorLogLine(c.code), QStringLiteral("Private Chat Error ") +
                                                   QString::number(c.code) +
                                                   QStringLiteral(" : ") + c.text);
    }
}

// TextFrameBytes must give the size of the 3003 frame that BuildFrame produces, without building
// it. The texts are chosen so that the encoded size differs from the count of UTF-16 units:
// commas, each kind of line break, two- and three-byte characters, a surrogate pair and lone
// surrogates.
TEST(PChatLink, TextFrameBytesAreTheBytesOfTheFrameSent)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("a,b,,c"),
        QStringLiteral("two\r\nlines\nand\rmore"),
        QStringLiteral("caf\u00e9 \u20ac 100"),
        QString::fromUtf8("smile \xF0\x9F\x98\x80!"),
        QString(QChar(0xD83D)) + QStringLiteral("x"), // a lone high surrogate
        QStringLiteral("x") + QString(QChar(0xDE00)), // a lone low surrogate
    };
    // A font spec with its "{f}" separators, exactly as it travels inside the frame.
    const QString fontSpec = QStringLiteral("Comic Sans MS{f}$00FF8000{f}12{f}3");
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QByteArray frame = TPar::BuildFrame(
            3003, TextMessageParams(QStringLiteral("Ann"), QStringLiteral("Bob"), text, fontSpec));
        EXPECT_EQ(PChat::TextFrameBytes(QStringLiteral("Ann"), QStringLiteral("Bob"), text,
                                        fontSpec),
                  frame.size());
    }
}

// FittingChars counts how many UTF-16 units of the text fit the byte budget without cutting a
// character. "a,b" in 3 bytes keeps 1, because the comma alone needs three. After "a", a smile
// needs four more bytes, so 4 bytes keep only "a" and 5 keep all 3 units. A budget of 0 keeps
// nothing, and a budget larger than the text keeps all of it.
TEST(PChatLink, FittingCharsKeepsWholeCharactersWithinTheBytes)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case
    {
        QString text;
        qsizetype bytes;
        qsizetype chars;
    };
    const Case cases[] = {
        {QStringLiteral("abc"), 2, 2},
        {QStringLiteral("a,b"), 3, 1},         // the comma takes three bytes
        {QStringLiteral("a,b"), 4, 2},
        {QStringLiteral("\u00e9\u00e9"), 3, 1}, // two bytes each
        {QStringLiteral("a") + smile, 4, 1},    // the pair is not split
        {QStringLiteral("a") + smile, 5, 3},
        {QStringLiteral("abc"), 99, 3},
        {QStringLiteral("abc"), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in " + std::to_string(c.bytes));
        EXPECT_EQ(FrameFit::FittingChars(c.text, c.bytes), c.chars);
    }
}

// Parameters end at "\r". The first one is not kept and the second becomes the sender. "{c}" reads
// back as a comma and "{r}{n}" as CR LF. A text without a fourth parameter gives no message.
TEST(PChatLink, ReadingTextAndSound)
{
    const std::optional<TextMessage> text =
        ReadTextMessage(QStringLiteral("Ann\rEve\rHi{c} there{r}{n}x\rArial{f}clRed{f}12{f}1\r"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->sender, QStringLiteral("Eve"));
    EXPECT_EQ(text->text, QStringLiteral("Hi, there\r\nx"));
    EXPECT_EQ(text->fontSpec, QStringLiteral("Arial{f}clRed{f}12{f}1"));
    // A "{p}" left in the text is a parameter break too.
    EXPECT_EQ(ReadTextMessage(QStringLiteral("Ann\rBob\rhi{p}Arial\r"))->fontSpec,
              QStringLiteral("Arial"));
    EXPECT_FALSE(ReadTextMessage(QStringLiteral("Ann\rBob\rhi\r")));

    // The sound index must be an integer, and a negative one is accepted; a word or a missing
    // index gives no message.
    EXPECT_EQ(ReadSoundMessage(QStringLiteral("Ann\rBob\r50\r"))->index, 50);
    EXPECT_EQ(ReadSoundMessage(QStringLiteral("Ann\rBob\r-7\r"))->index, -7);
    EXPECT_FALSE(ReadSoundMessage(QStringLiteral("Ann\rBob\rfive\r")));
    EXPECT_FALSE(ReadSoundMessage(QStringLiteral("Ann\rBob\r")));

    // A voice invitation whose third parameter is not a number gives an empty token; a numeric one
    // gives that number.
    EXPECT_FALSE(PChat::ReadVoiceInvitation(QStringLiteral("3960\r0\rabc\r")).token);
    EXPECT_EQ(PChat::ReadVoiceInvitation(QStringLiteral("3960\r0\r77\r")).token, 77);
}

// PreparedLine drops leading blanks and control bytes and one trailing CR LF, so a second CR LF
// stays. Everything from a NUL byte on is dropped; the explicit length 17 makes the QByteArray
// keep the bytes after the NUL so that this can be checked.
TEST(PChatLink, PreparedLine)
{
    EXPECT_EQ(TPar::PreparedLine("  3003<a{p}{pe>\r\n"), QStringLiteral("3003<a{p}{pe>"));
    EXPECT_EQ(TPar::PreparedLine("\t\x01 3005<{pe>\r\n\r\n"), QStringLiteral("3005<{pe>\r\n"));
    EXPECT_EQ(TPar::PreparedLine(QByteArray("3004<x\0tail{pe>\r\n", 17)), QStringLiteral("3004<x"));
}

} // namespace
