/*
 * Tests RegistryFile, which keeps a tree of backslash-separated keys with typed values in a JSON
 * file and writes the file again on each change. Most tests change values through one instance,
 * then open a second on the same path to check what reached the disk. They cover names that
 * compare without case, file and folder permissions, unreadable content, and failed writes. A
 * failed write must leave both the old file and the values in memory as they were.
 */
#include "platform/RegistryFile.h"
#include "fakes/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Owner, group and other bits: what `ls -l` shows.
constexpr QFile::Permissions modeBits = QFile::Permissions::fromInt(0x7077);

// The spelling set first in the name test, so the file is expected to keep it.
const QString serverKey = QStringLiteral("\\Software\\Halvane\\KIV Messenger\\Server");

class RegistryFileTest : public ::testing::Test
{
protected:
    // Two folders below the temporary dir, which starts empty, so the first write has to make
    // them; the permissions test checks the innermost one.
    QString file() const { return dir.filePath("cfg/KIV Messenger/registry.json"); }
    QTemporaryDir dir;
};

TEST_F(RegistryFileTest, TypedValuesSurviveReopening)
{
    // The length is given because the text starts with a NUL byte; without it the array would stop
    // there and be empty. Ten bytes: three raw ones, then " secret".
    const QByteArray binary("\x00\x01\xff secret", 10);
    struct Case
    {
        const char* name;
        Registry::Value value;
    };
    // Edge values for each type: non-ASCII text, empty text, both ends of the 32-bit integer
    // range, and bytes that are not text.
    const Case cases[] = {
        {"IP", Registry::Value::ofString(QStringLiteral("chat.example.org ü"))},
        {"Empty", Registry::Value::ofString(QString())},
        {"Port", Registry::Value::ofInteger(9961)},
        {"Lowest", Registry::Value::ofInteger(INT32_MIN)},
        {"Highest", Registry::Value::ofInteger(INT32_MAX)},
        {"Blob", Registry::Value::ofBinary(binary)},
    };
    {
        RegistryFile reg(file());
        for (const Case& c : cases)
            ASSERT_TRUE(reg.setValue(serverKey, c.name, c.value)) << c.name;
    }
    // Opened after the first instance is gone, so every value checked below was read from the
    // file.
    RegistryFile reopened(file());
    EXPECT_FALSE(reopened.wasCorrupt());
    for (const Case& c : cases) {
        const auto v = reopened.value(serverKey, c.name);
        ASSERT_TRUE(v) << c.name;
        // All four fields are compared, so a value read back with another type or a stray field
        // fails.
        EXPECT_EQ(v->type, c.value.type) << c.name;
        EXPECT_EQ(v->text, c.value.text) << c.name;
        EXPECT_EQ(v->number, c.value.number) << c.name;
        EXPECT_EQ(v->bytes, c.value.bytes) << c.name;
    }
}

TEST_F(RegistryFileTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling)
{
    RegistryFile reg(file());
    ASSERT_TRUE(reg.setValue(serverKey, "CamPort", Registry::Value::ofString("9960")));
    // Same key and name in other cases, with a trailing separator: it must replace the first
    // value, not add a second.
    ASSERT_TRUE(reg.setValue("\\software\\HALVANE\\kiv messenger\\server\\", "CAMPORT",
                             Registry::Value::ofString("1234")));

    RegistryFile reopened(file());
    EXPECT_EQ(reopened.value(serverKey, "camport")->text, "1234");
    // A parent key exists although only a key below it was set.
    EXPECT_TRUE(reopened.keyExists("\\SOFTWARE\\Halvane"));
    // Names match whole: a prefix finds nothing, nor does a key path with one character more.
    EXPECT_FALSE(reopened.value(serverKey, "Cam"));
    EXPECT_FALSE(reopened.value(serverKey + "x", "CamPort"));
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // On disk the name keeps the spelling it was first set with, not the later one.
    EXPECT_TRUE(text.contains("\"CamPort\"")) << text.constData();
    EXPECT_FALSE(text.contains("CAMPORT"));
}

TEST_F(RegistryFileTest, KeyWithoutValuesAndDeletionSurviveReopening)
{
    const QString publicKey = QStringLiteral("\\Software\\Halvane\\KIV Messenger\\Public");
    {
        RegistryFile reg(file());
        ASSERT_TRUE(reg.createKey(publicKey));
        ASSERT_TRUE(reg.setValue(serverKey, "IP", Registry::Value::ofString("a")));
        // Deleting under a differently cased name works and leaves the key itself, which the
        // reopen still finds.
        ASSERT_TRUE(reg.deleteValue(serverKey, "ip"));
        // A second delete of the same value reports false.
        EXPECT_FALSE(reg.deleteValue(serverKey, "ip"));
        // A path of separators alone names no key and is refused.
        EXPECT_FALSE(reg.createKey("\\\\"));
    }
    RegistryFile reopened(file());
    EXPECT_TRUE(reopened.keyExists(publicKey));
    EXPECT_TRUE(reopened.keyExists(serverKey));
    EXPECT_FALSE(reopened.value(serverKey, "IP"));
}

