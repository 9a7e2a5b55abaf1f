/*
 * Tests the module that keeps the friends list in "friends.gdb" and the blocked list in
 * "blocked.gdb", and the IniDocument it reads the friends file with. Each fixture test opens a
 * TDataMod on a fresh temporary Data folder, changes the lists, and compares the files' exact
 * bytes afterwards. The module's log lines are collected in the fixture's list. The module's
 * refusals are checked with out-parameters, and FileSizeLimit is used to make writes fail. Several
 * tests build a second module on the same folder to check that changes persist.
 */
#include "core/DataUnit.h"
#include "core/IniDocument.h"
#include "fakes/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class DataModTest : public ::testing::Test
{
protected:
    // The trailing slash matters: TDataMod gets this folder, and BlockedFile() must equal
    // blockedFile() exactly.
    QString dataDir() const { return dir.path() + "/Data/"; }
    QString friendsFile() const { return dataDir() + "friends.gdb"; }
    QString blockedFile() const { return dataDir() + "blocked.gdb"; }

    // The Data folder is made before each test, so a test sees only the files it writes itself.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dataDir()));
    }

    // Files are written before open(), because the module reads them when it is built.
    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A missing file reads as "<missing>", so it never compares equal to expected content, not
    // even to empty bytes.
    QByteArray readFile(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // The logger captures this, so the module must not outlive the fixture.
    std::unique_ptr<TDataMod> open()
    {
        return std::make_unique<TDataMod>(dataDir(), [this](const QString& t) { log << t; });
    }

    QTemporaryDir dir;
    QStringList log;
};

// Removing or unblocking an absent name counts as success, but it creates no file and logs
// nothing.
TEST_F(DataModTest, MissingFilesGiveEmptyListsAndAreNotCreated)
{
    auto data = open();
    EXPECT_TRUE(data->FriendNames().isEmpty());
    EXPECT_TRUE(data->BlockedNames().isEmpty());
    EXPECT_FALSE(data->IsFriend("anna"));
    EXPECT_EQ(data->BlockedFile(), blockedFile());
    EXPECT_TRUE(data->RemoveFriend("anna"));
    EXPECT_TRUE(data->Unblock("anna"));
    EXPECT_FALSE(QFile::exists(friendsFile()));
    EXPECT_FALSE(QFile::exists(blockedFile()));
    EXPECT_TRUE(log.isEmpty());
}

// Names match without case. "ANNA" after "anna" adds no section and keeps the first spelling in
// its place. Each new friend is written with empty Rated and Gender keys and CRLF line ends.
TEST_F(DataModTest, FriendsKeepOrderAndMatchWithoutCase)
{
    {
        auto data = open();
        EXPECT_TRUE(data->AddFriend("carl", "", ""));
        EXPECT_TRUE(data->AddFriend("anna", "", ""));
        EXPECT_TRUE(data->AddFriend("Bob_2", "", ""));
        EXPECT_TRUE(data->AddFriend("ANNA", "", "")); // the same friend again
        EXPECT_EQ(data->FriendNames(), (QStringList{"carl", "anna", "Bob_2"}));
        EXPECT_TRUE(data->IsFriend("ANNA"));
        EXPECT_TRUE(data->IsFriend("bob_2"));
    }
    EXPECT_EQ(readFile(friendsFile()), "[carl]\r\nRated=\r\nGender=\r\n"
                                       "[anna]\r\nRated=\r\nGender=\r\n"
                                       "[Bob_2]\r\nRated=\r\nGender=\r\n");
    // A second module reading the same file checks that the order and spelling persisted.
    auto reread = open();
    EXPECT_EQ(reread->FriendNames(), (QStringList{"carl", "anna", "Bob_2"}));
    EXPECT_TRUE(reread->RemoveFriend("Anna"));
    EXPECT_EQ(reread->FriendNames(), (QStringList{"carl", "Bob_2"}));
    EXPECT_FALSE(reread->IsFriend("anna"));
    EXPECT_EQ(readFile(friendsFile()), "[carl]\r\nRated=\r\nGender=\r\n"
                                       "[Bob_2]\r\nRated=\r\nGender=\r\n");
}

