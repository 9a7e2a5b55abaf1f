/*
 * Unit tests for the cam protocol helpers: building outgoing frames, the table of cam codes and
 * their names, and reading a received line as each side reads it. Further cases cover picking the
 * viewer name out of a private-server view request and checking picture byte counts and viewer
 * counts. The last tests create uniquely named picture files and decide which owner names may
 * serve as one folder level. The parameterised suites hold their cases as tables of input and
 * expected result, with a label or the input streamed into each failure message.
 */
#include "media/CamFrame.h"
#include "core/ParserModule.h"
#include "media/CamFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(CamFrame, WritesTwoBlanksCodeMarksAndLineEnd)
{
    // A frame is two blanks, the code, the parameters between "<" and ">", then CR LF. Parameters
    // are written as UTF-8, so ö becomes the two bytes C3 B6.
    EXPECT_EQ(BuildCamFrame(CAM_HELLO), QByteArray("  2000<>\r\n"));
    EXPECT_EQ(BuildCamFrame(CAM_VIEW_IMAGE, QStringLiteral("5120")),
              QByteArray("  2104<5120>\r\n"));
    EXPECT_EQ(BuildCamFrame(CAM_VIEW_REQUEST, QStringLiteral("J\u00F6rg{p}anna{p}")),
              QByteArray("  2100<J\xC3\xB6rg{p}anna{p}>\r\n"));
}

TEST(CamFrame, VocabularyIsBothCodeRanges)
{
    std::set<int> codes;
    std::set<QString> names;
    for (const CamCodeEntry& entry : CamCodes()) {
        codes.insert(entry.code);
        names.insert(QString::fromLatin1(entry.name));
        EXPECT_EQ(CamCodeName(entry.code), QString::fromLatin1(entry.name));
    }
    // Fourteen codes, 2000 to 2006 and 2100 to 2106. A name set of the same size shows that no two
    // codes share a name, and the loop checks that each name round-trips through CamCodeName.
    const std::set<int> expected = {2000, 2001, 2002, 2003, 2004, 2005, 2006,
                                    2100, 2101, 2102, 2103, 2104, 2105, 2106};
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(names.size(), expected.size());
    // A code outside the table has an empty name.
    EXPECT_EQ(CamCodeName(CMD_INVALID), QString());
}

// One row of the read table. When ignored is set, ReadCamLine must return nothing for that side,
// and code and params are not checked.
struct LineCase
{
    const char* what;
    QByteArray piece;
    CamSide side;
    bool ignored;
    int code;
    QString params;
};

class CamLineRead : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(CamLineRead, ReadsAsTheSideDoes)
{
    const LineCase& c = GetParam();
    const auto line = ReadCamLine(c.piece, c.side);
    if (c.ignored) {
        EXPECT_FALSE(line.has_value()) << c.what;
        return;
    }
    ASSERT_TRUE(line.has_value()) << c.what;
    EXPECT_EQ(line->code, c.code) << c.what;
    EXPECT_EQ(line->params, c.params) << c.what;
}

const CamSide Pub = CamSide::Publisher;
const CamSide View = CamSide::Viewer;
const CamSide Priv = CamSide::PrivateServer;

// Each {p} becomes CR at the publisher and at a viewer, but CR LF at the private server. The code
// is read from the first four characters after leading blanks and control characters, so "21060"
// reads as 2106 and "999" is not a code. An empty line is dropped by the publisher and by a
// viewer, while the private server reports it as CMD_INVALID. Nothing after a NUL is read, and
// Latin-1 and UTF-8 names both come out as ö.
INSTANTIATE_TEST_SUITE_P(
    Table, CamLineRead,
    ::testing::Values(
        LineCase{"viewer count", "  2002<3>\r\n", Pub, false, 2002, "3"},
        LineCase{"item at the publisher ends in CR", "  2001<anna{p}>\r\n", Pub, false, 2001,
                 "anna\r"},
        LineCase{"items at a viewer", "  2100<anna{p}bob{p}>\r\n", View, false, 2100,
                 "anna\rbob\r"},
        LineCase{"items at the private server end in CR LF", "  2100<anna{p}bob{p}>\r\n", Priv,
                 false, 2100, "anna\r\nbob\r\n"},
        LineCase{"no closing mark: no parameters", "  2104<512\r\n", View, false, 2104, ""},
        LineCase{"no opening mark: all before the first >", "  2104512>\r\n", View, false, 2104,
                 "2104512"},
        LineCase{"closing mark before the opening one", "  2000>x<y>\r\n", View, false, 2000, ""},
        LineCase{"only the first > counts", "  2002<7>8>\r\n", Pub, false, 2002, "7"},
        LineCase{"empty line ignored by the publisher", "\r\n", Pub, true, 0, ""},
        LineCase{"empty line ignored by a viewer", "  \t\r\n", View, true, 0, ""},
        LineCase{"empty line is an unknown code at the private server", "\r\n", Priv, false,
                 CMD_INVALID, ""},
        LineCase{"bare CR LF of one character is kept and trimmed", "\n", Priv, false, CMD_INVALID,
                 ""},
        LineCase{"not a number", "  abcd<x>\r\n", View, false, CMD_INVALID, "x"},
        LineCase{"three digits are not a code", "  999<x>\r\n", View, false, CMD_INVALID, "x"},
        LineCase{"five digits read by the first four", "  21060<>\r\n", View, false, 2106, ""},
        LineCase{"control characters before the code", "\t\x01 2105<>\r\n", View, false, 2105, ""},
        LineCase{"a piece of a long line has no line end", "  2106<>", View, false, 2106, ""},
        LineCase{"a NUL ends the line", QByteArray("  2101<>\0  2102<>\r\n", 19), View, false, 2101,
                 ""},
        LineCase{"Latin-1 name", "  2100<J\xF6rg{p}x{p}>\r\n", Priv, false, 2100,
                 QStringLiteral("J\u00F6rg\r\nx\r\n")},
        LineCase{"UTF-8 name", "  2100<J\xC3\xB6rg{p}x{p}>\r\n", View, false, 2100,
                 QStringLiteral("J\u00F6rg\rx\r")},
        LineCase{"nothing is unescaped", "  2001<a{c}b{r}{p}>\r\n", Pub, false, 2001,
                 "a{c}b{r}\r"}));

