/*
 * Tests ProtectorSodium, which seals text into blobs that start with "KIVP1" using a key kept in a
 * file. The key file is made on the first protect, not at construction; it is limited to owner
 * read and write and is read back by later instances. A key file that cannot be used is renamed
 * aside with a ".bad" suffix and replaced, and a note made before setLog is delivered once a log
 * is set. A key that cannot be written makes protect return an empty blob and leave no file.
 */
#include "platform/ProtectorSodium.h"
#include "fakes/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Owner, group and other bits: what `ls -l` shows.
constexpr QFile::Permissions modeBits = QFile::Permissions::fromInt(0x7077);

class ProtectorSodiumTest : public ::testing::Test
{
protected:
    // Key files live in the fixture's temporary directory, so each test starts with none.
    QString keyFile(const char* name = "key") const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(ProtectorSodiumTest, RoundTripWithAPrivateKeyMadeOnFirstUse)
{
    ProtectorSodium protector(keyFile());
    // A tagged blob with no valid body fails while no key exists, and neither this nor the
    // constructor creates the key file.
    EXPECT_FALSE(protector.unprotect("KIVP1" + QByteArray(60, 'x')));
    EXPECT_FALSE(QFile::exists(keyFile())) << "opening alone must not make a key";

    // The empty string also round-trips and still gives a tagged blob.
    for (const QString& text : {QStringLiteral("pässwörd 12"), QString()}) {
        const QByteArray blob = protector.protect(text);
        ASSERT_TRUE(blob.startsWith("KIVP1"));
        if (!text.isEmpty()) {
            // This check runs only for non-empty text, because every array contains the empty one.
            EXPECT_FALSE(blob.contains(text.toUtf8()));
        }
        // A later run reads the same key from its file.
        EXPECT_EQ(ProtectorSodium(keyFile()).unprotect(blob), text);
    }
    // A fresh nonce is used on each call, so the same text seals to different blobs.
    EXPECT_NE(protector.protect("same"), protector.protect("same")) << "nonce must differ";
    EXPECT_EQ(QFile::permissions(keyFile()) & modeBits, QFile::ReadOwner | QFile::WriteOwner);
    // The key file holds exactly 32 bytes.
    EXPECT_EQ(QFile(keyFile()).size(), 32);
}

TEST_F(ProtectorSodiumTest, BlobsThatAreNotOursDoNotOpen)
{
    ProtectorSodium protector(keyFile());
    const QByteArray blob = protector.protect("secret");
    ASSERT_FALSE(blob.isEmpty());

    // Each corrupted copy must fail: the last byte flipped, a byte past the tag flipped, the tag's
    // last character changed so it reads "KIVP2", the blob cut short by one byte or to 20 bytes,
    // an empty blob, and plain text.
    QByteArray flippedText = blob;
    flippedText[flippedText.size() - 1] = char(flippedText.back() ^ 1);
    QByteArray flippedNonce = blob;
    flippedNonce[6] = char(flippedNonce[6] ^ 1);
    QByteArray otherTag = blob;
    otherTag[4] = '2';
    const QByteArray cases[] = {
        flippedText,  flippedNonce,        otherTag, blob.left(blob.size() - 1), blob.left(20),
        QByteArray(), QByteArray("secret")};
    for (const QByteArray& bad : cases)
        EXPECT_FALSE(protector.unprotect(bad)) << bad.toHex().constData();

    // A second key file stands for another user, and protecting once first makes sure it has a
    // key, so the failure comes from the different key.
    ProtectorSodium otherUser(keyFile("other"));
    ASSERT_FALSE(otherUser.protect("x").isEmpty());
    EXPECT_FALSE(otherUser.unprotect(blob));
}

TEST_F(ProtectorSodiumTest, KeyFileThatCannotBeUsedIsSetAsideAndReplaced)
{
    struct Case
    {
        const char* what;
        std::function<void(const QString&)> make;
        const char* why;
    };
    // There are two unusable key files: one of the wrong length, and a directory in the key's
    // place that cannot be read as a file.
    const Case cases[] = {
        {"five bytes",
         [](const QString& file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("short");
         },
         "has the wrong length"},
        {"unreadable", [](const QString& file) { ASSERT_TRUE(QDir().mkpath(file)); },
         "cannot be read"},
    };
    for (const Case& c : cases) {
        const QString file = keyFile(c.what);
        c.make(file);
        QStringList log;
        ProtectorSodium protector(file);
        const QByteArray blob = protector.protect("secret");
        ASSERT_FALSE(blob.isEmpty()) << c.what << ": a new key is made";
        EXPECT_TRUE(log.isEmpty());
        // A note made before setLog is held and passed on when the log is set, so the log gets
        // exactly one line right away.
        protector.setLog([&](const QString& line) { log << line; });
        ASSERT_EQ(log.size(), 1) << c.what << ": the note made before the log follows";
        EXPECT_TRUE(log[0].contains(c.why)) << log[0].toStdString();
        EXPECT_TRUE(log[0].contains("kept as \"" + file + ".bad\"")) << log[0].toStdString();
        EXPECT_TRUE(QFileInfo::exists(file + ".bad")) << c.what << ": the old one is kept";

        // A new instance on the original path finds the replacement key there.
        ProtectorSodium later(file);
        EXPECT_EQ(later.unprotect(blob), "secret") << c.what << ": the new key was stored";
    }

    // The old key stays where it was set aside; a second one gets its own name.
    {
        // The path now holds a valid key and is overwritten to make it unusable again.
        QFile f(keyFile("five bytes"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("again");
    }
    ProtectorSodium again(keyFile("five bytes"));
    EXPECT_FALSE(again.protect("x").isEmpty());
    QFile kept(keyFile("five bytes") + ".bad");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "short");
    // ".bad" is already taken, so the second file set aside becomes ".bad1" and the first still
    // holds "short".
    QFile second(keyFile("five bytes") + ".bad1");
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), "again");
}

