/*
 * Tests, with GoogleTest, the name rules of the transfer code: how a sender becomes a folder name,
 * how a file name is taken from an offered picture path, how entry names from a received package
 * are checked, which files open as pictures, and how new package files are created. The
 * parameterized suites pair each input with its exact expected result or fault. The fixed tests
 * check the byte limits MaxNameBytes, PartialSuffix and MaxEntryDepth, and what
 * CreateUniquePackage does to files in a temporary folder.
 */
#include "TransferSupport.h"

#include "conversation/TransferNames.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Transfer;

namespace {

// One sender as UTF-8 bytes and the exact folder name expected for it.
struct FolderCase
{
    const char* sender;
    const char* folder;
};

class SenderFolder : public ::testing::TestWithParam<FolderCase>
{
};

// Besides the exact value, checks that the name has no separator or drive colon and is not a dot
// folder.
TEST_P(SenderFolder, NeverLeavesTheFilesFolder)
{
    const QString name = SafeFolderName(QString::fromUtf8(GetParam().sender));
    EXPECT_EQ(name, QString::fromUtf8(GetParam().folder));
    EXPECT_FALSE(name.contains(u'/') || name.contains(u'\\') || name.contains(u':'));
    EXPECT_NE(name, QStringLiteral("."));
    EXPECT_NE(name, QStringLiteral(".."));
    QTemporaryDir files;
    // Joined under a temporary folder, the name's containing folder must be that folder itself, so
    // the name cannot climb out of it or reach deeper.
    EXPECT_EQ(QFileInfo(QDir(files.path()).filePath(name)).absolutePath(), files.path());
}

// All-dot and empty names become underscores, but dots followed by other text stay (".." then "\x"
// gives ".._x"). Slashes, backslashes, colons, newline and 0x7f each become one underscore, and an
// accented letter is kept.
INSTANTIATE_TEST_SUITE_P(Names, SenderFolder,
                         ::testing::Values(FolderCase{"bob", "bob"}, FolderCase{"..", "__"},
                                           FolderCase{".", "_"}, FolderCase{"...", "___"},
                                           FolderCase{"", "_"}, FolderCase{"a/b", "a_b"},
                                           FolderCase{"..\\x", ".._x"}, FolderCase{"C:", "C_"},
                                           FolderCase{"x\ny\x7f", "x_y_"},
                                           FolderCase{"Ren\xc3\xa9", "Ren\xc3\xa9"}));

TEST(SenderFolder, LongNameIsCutWithoutSplittingACharacter)
{
    // U+00E9 takes two UTF-8 bytes, so a cut at the byte limit keeps MaxNameBytes / 2 whole
    // characters and never half of one.
    const QString name = SafeFolderName(QString(300, QChar(0xe9)));
    EXPECT_LE(name.toUtf8().size(), MaxNameBytes);
    EXPECT_EQ(name, QString(MaxNameBytes / 2, QChar(0xe9)));
    // Dots and then something else: cut to dots only, which must not stay dots.
    EXPECT_EQ(SafeFolderName(QString(300, u'.') + u'x'), QString(MaxNameBytes, u'_'));
}

struct PictureCase
{
    // Offered path as sent, in UTF-8.
    const char* offered;
    const char* name; // nullptr: refused
};

class PictureName : public ::testing::TestWithParam<PictureCase>
{
};

// PictureFileName gives an empty optional for a refused path and otherwise the last part of the
// path.
TEST_P(PictureName, IsTheLastPartOfEitherKindOfPath)
{
    const std::optional<QString> name = PictureFileName(QString::fromUtf8(GetParam().offered));
    if (!GetParam().name) {
        // The streamed text is evaluated only when the check fails, which is when the optional
        // holds a value, so the dereference is not reached on an empty one.
        EXPECT_FALSE(name) << name->toStdString();
        return;
    }
    // ASSERT ends the test here so an empty optional is never read below.
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, QString::fromUtf8(GetParam().name));
}

// Slash and backslash both count as separators. An empty path, a trailing separator, a last part
// of "." or "..", and a tab are refused.
INSTANTIATE_TEST_SUITE_P(
    Paths, PictureName,
    ::testing::Values(PictureCase{"C:\\Pics\\cat.jpg", "cat.jpg"},
                      PictureCase{"/home/bob/Files/cat.jpg", "cat.jpg"},
                      PictureCase{"..\\..\\x.txt", "x.txt"}, PictureCase{"a/b\\c.png", "c.png"},
                      PictureCase{"cat.jpg", "cat.jpg"}, PictureCase{"", nullptr},
                      PictureCase{"C:\\Pics\\", nullptr}, PictureCase{"x\\..", nullptr},
                      PictureCase{"x/.", nullptr}, PictureCase{"..", nullptr},
                      PictureCase{"a\\b\tc.jpg", nullptr}));

