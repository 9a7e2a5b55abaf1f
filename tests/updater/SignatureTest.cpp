/*
 * Checks code signing from end to end. Signing appends a fixed-size trailer to a file's content,
 * and verification reports a Check against a list of configured publisher keys. Each test gets two
 * fresh key pairs: a publisher whose key is configured and a stranger whose key is not. Files are
 * made by signing sample content through a scratch file and then altering the bytes. Further tests
 * parse key text and key files, whose permissions decide whether they count, and run the kivsign
 * tool as a separate process.
 */
#include "UpdaterTestUtil.h"

#include "kivversion.h"
#include "updater/PublisherKeys.h"
#include "updater/Signature.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using CodeSignature::Check;

// Every group and other permission bit; a secret key written by keygen must have none of them.
constexpr auto othersAccess = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::WriteOther | QFileDevice::ExeOther;

namespace {

class SignatureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        publisher = CodeSignature::generateKeyPair();
        stranger = CodeSignature::generateKeyPair();
        ASSERT_EQ(publisher.secretKey.size(), CodeSignature::SecretKeyBytes);
        // Only the publisher's key is configured, so the stranger's signatures stand for an
        // unknown signer.
        keys = {*CodeSignature::publisherKey(publisher.publicKey)};
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    CodeSignature::KeyPair publisher;
    CodeSignature::KeyPair stranger;
    QList<CodeSignature::PublisherKey> keys;
};

// The maker also gets the content size n, so it can place a change at a known offset: below n is
// content, and from n on is the trailer.
struct FileCase
{
    const char* name;
    // Makes the file's bytes from a correctly signed file and the stranger's signed one.
    QByteArray (*make)(const QByteArray& good, const QByteArray& strangers, int contentSize);
    Check expected;
};

// Takes the bytes by value and flips the lowest bit of the one byte at the given offset.
QByteArray flipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes[at] ^ 0x01);
    return bytes;
}

// With n = 204817: n - 5 is near the end of the content, and n + 8 lies inside the trailer where
// the case places the key id. g.size() - 1 is the trailer's last byte. Adding or removing a byte
// leaves no trailer at the end, so the result is NoTrailer. The exception is removing the first
// content byte while the trailer stays whole, which gives BadSignature.
const FileCase fileCases[] = {
    {"signed", [](const QByteArray& g, const QByteArray&, int) { return g; }, Check::Valid},
    {"unsigned", [](const QByteArray& g, const QByteArray&, int n) { return g.left(n); },
     Check::NoTrailer},
    {"byte changed in a late piece",
     [](const QByteArray& g, const QByteArray&, int n) { return flipped(g, n - 5); },
     Check::BadSignature},
    {"signature changed",
     [](const QByteArray& g, const QByteArray&, int) { return flipped(g, g.size() - 1); },
     Check::BadSignature},
    {"key id changed",
     [](const QByteArray& g, const QByteArray&, int n) { return flipped(g, n + 8); },
     Check::UnknownSigner},
    {"signed by another key", [](const QByteArray&, const QByteArray& s, int) { return s; },
     Check::UnknownSigner},
    {"trailer cut short", [](const QByteArray& g, const QByteArray&, int) { return g.chopped(1); },
     Check::NoTrailer},
    {"bytes added after the trailer",
     [](const QByteArray& g, const QByteArray&, int) { return g + "x"; }, Check::NoTrailer},
    {"trailer only, content moved",
     [](const QByteArray& g, const QByteArray&, int n) { return g.mid(1, n - 1) + g.mid(n); },
     Check::BadSignature},
    {"empty", [](const QByteArray&, const QByteArray&, int) { return QByteArray(); },
     Check::NoTrailer},
};

TEST_F(SignatureTest, VerifiesOnlyTheUnchangedFileOfTheConfiguredPublisher)
{
    const int size = 200 * 1024 + 17; // several read pieces, the last one partial
    const QByteArray content = sampleContent(size);
    // signedBytes removes the scratch file after reading it, so one path serves both signings.
    const QByteArray good = signedBytes(path("scratch"), content, publisher.secretKey);
    const QByteArray strangers = signedBytes(path("scratch"), content, stranger.secretKey);
    // The signed file is the unchanged content followed by exactly TrailerBytes of trailer.
    ASSERT_EQ(good.size(), size + CodeSignature::TrailerBytes);
    ASSERT_EQ(good.left(size), content);

    for (const FileCase& c : fileCases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeFile(file, c.make(good, strangers, size)));
        EXPECT_EQ(CodeSignature::verifyFile(file, keys), c.expected);
    }
}

TEST_F(SignatureTest, RefusesEverythingWithoutAKeyOrAFile)
{
    const QString file = path("setup");
    ASSERT_TRUE(writeFile(file, signedBytes(path("scratch"), "content", publisher.secretKey)));
    EXPECT_EQ(CodeSignature::verifyFile(file, {}), Check::NoPublisherKey);
    EXPECT_EQ(CodeSignature::verifyFile(path("missing"), keys), Check::Unreadable);
    // A directory, like a missing path, is Unreadable; so is a symbolic link, although it points
    // at a correctly signed file.
    EXPECT_EQ(CodeSignature::verifyFile(dir.path(), keys), Check::Unreadable);
    ASSERT_TRUE(QFile::link(file, path("link")));
    EXPECT_EQ(CodeSignature::verifyFile(path("link"), keys), Check::Unreadable);
    // Either of two configured keys is accepted.
    QList<CodeSignature::PublisherKey> two = {*CodeSignature::publisherKey(stranger.publicKey),
                                              keys[0]};
    // The matching key is second in the list, so verification must look beyond the first key.
    EXPECT_EQ(CodeSignature::verifyFile(file, two), Check::Valid);
}