// A key file that others could read (restored from a backup, say) is still the key, so that
// the values it sealed open, but from then on only its owner can read it.
TEST_F(ProtectorSodiumTest, AKeyFileOthersCanReadIsMadePrivate)
{
    QByteArray blob;
    {
        ProtectorSodium first(keyFile());
        blob = first.protect("secret");
    }
    // Group and other read bits are added to a key that otherwise works.
    ASSERT_TRUE(QFile::setPermissions(keyFile(), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ReadGroup | QFile::ReadOther));
    ProtectorSodium protector(keyFile());
    QStringList notes;
    protector.setLog([&](const QString& text) { notes << text; });
    // The key still opens the blob, the read narrows the mode back to owner read and write, and
    // exactly one note is logged with no ".bad" copy made.
    EXPECT_EQ(protector.unprotect(blob), "secret");
    EXPECT_EQ(QFile::permissions(keyFile()) & modeBits, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains("could be read by others")) << notes[0].toStdString();
    EXPECT_FALSE(QFile::exists(keyFile() + ".bad"));
}

TEST_F(ProtectorSodiumTest, KeyThatCannotBeStoredProtectsNothing)
{
    ProtectorSodium protector(keyFile());
    QByteArray blob = "unchanged";
    {
        // A full disk: the new key cannot reach its file.
        const FileSizeLimit limit(16);
        // The scope's limit stops the 32-byte key from being written in full, so protect gives up
        // instead of sealing with it.
        blob = protector.protect("secret");
    }
    // A value sealed with a key that is not stored would never open again.
    EXPECT_TRUE(blob.isEmpty());
    EXPECT_FALSE(QFile::exists(keyFile()));
    // No partial or temporary file is left behind, hidden ones included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});

    // The failure is not remembered, so once the limit is gone the next protect makes and stores a
    // key.
    blob = protector.protect("secret");
    ASSERT_FALSE(blob.isEmpty()) << "the next try with room makes the key";
    EXPECT_EQ(ProtectorSodium(keyFile()).unprotect(blob), "secret");
}

} // namespace
