// The protected values' key file as it may be found on disk: the input, cut at the first
// "\0\0", is the key file's bytes and a blob to open. Checked: a blob opens only under a key
// file of exactly the key's length; a key file of any other length is never used nor
// overwritten but set aside whole, and a new key made only when something is to be
// protected; a value protected under the key file opens again, also for the next run that
// reads the same file, and its blob does not hold the value in the clear.
#include "FuzzInput.h"

#include "platform/ProtectorSodium.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr qsizetype KeyBytes = 32;

QByteArray Read(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    QDir folder(dir.path());
    for (const QString& name : folder.entryList(QDir::Files))
        folder.remove(name);
    const QString keyFile = folder.filePath(QStringLiteral("protector.key"));

    const QByteArray input = FuzzBytes(data, size);
    const qsizetype cut = input.indexOf(QByteArray("\0\0", 2));
    const QByteArray key = cut < 0 ? input : input.left(cut);
    const QByteArray blob = cut < 0 ? QByteArray() : input.mid(cut + 2);
    {
        QFile f(keyFile);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly) && f.write(key) == key.size());
    }
    const bool usable = key.size() == KeyBytes;

    ProtectorSodium protector(keyFile);
    QStringList notes;
    protector.setLog([&](const QString& text) { notes << text; });
    const std::optional<QString> opened = protector.unprotect(blob);
    if (!usable)
        FUZZ_CHECK(!opened);
    // Opening makes no key: a file that could not be used is only set aside.
    if (blob.startsWith("KIVP1") && blob.size() >= 5 + 24 + 16) {
        FUZZ_CHECK(QFile::exists(keyFile) == usable);
        if (!usable)
            FUZZ_CHECK(Read(keyFile + QStringLiteral(".bad")) == key && notes.size() == 1);
    }

    const QString secret = QStringLiteral("the password 1111");
    const QByteArray sealed = protector.protect(secret);
    FUZZ_CHECK(!sealed.isEmpty() && !sealed.contains(secret.toUtf8()));
    FUZZ_CHECK(protector.unprotect(sealed) == secret);
    const QByteArray now = Read(keyFile);
    FUZZ_CHECK(now.size() == KeyBytes);
    if (usable)
        FUZZ_CHECK(now == key);
    else
        FUZZ_CHECK(Read(keyFile + QStringLiteral(".bad")) == key);
    FUZZ_CHECK(
        (QFile::permissions(keyFile) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                        QFileDevice::WriteGroup | QFileDevice::WriteOther)) == 0);

    ProtectorSodium nextRun(keyFile);
    FUZZ_CHECK(nextRun.unprotect(sealed) == secret);
    return 0;
}
