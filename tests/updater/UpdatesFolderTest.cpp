/*
 * Checks the updater's folder helpers against real folders under a fresh temporary directory:
 * choosing where updates are stored, taking access away from others, emptying a folder, and making
 * temporary executable names. Each test builds its own tree under root. The othersAccess mask is
 * what every "private" check tests against.
 */
#include "UpdaterTestUtil.h"

#include "updater/UpdatesFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every group and other permission bit; a permissions value masked with this must be 0 for a
// folder or file to count as private.
constexpr auto othersAccess = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::WriteOther | QFileDevice::ExeOther;

class UpdatesFolderTest : public ::testing::Test
{
protected:
    // Without the temporary directory every path below would point nowhere, so the test stops here
    // instead.
    void SetUp() override { ASSERT_TRUE(root.isValid()); }
    QString path(const QString& name) const { return root.filePath(name); }
    QTemporaryDir root;
};

struct PlaceCase
{
    const char* name;
    // Each prepare leaves the program folder in the state its case needs; beside says whether
    // choose should answer programDir/Updates or the fallback.
    void (*prepare)(const QString& programDir); // makes the program folder as the case needs
    bool beside;                                // "Updates" beside the program, else fallback
};

const PlaceCase placeCases[] = {
    {"private program folder", [](const QString& d) { QDir().mkpath(d); }, true},
    {"program folder that others may write",
     [](const QString& d) {
         QDir().mkpath(d);
         // Qt's 0x7777 sets read, write and execute in all four permission groups, so group and
         // other may write the folder.
         QFile::setPermissions(d, QFileDevice::Permissions(0x7777));
     },
     false},
    {"program folder that cannot hold a folder",
     [](const QString& d) {
         // Only the parent is made, and a regular file then takes the program folder's name, so
         // nothing can be created inside it.
         QDir().mkpath(QFileInfo(d).path());
         writeFile(d, "a file, not a folder");
     },
     false},
};

TEST_F(UpdatesFolderTest, UsesTheProgramFolderOnlyWhenItIsSafe)
{
    int n = 0;
    for (const PlaceCase& c : placeCases) {
        SCOPED_TRACE(c.name);
        // The counter gives case1, case2, case3, so each case works in its own subtree and nothing
        // one case leaves can sway the next.
        const QString program = path(QStringLiteral("case%1/program").arg(++n));
        const QString fallback = path(QStringLiteral("case%1/user/Updates").arg(n));
        c.prepare(program);
        const QString chosen = UpdatesFolder::choose(program, fallback);
        EXPECT_EQ(chosen, c.beside ? QDir::cleanPath(program + "/Updates") : fallback);
        // Whichever folder is chosen, the fallback included, must exist as a folder with no group
        // or other access.
        EXPECT_TRUE(QFileInfo(chosen).isDir());
        EXPECT_EQ(QFileInfo(chosen).permissions() & othersAccess, 0);
    }
}

TEST_F(UpdatesFolderTest, MakesAFolderPrivateAgain)
{
    const QString dir = path("a/b/Updates");
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(QFile::setPermissions(dir, QFileDevice::Permissions(0x7777)));
    EXPECT_TRUE(UpdatesFolder::makePrivate(dir));
    EXPECT_EQ(QFileInfo(dir).permissions() & othersAccess, 0);
    // A link put in the folder's place is not followed.
    ASSERT_TRUE(QFile::link(dir, path("a/b/Linked")));
    // makePrivate is expected to refuse a symbolic link, even one pointing at a real folder.
    EXPECT_FALSE(UpdatesFolder::makePrivate(path("a/b/Linked")));
}

TEST_F(UpdatesFolderTest, ClearRemovesFilesAndLinksButKeepsFolders)
{
    const QString dir = path("Updates");
    ASSERT_TRUE(QDir().mkpath(dir + "/sub"));
    ASSERT_TRUE(writeFile(dir + "/upd1A.exe", "old"));
    ASSERT_TRUE(writeFile(dir + "/.hidden", "old"));
    ASSERT_TRUE(writeFile(dir + "/sub/keep.txt", "kept"));
    ASSERT_TRUE(writeFile(path("outside.txt"), "kept"));
    ASSERT_TRUE(QFile::link(path("outside.txt"), dir + "/link"));
    ASSERT_TRUE(QFile::link(dir + "/sub", dir + "/sublink"));

    // The four removed entries are upd1A.exe, .hidden, link and sublink. The folder sub stays, and
    // so do its file and the file outside that a link pointed to.
    EXPECT_EQ(UpdatesFolder::clear(dir), 4);
    // Hidden and System are listed so that dot files and links would show up if any were left.
    EXPECT_EQ(
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList{"sub"});
    EXPECT_EQ(readFile(dir + "/sub/keep.txt"), "kept");
    EXPECT_EQ(readFile(path("outside.txt")), "kept");
}

TEST_F(UpdatesFolderTest, TempNamesAreFreshPrivateAndOpen)
{
    QString error;
    // The result is tested for null and used through ->. On failure the error text is filled.
    auto first = UpdatesFolder::MakeTempExeName(root.path(), &error);
    auto second = UpdatesFolder::MakeTempExeName(root.path(), &error);
    ASSERT_TRUE(first && second) << error.toStdString();
    EXPECT_NE(first->fileName(), second->fileName());
    // "upd", then six characters other than a slash, then ".exe".
    static const QRegularExpression pattern(QStringLiteral("^upd[^/]{6}\\.exe$"));
    EXPECT_TRUE(pattern.match(QFileInfo(first->fileName()).fileName()).hasMatch())
        << first->fileName().toStdString();
    EXPECT_TRUE(first->isWritable());
    // The owner's execute bit must be off as well.
    EXPECT_EQ(first->permissions() & (othersAccess | QFileDevice::ExeOwner), 0);
    first->close();
    // Unlike an auto-removing temporary file, the file is still there after it is closed.
    EXPECT_TRUE(QFileInfo::exists(first->fileName())); // kept after closing

    // A folder that does not exist gives a null result and a non-empty message.
    EXPECT_FALSE(UpdatesFolder::MakeTempExeName(path("missing"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