// name is nullopt when the request has no parameters, and an empty string when its first item is
// empty or starts with a comma.
struct NameCase
{
    QByteArray line;
    std::optional<QString> name;
};

class PrivateServerViewRequest : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(PrivateServerViewRequest, NameIsTheFirstLineUpToAComma)
{
    const auto line = ReadCamLine(GetParam().line, CamSide::PrivateServer);
    ASSERT_TRUE(line.has_value());
    ASSERT_EQ(line->code, CAM_VIEW_REQUEST);
    // The name is the first line of the parameters cut at its first comma, so "an,na" gives "an";
    // a lone item without {p} still names the viewer.
    EXPECT_EQ(CamViewerNameOf(line->params), GetParam().name) << GetParam().line.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrivateServerViewRequest,
    ::testing::Values(NameCase{"  2100<anna{p}bob{p}>\r\n", QStringLiteral("anna")},
                      NameCase{"  2100<an,na{p}bob{p}>\r\n", QStringLiteral("an")},
                      NameCase{"  2100<,anna{p}bob{p}>\r\n", QString()},
                      NameCase{"  2100<anna>\r\n", QStringLiteral("anna")},
                      NameCase{"  2100<{p}bob{p}>\r\n", QString()},
                      NameCase{"  2100<>\r\n", std::nullopt},
                      NameCase{"  2100\r\n", std::nullopt}));

struct CountCase
{
    QString text;
    std::optional<qint64> bytes;
};

class PictureByteCount : public ::testing::TestWithParam<CountCase>
{
};

TEST_P(PictureByteCount, OnlyDigitsFromOneToFourMebibytes)
{
    // Only counts from 1 to 4194304 (4 MiB) are accepted. Zero, anything larger, an empty text, a
    // sign, a blank, a CR or any other non-digit are refused, and so is a twenty-digit number,
    // which is not wrapped.
    EXPECT_EQ(ReadCamPictureBytes(GetParam().text), GetParam().bytes)
        << GetParam().text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, PictureByteCount,
    ::testing::Values(CountCase{"1", 1}, CountCase{"5120", 5120}, CountCase{"4194304", 4194304},
                      CountCase{"0", std::nullopt}, CountCase{"4194305", std::nullopt},
                      CountCase{"", std::nullopt}, CountCase{"abc", std::nullopt},
                      CountCase{"-5", std::nullopt}, CountCase{"+5", std::nullopt},
                      CountCase{" 5", std::nullopt}, CountCase{"5\r", std::nullopt},
                      CountCase{"12a", std::nullopt},
                      CountCase{"99999999999999999999", std::nullopt},
                      CountCase{"$10", std::nullopt}));

TEST(CamCount, ViewerCountMayBeZero)
{
    // Unlike a picture byte count, a viewer count of 0 is valid; a trailing CR still makes the
    // count unreadable.
    EXPECT_EQ(ReadCamCount(QStringLiteral("0")), 0);
    EXPECT_EQ(ReadCamCount(QStringLiteral("3")), 3);
    EXPECT_EQ(ReadCamCount(QStringLiteral("3\r")), std::nullopt);
}

TEST(CamFiles, UniqueFilesAreNewAndDistinct)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    // Two calls with the same prefix and suffix must not reuse a name, and each file comes back
    // already open.
    auto first =
        CreateUniqueFile(dir.path(), QStringLiteral("cam"), QStringLiteral(".jpg"), &error);
    auto second =
        CreateUniqueFile(dir.path(), QStringLiteral("cam"), QStringLiteral(".jpg"), &error);
    ASSERT_TRUE(first && second) << error.toStdString();
    EXPECT_NE(first->fileName(), second->fileName());
    for (const auto* file : {first.get(), second.get()}) {
        const QString name = QFileInfo(file->fileName()).fileName();
        EXPECT_TRUE(name.startsWith(QLatin1String("cam")) && name.endsWith(QLatin1String(".jpg")))
            << name.toStdString();
        EXPECT_TRUE(file->isOpen());
    }
}

TEST(CamFiles, MissingFolderGivesTheReason)
{
    QTemporaryDir dir;
    QString error;
    // A folder that does not exist gives nullptr and fills in the error text.
    EXPECT_EQ(CreateUniqueFile(dir.path() + QStringLiteral("/none"), QStringLiteral("cap"),
                               QStringLiteral(".jpg"), &error),
              nullptr);
    EXPECT_FALSE(error.isEmpty());
}

TEST(CamFiles, OwnerNameIsOneFolderLevel)
{
    // Dots, blanks and non-ASCII letters are allowed. Empty names, "." and "..", slashes,
    // backslashes, colons and control characters such as tab or DEL are not.
    for (const char* good : {"anna", "J\xC3\xB6rg", "a.b", "...x", "name with blanks"})
        EXPECT_TRUE(CamOwnerFolderAllowed(QString::fromUtf8(good))) << good;
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:", "x\ty", "\x7f"})
        EXPECT_FALSE(CamOwnerFolderAllowed(QString::fromUtf8(bad))) << bad;
}

} // namespace