TEST(PictureNameLength, LeavesRoomForTheIncompleteName)
{
    // sizeof of a character array counts its closing NUL, hence the minus one. The room left is
    // the byte limit minus the incomplete-file suffix.
    const int room = MaxNameBytes - int(sizeof PartialSuffix - 1);
    // room - 4 letters plus the four bytes of ".jpg" fill exactly room bytes.
    const QString fits = QString(room - 4, u'a') + QStringLiteral(".jpg");
    EXPECT_EQ(PictureFileName(QStringLiteral("C:\\") + fits), fits);
    // One byte more than room is refused, so a name is accepted only if adding the suffix keeps it
    // within MaxNameBytes.
    EXPECT_FALSE(PictureFileName(u'b' + fits));
    // The incomplete name of a name that just fits reaches the limit exactly.
    EXPECT_EQ(PartialName(fits).toUtf8().size(), MaxNameBytes);
}

// Raw entry name with its expected check. The defaults (no parts, not a folder) are what a refused
// name must leave in the result.
struct EntryCase
{
    QByteArray name;
    EntryNameFault fault;
    QStringList parts = {};
    bool folder = false;
};

class EntryName : public ::testing::TestWithParam<EntryCase>
{
};

TEST_P(EntryName, StaysInsideTheReceiveFolder)
{
    // The path is compared even on a fault, so a refused name must come back with empty parts. The
    // fault text is printed to make failures readable.
    const EntryNameCheck check = CheckEntryName(GetParam().name);
    EXPECT_EQ(check.fault, GetParam().fault) << EntryNameFaultText(check.fault).toStdString();
    EXPECT_EQ(check.path.parts, GetParam().parts);
    EXPECT_EQ(check.path.isFolder, GetParam().folder);
}

// Both separators split parts, and a trailing one marks a folder without adding a part. ".."
// faults only as a whole part. A lone UTF-8 byte-order mark counts as empty. Depth trace:
// MaxEntryDepth parts pass, whether as MaxEntryDepth - 1 folders plus a file or as MaxEntryDepth
// folders ending in a separator. One more part gives TooDeep.
INSTANTIATE_TEST_SUITE_P(
    Names, EntryName,
    ::testing::Values(
        EntryCase{"a.txt", EntryNameFault::None, {"a.txt"}, false},
        EntryCase{"dir/sub/a.txt", EntryNameFault::None, {"dir", "sub", "a.txt"}, false},
        EntryCase{"dir\\a.txt", EntryNameFault::None, {"dir", "a.txt"}, false},
        EntryCase{"dir/", EntryNameFault::None, {"dir"}, true},
        EntryCase{"..x/a..b", EntryNameFault::None, {"..x", "a..b"}, false},
        EntryCase{"../x", EntryNameFault::ParentFolder, {}, false},
        EntryCase{"a/../../x", EntryNameFault::ParentFolder, {}, false},
        EntryCase{"..\\..\\x.txt", EntryNameFault::ParentFolder, {}, false},
        EntryCase{"a/..", EntryNameFault::ParentFolder, {}, false},
        EntryCase{"/etc/x", EntryNameFault::Absolute, {}, false},
        EntryCase{"\\x", EntryNameFault::Absolute, {}, false},
        EntryCase{"C:\\x", EntryNameFault::Drive, {}, false},
        EntryCase{"C:x", EntryNameFault::Drive, {}, false},
        EntryCase{"a//b", EntryNameFault::OddPart, {}, false},
        EntryCase{"./a", EntryNameFault::OddPart, {}, false},
        EntryCase{"a\nb", EntryNameFault::ControlCharacter, {}, false},
        EntryCase{QByteArray("a\0b", 3), EntryNameFault::NotText, {}, false},
        EntryCase{"\xff\xfe", EntryNameFault::NotText, {}, false},
        EntryCase{"", EntryNameFault::Empty, {}, false},
        EntryCase{"\xef\xbb\xbf", EntryNameFault::Empty, {}, false},
        EntryCase{QByteArray(300, 'a'), EntryNameFault::TooLong, {}, false},
        EntryCase{QByteArray(5000, 'a'), EntryNameFault::TooLong, {}, false},
        EntryCase{QByteArray("a/").repeated(MaxEntryDepth - 1) + "x", EntryNameFault::None,
                  QStringList(MaxEntryDepth - 1, "a") << "x", false},
        EntryCase{QByteArray("a/").repeated(MaxEntryDepth), EntryNameFault::None,
                  QStringList(MaxEntryDepth, "a"), true},
        EntryCase{
            QByteArray("a/").repeated(MaxEntryDepth) + "x", EntryNameFault::TooDeep, {}, false}));

