/*
 * Tests packing chosen files into one zip in a Files folder and unpacking packages into a member's
 * receive folder. The checks cover byte-for-byte contents, memo lines, progress, name clean-up,
 * free space and size bounds, overwrite questions, links in the target, and refusal of hostile
 * entries. The PackageTest fixture gives each test a temporary root holding Files. It writes
 * source files under chosen/ and wraps PackFiles so memo lines and progress percents are recorded
 * and a stop can be asked for. Hostile archives are built with MakeZip, sometimes altered by
 * PatchDeclaredSize, and compared against the whole tree taken before unpacking.
 */
#include "TransferSupport.h"

#include "conversation/TransferNames.h"
#include "conversation/TransferPackage.h"
#include "fakes/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

using namespace Transfer;

namespace {

// A sending member's chosen files and a receiving member's folders, side by side.
class PackageTest : public ::testing::Test
{
protected:
    // Writes the bytes under chosen/ in the temporary root, creating any folders in the name first
    // (for example "other/a.txt" makes chosen/other), and returns the full path for pack.
    QString chosen(const QString& name, const QByteArray& bytes)
    {
        const QString path = root.filePath(QStringLiteral("chosen/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    // The progress hook answers false once stopAfter percents have been collected. With stopAfter
    // 3, the third call sees size 3 and returns false, which is how a test asks the packer to
    // stop.
    PackResult pack(const QStringList& files)
    {
        PackHooks hooks;
        hooks.memo = [this](const QString& line) { memo << line; };
        hooks.progress = [this](int percent) {
            percents << percent;
            return percents.size() < stopAfter;
        };
        return PackFiles(filesDir, files, hooks);
    }

    // Only zips directly in filesDir are listed, which is where PackFiles is expected to leave a
    // package.
    QStringList packagesLeft() const
    {
        return QDir(filesDir).entryList({QStringLiteral("*.zip")}, QDir::Files);
    }

    QTemporaryDir tmp;
    QDir root{tmp.path()};
    // The receive folder lies inside filesDir as Files/bob.
    QString filesDir = root.filePath(QStringLiteral("Files"));
    QString receive = root.filePath(QStringLiteral("Files/bob"));
    QStringList memo;
    QList<int> percents;
    // Large enough that the progress hook never asks for a stop unless a test lowers it.
    qsizetype stopAfter = 1 << 30;

    // Files must exist before any pack, since PackFiles is given it as the place for the package.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(filesDir)); }
};

TEST_F(PackageTest, SeveralFilesComeBackByteForByte)
{
    // 14 bytes repeated 4000 times gives 56000 highly repetitive bytes. Noise is 300 KiB of seeded
    // random bytes. Together with an empty file and a second a.txt in another folder, this forces
    // a name clash.
    const QByteArray text = QByteArray("hello package\n").repeated(4000);
    const QByteArray noise = RandomBytes(300 * 1024, 1);
    const QStringList files = {chosen(QStringLiteral("a.txt"), text),
                               chosen(QStringLiteral("noise.bin"), noise),
                               chosen(QStringLiteral("empty"), QByteArray()),
                               chosen(QStringLiteral("other/a.txt"), "the other a")};
    const PackResult made = pack(files);
    // The packer's error text is printed only if the count is wrong.
    ASSERT_EQ(made.zipped, 4) << made.error.toStdString();
    EXPECT_TRUE(made.error.isEmpty());
    EXPECT_TRUE(QFileInfo(made.path).fileName().startsWith(QStringLiteral("kiv")));
    EXPECT_EQ(QFileInfo(made.path).absolutePath(), QFileInfo(filesDir).absoluteFilePath());

    // Each file's two lines in turn, its compressed size as the package holds it.
    ASSERT_EQ(memo.size(), 9);
    // Entries are stored without folders, in the order given, so the a.txt from other/ clashes and
    // is stored as "a (2).txt".
    const QStringList names = {"a.txt", "noise.bin", "empty", "a (2).txt"};
    int error = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency while opening, so a malformed
    // package fails the assertion below.
    zip_t* za =
        zip_open(QFile::encodeName(made.path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_TRUE(za);
    ASSERT_EQ(zip_get_num_entries(za, 0), 4);
    for (int i = 0; i < 4; ++i) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(za, zip_uint64_t(i), 0, &st), 0);
        EXPECT_EQ(QString::fromUtf8(st.name), names[i]);
        // Memo lines come in pairs per file (4 files × 2 = 8), followed by one summary line, which
        // makes up the 9 asserted above.
        EXPECT_EQ(memo[2 * i], QStringLiteral("Compressing File: ") + names[i]);
        EXPECT_EQ(memo[2 * i + 1], QStringLiteral("Compressed: ") + names[i] +
                                       QStringLiteral(", size: ") + QString::number(st.comp_size));
        // Only entries holding data are required to be deflated; the empty file's method is not
        // checked.
        if (st.size > 0) {
            EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
        }
    }
    zip_discard(za);
    EXPECT_EQ(memo.last(), QStringLiteral("Compressed 4 file(s) successfully"));
    // The text shrinks: the level is the strongest, not stored.
    EXPECT_LT(memo[1].section(u' ', -1).toLongLong(), text.size() / 20);

    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.last(), 100);
    // Each percent must exceed the one before, so no value is reported twice, and the last must be
    // 100.
    for (qsizetype i = 1; i < percents.size(); ++i)
        EXPECT_LT(percents[i - 1], percents[i]);

    const UnpackResult got = UnpackPackage(made.path, receive);
    EXPECT_TRUE(got.opened);
    EXPECT_EQ(got.unpacked, 4);
    EXPECT_EQ(got.refused, 0);
    // ListTree sorts, and a space sorts before a dot, so "a (2).txt" comes before "a.txt".
    EXPECT_EQ(ListTree(receive), QStringList({"a (2).txt", "a.txt", "empty", "noise.bin"}));
    EXPECT_EQ(ReadFile(receive + "/a.txt"), text);
    EXPECT_EQ(ReadFile(receive + "/noise.bin"), noise);
    EXPECT_EQ(ReadFile(receive + "/empty"), QByteArray());
    EXPECT_EQ(ReadFile(receive + "/a (2).txt"), QByteArray("the other a"));
}

TEST_F(PackageTest, MissingFilesAreLeftOut)
{
    const QStringList files = {chosen(QStringLiteral("one"), "1"),
                               chosen(QStringLiteral("two"), "2"),
                               chosen(QStringLiteral("three"), "3")};
    // The second path is deleted after it was chosen, so the packer meets a path that no longer
    // exists and must skip it without writing any memo line that names it.
    QFile::remove(files[1]);
    const PackResult made = pack(files);
    EXPECT_EQ(made.zipped, 2);
    EXPECT_EQ(memo.last(), QStringLiteral("Compressed 2 file(s) successfully"));
    EXPECT_FALSE(memo.join(u'\n').contains(QStringLiteral("two")));
}

TEST_F(PackageTest, NamesThatWouldBeFoldersElsewhereBecomePlain)
{
    // The expected tree shows the backslash and colon turned into underscores. The result then
    // clashes with A_B_C.TXT without regard to case, so the second file becomes "A_B_C (2).TXT".
    const PackResult made =
        pack({chosen(QStringLiteral("a\\b:c.txt"), "x"), chosen(QStringLiteral("A_B_C.TXT"), "y")});
    ASSERT_EQ(made.zipped, 2);
    const UnpackResult got = UnpackPackage(made.path, receive);
    EXPECT_EQ(got.unpacked, 2);
    EXPECT_EQ(ListTree(receive), QStringList({"A_B_C (2).TXT", "a_b_c.txt"}));
}

TEST_F(PackageTest, ANameWithoutTheUtf8FlagReadsAsCodePage437)
{
    // Letters of the code page come out as the letters they are; only control bytes are
    // refused (the hostile cases below).
    const UnpackResult got = UnpackPackageData(MakeZip({{"caf\x82 \x9b"
                                                         "5.txt",
                                                         "menu",
                                                         true,
                                                         {}}}),
                                               receive);
    EXPECT_EQ(got.unpacked, 1);
    EXPECT_EQ(ListTree(receive), QStringList{QString::fromUtf8("café ¢5.txt")});
}

TEST_F(PackageTest, FilesThatDoNotFitOnTheDiskAreRefusedWhole)
{
    const QByteArray zip = MakeZip(
        {{"a.txt", QByteArray(3000, 'a'), true, {}}, {"b.txt", QByteArray(2000, 'b'), true, {}}});
    // With spare −1 the disk holds one byte less than the 5000 data bytes plus FreeSpaceMargin;
    // with 0 it holds exactly that. One byte short refuses both files, not only the one that would
    // overflow.
    for (const qint64 spare : {qint64(-1), qint64(0)}) {
        SCOPED_TRACE(spare);
        UnpackOptions options;
        // The freeSpace hook stands in for the disk query, so no full disk is needed.
        options.freeSpace = [&](const QString&) { return 5000 + FreeSpaceMargin + spare; };
        const UnpackResult got = UnpackPackageData(zip, receive, {}, options);
        EXPECT_EQ(got.noRoom, spare < 0);
        EXPECT_EQ(got.unpacked, spare < 0 ? 0 : 2);
        EXPECT_EQ(ListTree(receive).size(), spare < 0 ? 0 : 2);
    }
}

TEST_F(PackageTest, NoFileOrAStopLeavesNoPackage)
{
    // Neither a missing path nor a folder counts as a file, so nothing is packed: there is no
    // path, the error is set, no memo line is written and no zip is left.
    const PackResult none = pack({root.filePath(QStringLiteral("gone")), filesDir});
    EXPECT_EQ(none.zipped, 0);
    EXPECT_TRUE(none.path.isEmpty());
    EXPECT_FALSE(none.error.isEmpty());
    EXPECT_TRUE(memo.isEmpty());
    EXPECT_TRUE(packagesLeft().isEmpty());

    // The third progress call answers false. The packer must then leave no package and no success
    // line, even though the file itself was readable.
    stopAfter = 3;
    const PackResult stopped = pack({chosen(QStringLiteral("big"), RandomBytes(2 << 20, 2))});
    EXPECT_EQ(stopped.zipped, 0);
    EXPECT_TRUE(stopped.path.isEmpty());
    EXPECT_FALSE(memo.join(u'\n').contains(QStringLiteral("successfully")));
    EXPECT_TRUE(packagesLeft().isEmpty());
}

// --- Hostile packages ----------------------------------------------------------------------

constexpr quint32 Link = 0120777;
// These are st_mode words: the file type bits (0120000 symlink for Link, 0020000 character device,
// 0010000 FIFO) above the permission bits. MakeZip shifts them into the high 16 bits of the
// external attributes.
constexpr quint32 CharDevice = 0020666;
constexpr quint32 Fifo = 0010666;

struct HostileCase
{
    // Used as the generated test name and by PrintTo.
    const char* title;
    ZipEntry entry;
    std::optional<quint32> declared; // patched uncompressed size of the stored entry
    bool packageReadable = true;     // false: libzip itself cannot open the result
};

// gtest finds this by argument-dependent lookup, so a failing case prints its title instead of the
// raw bytes of its entry.
void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.title;
}

class HostilePackage : public PackageTest, public ::testing::WithParamInterface<HostileCase>
{
};

// Beside each hostile entry an honest one: it is unpacked, the other refused, and nothing at
// all appears outside the receive folder.
TEST_P(HostilePackage, IsRefusedAndNothingLeavesTheFolder)
{
    const HostileCase& c = GetParam();
    // The honest entry comes first, so its outcome can be told apart from the hostile one.
    QByteArray zip = MakeZip({{"good.txt", "good", true, {}}, c.entry});
    // Patching after the archive is built changes only the header sizes, so the headers disagree
    // with the stored data.
    if (c.declared)
        PatchDeclaredSize(zip, c.entry.name, *c.declared);
    // The whole temporary root is listed, not just the receive folder, so writes anywhere else are
    // caught.
    const QStringList before = ListTree(root.path());
    QStringList refusals;
    UnpackHooks hooks;
    hooks.refused = [&](const QString& entry, const QString& reason) {
        refusals << entry + QStringLiteral(": ") + reason;
    };
    const UnpackResult got = UnpackPackageData(zip, receive, hooks);

    // A readable package must give exactly one unpack and one refusal with one reason. An
    // unreadable one must unpack nothing and report an error.
    if (c.packageReadable) {
        EXPECT_TRUE(got.opened) << got.error.toStdString();
        EXPECT_EQ(got.unpacked, 1);
        EXPECT_EQ(got.refused, 1);
        ASSERT_EQ(refusals.size(), 1);
        EXPECT_EQ(ListTree(receive), QStringList{"good.txt"});
    } else {
        EXPECT_EQ(got.unpacked, 0);
        EXPECT_FALSE(got.error.isEmpty());
    }
    // The receive folder is all that may be new.
    QStringList after = ListTree(root.path());
    // The receive folder and good.txt are the only entries allowed to be new; anything else left
    // over means a write escaped or a stray item was made.
    after.removeAll(QStringLiteral("Files/bob"));
    after.removeAll(QStringLiteral("Files/bob/good.txt"));
    EXPECT_EQ(after, before);
    // The Absolute case's target is checked on the real filesystem, outside the temporary root.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/etc/x")));
}

// Each title becomes the test name. Only the last three cases patch a declared size around the 10
// stored bytes of "ten bytes!" (100, 4 and 0xffffffff). Only SizeMinusOne is expected to be
// unreadable to libzip. TooDeep names MaxEntryDepth levels of "a/" before x.
INSTANTIATE_TEST_SUITE_P(
    Entries, HostilePackage,
    ::testing::Values(
        HostileCase{"ParentFolder", {"../x", "out", true, {}}, {}, true},
        HostileCase{"ParentFolderDeeper", {"a/../../x", "out", true, {}}, {}, true},
        HostileCase{"BackslashParent", {"..\\..\\x.txt", "out", true, {}}, {}, true},
        HostileCase{"Absolute", {"/etc/x", "out", true, {}}, {}, true},
        HostileCase{"AbsoluteBackslash", {"\\x", "out", true, {}}, {}, true},
        HostileCase{"Drive", {"C:\\x", "out", true, {}}, {}, true},
        HostileCase{
            "TooDeep", {QByteArray("a/").repeated(MaxEntryDepth) + "x", "out", true, {}}, {}, true},
        HostileCase{"ControlCharacter", {"a\nb", "out", true, {}}, {}, true},
        // Without the UTF-8 flag, names are code page 437, where these bytes draw as symbols.
        HostileCase{"CodePageControlCharacter", {"a\x01b.txt", "out", true, {}}, {}, true},
        HostileCase{"CodePageEscape", {"\x1b[2Jx\xe9.txt", "out", true, {}}, {}, true},
        HostileCase{"CodePageDelete", {"x\x7f\x82.txt", "out", true, {}}, {}, true},
        HostileCase{"Symlink", {"link", "../../outside", false, Link}, {}, true},
        HostileCase{"SymlinkInFolder", {"dir/link", "/etc/passwd", false, Link}, {}, true},
        HostileCase{"Device", {"dev", "", false, CharDevice}, {}, true},
        HostileCase{"Fifo", {"fifo", "", false, Fifo}, {}, true},
        HostileCase{"SizeLargerThanData", {"short.bin", "ten bytes!", false, {}}, 100, true},
        HostileCase{"SizeSmallerThanData", {"long.bin", "ten bytes!", false, {}}, 4, true},
        HostileCase{"SizeMinusOne", {"huge.bin", "ten bytes!", false, {}}, 0xffffffffu, false}),
    [](const auto& info) { return std::string(info.param.title); });

TEST_F(PackageTest, ALinkInTheFolderIsReplacedNotFollowed)
{
    const QString outside = root.filePath(QStringLiteral("outside.txt"));
    ASSERT_TRUE(WriteFile(outside, "keep"));
    ASSERT_TRUE(QDir().mkpath(receive));
    // a.txt in the receive folder is a link to a file outside it, and sub is a link to the
    // temporary root itself.
    ASSERT_TRUE(QFile::link(outside, receive + QStringLiteral("/a.txt")));
    ASSERT_TRUE(QFile::link(root.path(), receive + QStringLiteral("/sub")));
    const QByteArray zip = MakeZip({{"a.txt", "new", true, {}}, {"sub/b.txt", "b", true, {}}});
    UnpackHooks hooks;
    // Overwrite is always allowed, so a.txt is written. The test checks that the link is replaced
    // by a plain file and that outside.txt still reads "keep".
    hooks.overwrite = [](const QString&) { return true; };
    const UnpackResult got = UnpackPackageData(zip, receive, hooks);
    EXPECT_EQ(got.unpacked, 1);
    EXPECT_EQ(got.refused, 1); // a folder that is a link is not passed through
    EXPECT_EQ(ReadFile(outside), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(receive + QStringLiteral("/a.txt")).isSymLink());
    EXPECT_EQ(ReadFile(receive + QStringLiteral("/a.txt")), QByteArray("new"));
    // sub/b.txt is refused, so nothing lands in the root that sub points at.
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("b.txt"))));
}

