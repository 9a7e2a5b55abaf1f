// The updater's signature check of a downloaded file: the input as the whole file, or (first
// byte odd) as content signed by a known key and then damaged at one place. Only an intact
// signature by the configured key is valid.
#include "FuzzInput.h"

#include "updater/Signature.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const CodeSignature::KeyPair pair = CodeSignature::generateKeyPair();
    static const QList<CodeSignature::PublisherKey> keys{
        *CodeSignature::publisherKey(pair.publicKey)};
    const QString path = dir.filePath(QStringLiteral("installer.run"));
    const bool signThenDamage = size > 0 && (data[0] & 1);
    const QByteArray content = FuzzBytes(data + (size > 0), size - (size > 0));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(content);
    }
    if (signThenDamage) {
        // Content whose tail already reads as a trailer is refused for signing, rightly.
        const bool looksSigned =
            content.size() >= CodeSignature::TrailerBytes &&
            content.sliced(content.size() - CodeSignature::TrailerBytes).startsWith("KIVSIG01");
        if (!CodeSignature::signFile(path, pair.secretKey)) {
            FUZZ_CHECK(looksSigned);
            return 0;
        }
        FUZZ_CHECK(CodeSignature::verifyFile(path, keys) == CodeSignature::Check::Valid);
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || file.size() == 0)
            return 0;
        const qint64 at = qint64(content.size() * 7919) % file.size();
        file.seek(at);
        char byte = 0;
        file.getChar(&byte);
        file.seek(at);
        file.putChar(char(byte ^ 0x5A));
        file.close();
        FUZZ_CHECK(CodeSignature::verifyFile(path, keys) != CodeSignature::Check::Valid);
    } else {
        FUZZ_CHECK(CodeSignature::verifyFile(path, keys) != CodeSignature::Check::Valid);
        FUZZ_CHECK(CodeSignature::verifyFile(path, {}) == CodeSignature::Check::NoPublisherKey);
    }
    return 0;
}