// The hand-written file has a comment, a blank line, a section with no keys, a padded header, a
// line with no '=', and mixed line ends. The padded header "[ anna ]" is read as "anna".
TEST_F(DataModTest, HandWrittenFileKeepsItsOtherLines)
{
    const QByteArray file = "; my friends\n"
                            "[empty]\n"
                            "\n"
                            "[ anna ]\n"
                            "Rated = R\n"
                            "note\n"
                            "[bob]\r\n"
                            "Gender=1\r\n";
    writeFile(friendsFile(), file);
    auto data = open();
    EXPECT_EQ(data->FriendNames(), (QStringList{"empty", "anna", "bob"}));

    // A section without keys is listed, but is no friend and cannot be removed.
    EXPECT_FALSE(data->IsFriend("empty"));
    EXPECT_TRUE(data->RemoveFriend("empty"));
    EXPECT_TRUE(data->RemoveFriend("nobody"));
    EXPECT_EQ(readFile(friendsFile()), file); // untouched
    EXPECT_EQ(data->FriendNames(), (QStringList{"empty", "anna", "bob"}));

    EXPECT_TRUE(data->IsFriend("ANNA"));
    // Adding "bob" again rewrites his Gender as empty and appends a Rated key. Removing anna drops
    // her whole section, including the stray "note" line. The rest is rewritten with CRLF.
    EXPECT_TRUE(data->AddFriend("bob", "", ""));
    EXPECT_TRUE(data->RemoveFriend("anna"));
    EXPECT_EQ(readFile(friendsFile()), "; my friends\r\n"
                                       "[empty]\r\n"
                                       "\r\n"
                                       "[bob]\r\n"
                                       "Gender=\r\n"
                                       "Rated=\r\n");
}

// A lone CR also ends a line. A header missing its ']' still names bob, and text after ']' is
// ignored. On write-back these header lines keep their text; only the line ends become CRLF.
TEST_F(DataModTest, AnyLineEndsAndOddHeadersAreReadAndWrittenBackAsCrLf)
{
    writeFile(friendsFile(), "[anna]\rRated=1\r"
                             "[bob\rGender=0\r\n"
                             "[ carl ] x\nRated=\"R\"\n");
    auto data = open();
    EXPECT_EQ(data->FriendNames(), (QStringList{"anna", "bob", "carl"}));
    EXPECT_TRUE(data->IsFriend("anna"));
    EXPECT_TRUE(data->IsFriend("BOB"));
    EXPECT_TRUE(data->IsFriend("carl"));
    EXPECT_TRUE(data->AddFriend("dave", "", ""));
    EXPECT_EQ(readFile(friendsFile()), "[anna]\r\nRated=1\r\n"
                                       "[bob\r\nGender=0\r\n"
                                       "[ carl ] x\r\nRated=\"R\"\r\n"
                                       "[dave]\r\nRated=\r\nGender=\r\n");
}