// Decided by the last extension of the last path part, ignoring case, so a picture extension
// earlier in the name or on a folder does not count.
TEST(ViewImage, OpensOnlyPictureTypes)
{
    EXPECT_TRUE(IsViewablePicture(QStringLiteral("/x/cat.JPG")));
    EXPECT_TRUE(IsViewablePicture(QStringLiteral("C:\\a\\b.jpeg")));
    EXPECT_TRUE(IsViewablePicture(QStringLiteral("logo.wmf")));
    EXPECT_FALSE(IsViewablePicture(QStringLiteral("evil.exe")));
    EXPECT_FALSE(IsViewablePicture(QStringLiteral("cat.jpg.exe")));
    EXPECT_FALSE(IsViewablePicture(QStringLiteral("jpg")));
    EXPECT_FALSE(IsViewablePicture(QStringLiteral("pics.jpg/evil")));
}

// Names are kiv, four uppercase hex digits and .zip. Taken names are skipped, and existing files
// are never written.
TEST(PackageName, IsNewEveryTimeAndNeverAnOldFile)
{
    QTemporaryDir dir;
    const QString stale = dir.filePath(QStringLiteral("kiv0007.zip"));
    ASSERT_TRUE(WriteFile(stale, "stale package"));
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    ASSERT_TRUE(WriteFile(outside, "keep"));
    // A link under a candidate name must be treated as taken, not followed, so outside.txt keeps
    // its content.
    ASSERT_TRUE(QFile::link(outside, dir.filePath(QStringLiteral("kiv0008.zip"))));

    // From 7, kiv0007 exists and kiv0008 is a link, so kiv0009 is the first free name, created
    // empty.
    std::unique_ptr<QFile> first = CreateUniquePackage(dir.path(), 7);
    ASSERT_TRUE(first);
    EXPECT_EQ(QFileInfo(first->fileName()).fileName(), QStringLiteral("kiv0009.zip"));
    EXPECT_EQ(first->size(), 0);
    first->write("new");
    first->close();
    EXPECT_EQ(ReadFile(stale), QByteArray("stale package"));
    EXPECT_EQ(ReadFile(outside), QByteArray("keep"));

    std::unique_ptr<QFile> wrapped = CreateUniquePackage(dir.path(), 0xffff);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(QFileInfo(wrapped->fileName()).fileName(), QStringLiteral("kivFFFF.zip"));
    // kivFFFF is now taken, so the count wraps to 0000 instead of growing a fifth digit.
    std::unique_ptr<QFile> next = CreateUniquePackage(dir.path(), 0xffff);
    ASSERT_TRUE(next);
    EXPECT_EQ(QFileInfo(next->fileName()).fileName(), QStringLiteral("kiv0000.zip"));

    const QRegularExpression pattern(QStringLiteral("^kiv[0-9A-F]{4}\\.zip$"));
    std::unique_ptr<QFile> any = CreateUniquePackage(dir.path());
    ASSERT_TRUE(any);
    EXPECT_TRUE(pattern.match(QFileInfo(any->fileName()).fileName()).hasMatch());

    // A folder that does not exist gives null.
    EXPECT_FALSE(CreateUniquePackage(dir.filePath(QStringLiteral("missing"))));

    // A package received: its name must be free both as it is and as incomplete.
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("kiv0031.zip.part")), "a cut package"));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("kiv0032.zip")), "a whole package"));
    // With a suffix, 0x31 is skipped because its .part name exists, 0x32 because its plain name
    // exists, leaving kiv0033.zip.part.
    std::unique_ptr<QFile> partial = CreateUniquePackage(dir.path(), 0x31, ".part");
    ASSERT_TRUE(partial);
    EXPECT_EQ(QFileInfo(partial->fileName()).fileName(), QStringLiteral("kiv0033.zip.part"));
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("kiv0031.zip.part"))), "a cut package");
}

} // namespace
