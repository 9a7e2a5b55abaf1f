// The updater's publisher key file as it may be found beside the program. Checked: every key
// read is one written in the file as 64 hex digits outside a comment, the file gives the same
// keys as its text, and a file that others may write gives none.
#include "FuzzInput.h"

#include "updater/PublisherKeys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    const QByteArray bytes = FuzzBytes(data, size);
    const QString text = QString::fromLatin1(bytes);
    const QList<CodeSignature::PublisherKey> keys = PublisherKeys::parse(text);

    // Each key stands in the text, in hex, in a line's part before any '#'.
    QByteArray uncommented;
    for (const QByteArray& line : bytes.split('\n'))
        uncommented +=
            line.left(line.indexOf('#') < 0 ? line.size() : line.indexOf('#')).toLower() + '\n';
    for (const CodeSignature::PublisherKey& key : keys) {
        FUZZ_CHECK(key.publicKey.size() == CodeSignature::PublicKeyBytes);
        FUZZ_CHECK(key.id == CodeSignature::keyId(key.publicKey));
        FUZZ_CHECK(uncommented.contains(key.publicKey.toHex()));
    }

    const QString path = QDir(dir.path()).filePath(QString::fromLatin1(PublisherKeys::FileName));
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(bytes) == bytes.size());
    file.close();
    FUZZ_CHECK(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QList<CodeSignature::PublisherKey> fromFile = PublisherKeys::fromFile(path);
    // The file is read up to 64 KiB; the inputs are smaller.
    FUZZ_CHECK(fromFile.size() == keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i)
        FUZZ_CHECK(fromFile[i].publicKey == keys[i].publicKey);
    FUZZ_CHECK(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::WriteOther));
    FUZZ_CHECK(PublisherKeys::fromFile(path).isEmpty());
    return 0;
}