// Sections and keys match without case, and the first duplicate wins. sections() lists only "a",
// and reads and writes reach the first section. Its keyCount of 2 counts both "k" and "K".
TEST(IniDocument, DuplicatesReadAndChangeTheFirst)
{
    IniDocument ini = IniDocument::fromText("[a]\nk=1\nK=dup\n[A]\nk=2\nonly=here\n");
    EXPECT_EQ(ini.sections(), QStringList{"a"});
    EXPECT_EQ(ini.keyCount("A"), 2);
    EXPECT_EQ(ini.readString("A", "K"), "1");
    EXPECT_FALSE(ini.valueExists("a", "only"));
    EXPECT_TRUE(ini.writeString("A", "k", "3"));
    EXPECT_TRUE(ini.writeString("a", "new", "v"));
    EXPECT_EQ(ini.toBytes(), "[a]\r\nk=3\r\nK=dup\r\nnew=v\r\n[A]\r\nk=2\r\nonly=here\r\n");
    // Erasing the first "[a]" uncovers the later "[A]", whose values now answer the reads.
    EXPECT_TRUE(ini.eraseSection("a"));
    EXPECT_EQ(ini.readString("a", "k"), "2");
    EXPECT_EQ(ini.readString("a", "only"), "here");
    EXPECT_EQ(ini.readInteger("a", "k", 0), 2);
    // writeString refuses a section name with a leading blank, a key starting with '[' and a value
    // holding a CR, since each would read back differently.
    EXPECT_FALSE(ini.writeString(" a", "k", "x"));
    EXPECT_FALSE(ini.writeString("a", "[k", "x"));
    EXPECT_FALSE(ini.writeString("a", "k", "x\ry"));
}

// ReadTextLines is expected to drop the leading mark, so the second mark stays as the line's first
// character. toBytes must keep that character so that a reread gives the same bytes.
TEST(IniDocument, AFirstLineStartingWithAByteOrderMarkReadsBackAsItWas)
{
    // A mark, then a line that itself starts with the mark's character.
    const QStringList lines = ReadTextLines("\xEF\xBB\xBF\xEF\xBB\xBF [ [");
    IniDocument ini = IniDocument::fromText(lines.join(u'\n'));
    EXPECT_TRUE(ini.sections().isEmpty());
    ASSERT_TRUE(ini.writeString("Fuzz", "Key", "v"));
    const IniDocument again = IniDocument::fromText(ReadTextLines(ini.toBytes()).join(u'\n'));
    EXPECT_EQ(again.sections(), QStringList{"Fuzz"});
    EXPECT_EQ(again.toBytes(), ini.toBytes());
}

// One name tried on both lists. The two flags give each file's expected outcome.
struct NameCase
{
    const char* what;
    QString name;
    bool friendStored;  // "friends.gdb" holds it and gives it back
    bool blockedStored; // "blocked.gdb" holds it and gives it back
};