TEST_F(RegistryFileTest, FileAndNewFolderAreTheOwnersOnly)
{
    RegistryFile reg(file());
    ASSERT_TRUE(reg.setValue(serverKey, "IP", Registry::Value::ofString("a")));
    // The write leaves the file readable and writable by its owner alone, and the folder it had to
    // make owner-only with search.
    EXPECT_EQ(QFile::permissions(file()) & modeBits, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(QFile::permissions(QFileInfo(file()).absolutePath()) & modeBits,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A file an older version left readable by others is narrowed at the next write.
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // Any later write sets the mode again, whatever it was before.
    ASSERT_TRUE(reg.setValue(serverKey, "IP", Registry::Value::ofString("b")));
    EXPECT_EQ(QFile::permissions(file()) & modeBits, QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(RegistryFileTest, UnreadableContentStartsEmptyAndIsKeptAsBad)
{
    // Each entry must be refused: not JSON, JSON that is not an object, an unknown format name,
    // the integer 4294967296 (above the 32-bit range), binary data that cannot be read, and a key
    // 65 levels deep.
    const QByteArray contents[] = {
        "{ not json",
        "[1, 2]",
        R"({"format": "something else", "keys": []})",
        R"({"format": "KIV registry 1", "keys": [{"path": "\\A", "values": [)"
        R"({"name": "N", "type": "integer", "data": 4294967296}]}]})",
        R"({"format": "KIV registry 1", "keys": [{"path": "\\A", "values": [)"
        R"({"name": "N", "type": "binary", "data": "@@@"}]}]})",
        // Far deeper than any key the program makes: refused before its parents are made.
        R"({"format": "KIV registry 1", "keys": [{"path": ")" + QByteArray("\\\\A").repeated(65) +
            R"(", "values": []}]})",
    };
    for (const QByteArray& content : contents) {
        // The file is written by hand here, so its folder has to exist before the first round.
        QDir().mkpath(QFileInfo(file()).absolutePath());
        // Removed each round, so the check below proves that this round's content was set aside.
        QFile::remove(file() + ".bad");
        {
            QFile f(file());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }
        RegistryFile reg(file());
        EXPECT_TRUE(reg.wasCorrupt()) << content.constData();
        EXPECT_FALSE(reg.keyExists("\\A")) << content.constData();
        // Said at start, and true then: the content is already kept aside.
        EXPECT_EQ(reg.startNote(),
                  "Settings: \"" + file() + "\" could not be read; kept as \"" + file() + ".bad\"");
        EXPECT_TRUE(QFileInfo::exists(file() + ".bad")) << content.constData();
        // A write after a bad start succeeds and must not touch the kept copy, which still holds
        // the exact bad bytes.
        ASSERT_TRUE(reg.setValue(serverKey, "IP", Registry::Value::ofString("x")));
        QFile bad(file() + ".bad");
        ASSERT_TRUE(bad.open(QIODevice::ReadOnly)) << content.constData();
        EXPECT_EQ(bad.readAll(), content);
        // The write replaced the bad content, so new instances read it and have nothing to report.
        EXPECT_FALSE(RegistryFile(file()).wasCorrupt());
        EXPECT_TRUE(RegistryFile(file()).startNote().isEmpty());
    }
}

TEST_F(RegistryFileTest, StoreThatCannotBeWrittenRefusesAndKeepsTheOldValue)
{
    RegistryFile reg(file());
    ASSERT_TRUE(reg.setValue(serverKey, "IP", Registry::Value::ofString("old")));
    // A folder where the file should be: no write can replace it (even with root's rights).
    ASSERT_TRUE(QFile::remove(file()));
    // Makes the registry's own path a directory.
    ASSERT_TRUE(QDir().mkpath(file()));
    EXPECT_FALSE(reg.setValue(serverKey, "IP", Registry::Value::ofString("new")));
    EXPECT_FALSE(reg.createKey("\\Software\\Other"));
    // The failed writes also leave the value and the key tree in memory as they were, not only the
    // disk.
    EXPECT_EQ(reg.value(serverKey, "IP")->text, "old");
    EXPECT_FALSE(reg.keyExists("\\Software\\Other"));
}

TEST_F(RegistryFileTest, FullDiskKeepsTheOldFileWholeAndSaysSo)
{
    RegistryFile reg(file());
    // Forty values make the file far longer than the 100-byte limit below.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(
            reg.setValue(serverKey, QString("Name%1").arg(i), Registry::Value::ofString("old")));
    QFile in(file());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray before = in.readAll();
    in.close();
    bool written = true;
    {
        // Less than the file: the new one cannot be written whole.
        const FileSizeLimit limit(100);
        // Only this setValue runs within the limit's block.
        written = reg.setValue(serverKey, "Name0", Registry::Value::ofString("new"));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(reg.value(serverKey, "Name0")->text, "old");
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), before);
    // Hidden files are listed too, so no partly written temporary file may be left beside the
    // registry.
    EXPECT_EQ(QDir(QFileInfo(file()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"registry.json"});
    RegistryFile reopened(file());
    EXPECT_FALSE(reopened.wasCorrupt());
    // The last value written before the limit still reads back, so the old file is whole.
    EXPECT_EQ(reopened.value(serverKey, "Name39")->text, "old");
}

} // namespace