TEST_F(SignatureTest, SigningTwiceIsRefused)
{
    const QString file = path("setup");
    ASSERT_TRUE(writeFile(file, "content"));
    ASSERT_TRUE(CodeSignature::signFile(file, publisher.secretKey));
    QString error;
    // A second trailer is not appended: the refusal names its cause, and the size stays at 7
    // content bytes plus one trailer.
    EXPECT_FALSE(CodeSignature::signFile(file, publisher.secretKey, &error));
    EXPECT_TRUE(error.contains("already signed")) << error.toStdString();
    EXPECT_EQ(readFile(file).size(), 7 + CodeSignature::TrailerBytes);
    // A secret key cut to 10 bytes is refused as well.
    EXPECT_FALSE(CodeSignature::signFile(file, publisher.secretKey.left(10), &error));
}

TEST(PublisherKeysTest, ParsesHexKeysAndSkipsTheRest)
{
    const QByteArray a = CodeSignature::generateKeyPair().publicKey;
    const QByteArray b = CodeSignature::generateKeyPair().publicKey;
    // The lines hold a full-line comment, then two keys on one line separated by a comma with a
    // trailing comment, the second in upper-case hex. After them come a word that is not hex, a
    // key two hex digits short, and that same short key followed by non-hex letters.
    const QString text =
        QStringLiteral("# publisher keys\n%1 , %2 # second\nnothex\n%3\n%4zz\n")
            .arg(QString::fromLatin1(a.toHex()), QString::fromLatin1(b.toHex().toUpper()),
                 QString::fromLatin1(a.toHex().left(62)), QString::fromLatin1(a.toHex().left(62)));
    int rejected = 0;
    const auto keys = PublisherKeys::parse(text, &rejected);
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0].publicKey, a);
    EXPECT_EQ(keys[1].publicKey, b);
    EXPECT_EQ(keys[0].id, CodeSignature::keyId(a));
    EXPECT_EQ(keys[0].id.size(), CodeSignature::KeyIdBytes);
    // The three rejected entries are the non-hex word and the two short keys; comments count as
    // neither kept nor rejected.
    EXPECT_EQ(rejected, 3);
    EXPECT_TRUE(PublisherKeys::parse(QString()).isEmpty());
}

TEST(PublisherKeysTest, IgnoresAKeyFileThatOthersMayWrite)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QString::fromLatin1(PublisherKeys::FileName));
    ASSERT_TRUE(writeFile(file, CodeSignature::generateKeyPair().publicKey.toHex() + "\n"));
    // Readable by everyone but writable by nobody else: the key file still counts.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther));
    EXPECT_EQ(PublisherKeys::fromFile(file).size(), 1);
    // These are the keys compiled into the program; configured() returns them plus those in the
    // folder's key file.
    const qsizetype built = PublisherKeys::parse(QStringLiteral(KIV_PUBLISHER_KEY)).size();
    EXPECT_EQ(PublisherKeys::configured(dir.path()).size(), built + 1);

    // Once the file is writable by others, it yields no keys and a problem text, and configured()
    // falls back to the built-in keys alone.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::WriteOther));
    QString problem;
    EXPECT_TRUE(PublisherKeys::fromFile(file, &problem).isEmpty());
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_EQ(PublisherKeys::configured(dir.path()).size(), built);
}

// The publisher's tool, run as the publisher would.
class KivSignTest : public SignatureTest
{
protected:
    // Runs kivsign from the folder in KIV_PROGRAM_DIR and returns its exit code. It returns -1
    // when the tool does not finish within 30 seconds or does not exit normally. output gathers
    // both channels for failure messages.
    int run(const QStringList& arguments)
    {
        QProcess tool;
        tool.start(QDir(qEnvironmentVariable("KIV_PROGRAM_DIR")).filePath("kivsign"), arguments);
        if (!tool.waitForFinished(30000))
            return -1;
        output = tool.readAllStandardOutput() + tool.readAllStandardError();
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }
    QByteArray output;
};

// The exit codes checked are 0 for success, 1 for a file that fails verification and 2 for an
// unknown command.
TEST_F(KivSignTest, MakesKeysSignsAndVerifies)
{
    const QString secret = path("secret.key"), pub = path("publisher.key"), file = path("setup");
    ASSERT_EQ(run({"keygen", secret, pub}), 0) << output.toStdString();
    EXPECT_EQ(QFileInfo(secret).permissions() & othersAccess, 0);
    const QByteArray secretBefore = readFile(secret);
    EXPECT_NE(run({"keygen", secret, path("other.pub")}), 0); // never over an existing key
    // The refused keygen leaves the existing secret key byte for byte as it was.
    EXPECT_EQ(readFile(secret), secretBefore);

    ASSERT_TRUE(writeFile(file, "#!/bin/sh\nexit 0\n"));
    ASSERT_EQ(run({"sign", secret, file}), 0) << output.toStdString();
    const auto keysOnFile = PublisherKeys::fromFile(pub);
    ASSERT_EQ(keysOnFile.size(), 1);
    EXPECT_EQ(CodeSignature::verifyFile(file, keysOnFile), Check::Valid);
    EXPECT_EQ(run({"verify", pub, file}), 0) << output.toStdString();
    // Signing a file that already carries a trailer fails, as with signFile.
    EXPECT_NE(run({"sign", secret, file}), 0);

    QByteArray bytes = readFile(file);
    // Byte 3 lies inside the script content, before the trailer.
    bytes[3] = 'X';
    ASSERT_TRUE(writeFile(file, bytes));
    EXPECT_EQ(run({"verify", pub, file}), 1);
    EXPECT_NE(run({"sign", pub, file}), 0); // a public key cannot sign
    EXPECT_EQ(run({"frobnicate", secret, file}), 2);
}

} // namespace
