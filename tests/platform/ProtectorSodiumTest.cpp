#include "platform/ProtectorSodium.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Owner, group and other bits: what `ls -l` shows.
constexpr QFile::Permissions modeBits = QFile::Permissions::fromInt(0x7077);

class ProtectorSodiumTest : public ::testing::Test
{
protected:
    QString keyFile(const char* name = "key") const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(ProtectorSodiumTest, RoundTripWithAPrivateKeyMadeOnFirstUse)
{
    ProtectorSodium protector(keyFile());
    EXPECT_FALSE(protector.unprotect("KIVP1" + QByteArray(60, 'x')));
    EXPECT_FALSE(QFile::exists(keyFile())) << "opening alone must not make a key";

    for (const QString& text : {QStringLiteral("pässwörd 12"), QString()}) {
        const QByteArray blob = protector.protect(text);
        ASSERT_TRUE(blob.startsWith("KIVP1"));
        if (!text.isEmpty()) {
            EXPECT_FALSE(blob.contains(text.toUtf8()));
        }
        // A later run reads the same key from its file.
        EXPECT_EQ(ProtectorSodium(keyFile()).unprotect(blob), text);
    }
    EXPECT_NE(protector.protect("same"), protector.protect("same")) << "nonce must differ";
    EXPECT_EQ(QFile::permissions(keyFile()) & modeBits, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(QFile(keyFile()).size(), 32);
}

TEST_F(ProtectorSodiumTest, BlobsThatAreNotOursDoNotOpen)
{
    ProtectorSodium protector(keyFile());
    const QByteArray blob = protector.protect("secret");
    ASSERT_FALSE(blob.isEmpty());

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

    ProtectorSodium otherUser(keyFile("other"));
    ASSERT_FALSE(otherUser.protect("x").isEmpty());
    EXPECT_FALSE(otherUser.unprotect(blob));
}

TEST_F(ProtectorSodiumTest, DamagedKeyFileIsNeverReplaced)
{
    {
        QFile f(keyFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("short");
    }
    ProtectorSodium protector(keyFile());
    EXPECT_TRUE(protector.protect("secret").isEmpty());
    QFile f(keyFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "short");
}

} // namespace