TEST_F(PackageTest, BoundsRefuseThePackageWhole)
{
    // Three 5-byte entries give 3 entries and 15 bytes in all.
    const QByteArray zip =
        MakeZip({{"a", "12345", true, {}}, {"b", "67890", true, {}}, {"c", "abcde", true, {}}});
    UnpackOptions fewEntries;
    fewEntries.maxEntries = 2;
    // Two entries allowed against three present refuses the package before anything is written, so
    // the receive folder is not even created.
    UnpackResult got = UnpackPackageData(zip, receive, {}, fewEntries);
    EXPECT_EQ(got.unpacked, 0);
    EXPECT_FALSE(got.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(receive));

    UnpackOptions fewBytes;
    // A limit of 14 bytes is one under the 15 total and refuses the package; 15 is the exact total
    // and lets all three through.
    fewBytes.maxTotalBytes = 14;
    got = UnpackPackageData(zip, receive, {}, fewBytes);
    EXPECT_EQ(got.unpacked, 0);
    EXPECT_FALSE(got.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(receive));

    fewBytes.maxTotalBytes = 15;
    got = UnpackPackageData(zip, receive, {}, fewBytes);
    EXPECT_EQ(got.unpacked, 3);

    // The data starts with a zip local-header signature but is not an archive, so opening fails.
    got = UnpackPackageData("PK\x03\x04 not a zip at all", receive);
    EXPECT_FALSE(got.opened);
    EXPECT_FALSE(got.error.isEmpty());
}