// Every name a file can hold is stored and read back as it was, by a module that opens the
// files again; one it cannot hold is refused, logged on one line and said in a sentence for
// the member, and the file is left as it was.
TEST_F(DataModTest, EveryNameTheFilesCanHoldIsStoredTheRestRefusedWithAReason)
{
    // The friends file keeps a name as a section header, so ']' and leading or trailing blanks are
    // refused there. The blocked file keeps one name per line and takes those names. Both files
    // refuse an empty name, line breaks, NUL and a lone surrogate.
    const NameCase cases[] = {
        {"Hyphen", "anne-marie", true, true},
        {"Dot", "j.doe", true, true},
        {"Equals", "a=b", true, true},
        {"Semicolon", ";semi", true, true},
        {"InnerBlank", "two words", true, true},
        {"OpeningBracket", "[x", true, true},
        {"FrameMarks", "a{p}b{pe>", true, true},
        {"NotAscii", u"Zo\u00EB \u263A"_qs, true, true},
        {"ByteOrderMarkFirst", u"\uFEFFmark"_qs, true, true},
        {"ClosingBracket", "x]y", false, true},
        {"LeadingBlank", " lead", false, true},
        {"TrailingTab", "trail\t", false, true},
        {"Empty", "", false, false},
        {"LineBreak", "a\r\n[evil]\r\nRated=", false, false},
        {"LineFeed", "line\nfeed", false, false},
        {"Nul", QString::fromLatin1("a\0b", 3), false, false},
        {"LoneSurrogate", QString(QChar(0xD800)) + "x", false, false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, and Data/ inside it is not made beforehand, so a stored
        // name also shows that the module creates the folder.
        QTemporaryDir caseDir;
        const QString data = caseDir.path() + "/Data/";
        QStringList logged;
        {
            TDataMod mod(data, [&](const QString& t) { logged << t; });
            QString problem;
            EXPECT_EQ(mod.AddFriend(c.name, "", "", &problem), c.friendStored);
            // The problem text is empty exactly when the name was stored, and on refusal it names
            // the list concerned.
            EXPECT_EQ(problem.isEmpty(), c.friendStored) << problem.toStdString();
            EXPECT_TRUE(c.friendStored || problem.contains("friends list")) << problem.toStdString();
            problem.clear();
            EXPECT_EQ(mod.Block(c.name, &problem), c.blockedStored);
            EXPECT_EQ(problem.isEmpty(), c.blockedStored) << problem.toStdString();
            EXPECT_TRUE(c.blockedStored || problem.contains("blocked list")) << problem.toStdString();
            // What was refused is not on the list in this run either.
            EXPECT_EQ(mod.IsBlocked(c.name), c.blockedStored && !c.name.isEmpty());
        }
        // One log line for each refusal. "ClosingBracket" logs 1 and "LineBreak" logs 2, and no
        // line may contain a line break.
        EXPECT_EQ(logged.size(), int(!c.friendStored) + int(!c.blockedStored))
            << logged.join('\n').toStdString();
        for (const QString& line : logged)
            EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r'));
        EXPECT_EQ(QFile::exists(data + "friends.gdb"), c.friendStored);
        EXPECT_EQ(QFile::exists(data + "blocked.gdb"), c.blockedStored);

        // This module is built without a logger, and it checks what a later run reads back from
        // the files.
        TDataMod again(data);
        EXPECT_EQ(again.FriendNames(), c.friendStored ? QStringList{c.name} : QStringList{});
        EXPECT_EQ(again.IsFriend(c.name), c.friendStored);
        EXPECT_EQ(again.BlockedNames(), c.blockedStored ? QStringList{c.name} : QStringList{});
        EXPECT_EQ(again.IsBlocked(c.name), c.blockedStored);
    }
}

// A refusal leaves both files byte for byte as they were and leaves both lists unchanged.
TEST_F(DataModTest, ARefusedNameLeavesTheFilesAsTheyWere)
{
    auto data = open();
    ASSERT_TRUE(data->AddFriend("anna", "", ""));
    ASSERT_TRUE(data->Block("anna"));
    const QByteArray friendsBefore = readFile(friendsFile());
    const QByteArray blockedBefore = readFile(blockedFile());
    EXPECT_FALSE(data->AddFriend("x]y", "", ""));
    EXPECT_FALSE(data->Block("a\r\nb"));
    EXPECT_EQ(data->FriendNames(), QStringList{"anna"});
    EXPECT_EQ(data->BlockedNames(), QStringList{"anna"});
    EXPECT_EQ(readFile(friendsFile()), friendsBefore);
    EXPECT_EQ(readFile(blockedFile()), blockedBefore);
}

// Rated or Gender values holding a line break are refused and logged once each. Because nothing is
// written, the file never appears.
TEST_F(DataModTest, ValuesThatWouldBreakALineAreRefused)
{
    auto data = open();
    EXPECT_FALSE(data->AddFriend("anna", "x\r\n[evil]", ""));
    EXPECT_FALSE(data->AddFriend("anna", "", "\n"));
    EXPECT_EQ(log.size(), 2);
    EXPECT_FALSE(QFile::exists(friendsFile()));
    EXPECT_TRUE(data->FriendNames().isEmpty());
}

// Blocking "BOB" while "Bob" is listed changes nothing. The first Block creates the file, with one
// CRLF-ended name per line.
TEST_F(DataModTest, BlockedNamesMatchWithoutCase)
{
    auto data = open();
    EXPECT_TRUE(data->Block("Bob"));
    EXPECT_EQ(readFile(blockedFile()), "Bob\r\n"); // the first Block makes the file
    EXPECT_TRUE(data->IsBlocked("bob"));
    EXPECT_TRUE(data->Block("BOB"));
    EXPECT_TRUE(data->Block("carl"));
    EXPECT_EQ(data->BlockedNames(), (QStringList{"Bob", "carl"}));
    EXPECT_EQ(readFile(blockedFile()), "Bob\r\ncarl\r\n");
    EXPECT_TRUE(data->Unblock("bob"));
    EXPECT_FALSE(data->IsBlocked("Bob"));
    EXPECT_EQ(readFile(blockedFile()), "carl\r\n");
}

// CRLF and LF both end lines, the empty line is skipped, and the last name needs no line end. The
// lone byte 0xE9 is expected to read as "é", and case matching covers it, so "JOSÉ" matches.
TEST_F(DataModTest, BlockedFileIsReadOnceWithAnyLineEnds)
{
    writeFile(blockedFile(), "anna\r\nbob\n\r\nBOB\r\nJos\xE9");
    auto data = open();
    EXPECT_EQ(data->BlockedNames(), (QStringList{"anna", "bob", "BOB", u"Jos\u00E9"_qs}));
    EXPECT_TRUE(data->IsBlocked(u"JOS\u00C9"_qs));
    // Only the first occurrence goes; the whole list is written back as UTF-8.
    EXPECT_TRUE(data->Unblock("Bob"));
    EXPECT_TRUE(data->IsBlocked("bob"));
    EXPECT_EQ(readFile(blockedFile()), "anna\r\nBOB\r\nJos\xC3\xA9\r\n");
}

// A failed write must leave the old file whole.
TEST_F(DataModTest, FailedWritesLeaveTheOldFiles)
{
    auto data = open();
    // Six entries each make every rewrite of either file longer than 16 bytes.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(data->Block(QString("user%1").arg(i)));
        ASSERT_TRUE(data->AddFriend(QString("friend%1").arg(i), "", ""));
    }
    const QByteArray blocked = readFile(blockedFile());
    const QByteArray friends = readFile(friendsFile());
    log.clear();
    bool blockedOk = true;
    bool addOk = true;
    bool removeOk = true;
    bool unblockOk = true;
    QString blockProblem, addProblem;
    {
        // While the limit lives, the four writes below fail. Each failure is logged, so there are
        // 4 lines.
        const FileSizeLimit limit(16);
        blockedOk = data->Block("late", &blockProblem);
        addOk = data->AddFriend("late", "", "", &addProblem);
        removeOk = data->RemoveFriend("friend3");
        unblockOk = data->Unblock("user2");
    }
    EXPECT_FALSE(blockedOk);
    EXPECT_FALSE(addOk);
    EXPECT_FALSE(removeOk);
    EXPECT_FALSE(unblockOk);
    EXPECT_EQ(log.size(), 4);
    // The member is told what holds and what does not.
    EXPECT_TRUE(blockProblem.startsWith("late is blocked until the messenger closes, but "
                                        "blocked.gdb cannot be written"))
        << blockProblem.toStdString();
    EXPECT_TRUE(addProblem.startsWith("late could not be added to the friends list: "
                                      "friends.gdb cannot be written"))
        << addProblem.toStdString();
    EXPECT_EQ(readFile(blockedFile()), blocked);
    EXPECT_EQ(readFile(friendsFile()), friends);
    // Only the two list files remain in the folder, so a failed write leaves no other file behind.
    EXPECT_EQ(QDir(dataDir()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no leftovers
    // The friends list stays as the file has it; the block holds for this run.
    EXPECT_FALSE(data->IsFriend("late"));
    EXPECT_TRUE(data->IsFriend("friend3"));
    EXPECT_TRUE(data->IsBlocked("late"));
    EXPECT_TRUE(data->IsBlocked("user2")) << "still blocked in the file";
    // The next write that succeeds brings the file level with the list.
    EXPECT_TRUE(data->Block("later"));
    EXPECT_EQ(readFile(blockedFile()), blocked + "late\r\nlater\r\n");
}

} // namespace