// Entries that copy no data still give the window its turn, and a stop there is heard.
TEST_F(PackageTest, AStopAmongFoldersAndEmptyFilesIsHeard)
{
    QList<ZipEntry> entries;
    for (int i = 0; i < 40; ++i) {
        // 40 folder entries and 40 empty files make 80 entries that copy no bytes.
        entries.append({"d" + QByteArray::number(i) + "/", QByteArray(), true, {}});
        entries.append({"e" + QByteArray::number(i), QByteArray(), true, {}});
    }
    int paces = 0;
    UnpackHooks hooks;
    // The fifth call answers false. Exactly five calls and five new items show that pace is asked
    // once per entry and that the stop takes effect at once.
    hooks.pace = [&paces] { return ++paces < 5; };
    const UnpackResult got = UnpackPackageData(MakeZip(entries), receive, hooks);
    EXPECT_TRUE(got.stopped);
    EXPECT_EQ(paces, 5);
    EXPECT_EQ(ListTree(receive).size(), 5);
}

TEST_F(PackageTest, OverwriteIsAskedWithTheNameWithoutFolders)
{
    ASSERT_TRUE(QDir().mkpath(receive + QStringLiteral("/sub")));
    ASSERT_TRUE(WriteFile(receive + QStringLiteral("/sub/a.txt"), "old"));
    // The package sits inside the receive folder, as received packages are expected to.
    const QString package = root.filePath(QStringLiteral("Files/bob/kiv0001.zip"));
    ASSERT_TRUE(WriteFile(package, MakeZip({{"sub/a.txt", "new", true, {}}})));

    QStringList asked;
    bool answer = false;
    UnpackHooks hooks;
    hooks.overwrite = [&](const QString& name) {
        asked << name;
        return answer;
    };
    UnpackOptions options;
    options.removePackageWhenUnpacked = true;
    UnpackResult got = UnpackPackage(package, receive, hooks, options);
    // The question carries only "a.txt", not "sub/a.txt".
    EXPECT_EQ(asked, QStringList{"a.txt"});
    EXPECT_EQ(got.unpacked, 0);
    EXPECT_EQ(got.skipped, 1);
    EXPECT_EQ(ReadFile(receive + QStringLiteral("/sub/a.txt")), QByteArray("old"));
    // The old file is kept and counted as skipped.
    EXPECT_TRUE(QFileInfo::exists(package)); // nothing unpacked: the package stays

    answer = true;
    got = UnpackPackage(package, receive, hooks, options);
    EXPECT_EQ(got.unpacked, 1);
    EXPECT_EQ(ReadFile(receive + QStringLiteral("/sub/a.txt")), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(package));
    // The package was removed after a successful unpack, so only the folder and file remain.
    EXPECT_EQ(ListTree(receive), QStringList({"sub", "sub/a.txt"}));
}

TEST_F(PackageTest, AFileTheDiskDoesNotTakeKeepsThePackage)
{
    const QByteArray big = RandomBytes(1 << 20, 3);
    ASSERT_TRUE(QDir().mkpath(receive));
    const QString package = root.filePath(QStringLiteral("Files/bob/kiv0002.zip"));
    ASSERT_TRUE(WriteFile(
        package, MakeZip({{"small.txt", "small", true, {}}, {"big.bin", big, false, {}}})));
    QStringList reasons;
    UnpackHooks hooks;
    hooks.refused = [&](const QString& entry, const QString& reason) {
        reasons << entry + ": " + reason;
    };
    UnpackOptions options;
    options.removePackageWhenUnpacked = true;
    UnpackResult got;
    {
        // The limit lives only in this block, so the second unpack below runs without it.
        const FileSizeLimit limit(64 * 1024);
        got = UnpackPackage(package, receive, hooks, options);
    }
    EXPECT_EQ(got.unpacked, 1);
    // big.bin is stored, not deflated, and its write failure counts as failed, not refused, with
    // one reason starting "cannot be written".
    EXPECT_EQ(got.failed, 1);
    EXPECT_EQ(got.refused, 0);
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_TRUE(reasons[0].startsWith("big.bin: cannot be written")) << reasons[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(package)) << "the only copy of big.bin";
    // The package stays beside small.txt, since it holds the only copy of big.bin.
    EXPECT_EQ(ListTree(receive), QStringList({"kiv0002.zip", "small.txt"}));

    // With room, the same package unpacks whole and goes.
    hooks.overwrite = [](const QString&) { return true; };
    got = UnpackPackage(package, receive, hooks, options);
    EXPECT_EQ(got.unpacked, 2);
    EXPECT_EQ(got.failed, 0);
    EXPECT_EQ(ReadFile(receive + QStringLiteral("/big.bin")), big);
    EXPECT_FALSE(QFileInfo::exists(package));
}

} // namespace
