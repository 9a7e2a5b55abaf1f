// kivsign: the publisher's tool. Makes a key pair and signs installers for kivupdater.
//   kivsign keygen <secret-out> <public-out>
//   kivsign sign <secret-key> <file>
//   kivsign verify <public-key> <file>
#include "updater/PublisherKeys.h"
#include "updater/Signature.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Every failure path returns this value straight from main, so any error reported with the
// "kivsign:" prefix ends the process with status 1.
int fail(const QString& text)
{
    QTextStream(stderr) << "kivsign: " << text << '\n';
    return 1;
}

// Status 2 marks wrong arguments and keeps them apart from a failed keygen, sign or verify, which
// end with 1.
int usage()
{
    QTextStream(stderr) << "usage: kivsign keygen <secret-out> <public-out>\n"
                           "       kivsign sign <secret-key> <file>\n"
                           "       kivsign verify <public-key> <file>\n";
    return 2;
}

// Writes a new file only (never over an existing one), readable by the owner alone when secret.
bool writeNew(const QString& path, const QByteArray& text, bool secret)
{
    // O_CREAT with O_EXCL makes open fail when the path already exists, so an existing key is
    // never overwritten. The mode applies only to the newly created file, minus the process umask.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, secret ? 0600 : 0644);
    if (fd < 0)
        return false;
    QFile file;
    // AutoCloseHandle hands the descriptor to QFile, which closes it when `file` goes out of
    // scope. A short write or a failed flush makes the result false.
    const bool ok = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
                    file.write(text) == text.size() && file.flush();
    return ok;
}

QByteArray readSecretKey(const QString& path, QString* problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    // This is only a warning; the key is still read and used.
    if (file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
        QTextStream(stderr) << "kivsign: warning: " << path << " is readable by others\n";
    // At most twice the expected hex length is read, leaving room for the newline that keygen
    // appends, which trimmed() then drops. A key of N bytes is good only as exactly 2N hex
    // characters.
    QByteArray hex = file.read(4 * CodeSignature::SecretKeyBytes).trimmed();
    QByteArray key = QByteArray::fromHex(hex);
    // fromHex skips characters that are not hex digits. The round trip through toHex, compared
    // with the lowercased input, rejects such text, while upper-case hex still passes.
    const bool good = hex.size() == 2 * CodeSignature::SecretKeyBytes &&
                      key.size() == CodeSignature::SecretKeyBytes && key.toHex() == hex.toLower();
    // The hex copy is wiped on every path, so only `key` still holds the secret afterwards.
    CodeSignature::wipe(hex);
    if (!good) {
        CodeSignature::wipe(key);
        *problem = QStringLiteral("%1 holds no secret key").arg(path);
    }
    return key;
}

int keygen(const QString& secretPath, const QString& publicPath)
{
    CodeSignature::KeyPair pair = CodeSignature::generateKeyPair();
    // An empty secret key is how a failed generation shows up here.
    if (pair.secretKey.isEmpty())
        return fail(QStringLiteral("cannot make a key pair"));
    // The key is stored as hex plus a newline, the form readSecretKey accepts.
    QByteArray secretHex = pair.secretKey.toHex() + '\n';
    const bool secretOk = writeNew(secretPath, secretHex, true);
    CodeSignature::wipe(secretHex);
    CodeSignature::wipe(pair.secretKey);
    // The secret file is written before the public one. If writing the public file fails, the
    // secret file stays in place, and a rerun with the same paths then stops at the secret file
    // because it already exists.
    if (!secretOk)
        return fail(QStringLiteral("cannot create %1 (it must not exist yet)").arg(secretPath));
    if (!writeNew(publicPath, pair.publicKey.toHex() + '\n', false))
        return fail(QStringLiteral("cannot create %1 (it must not exist yet)").arg(publicPath));
    return 0;
}

int sign(const QString& secretPath, const QString& file)
{
    QString problem;
    QByteArray secretKey = readSecretKey(secretPath, &problem);
    if (secretKey.isEmpty())
        return fail(problem);
    // signFile fills in `problem` when it fails. The secret key is wiped whether signing succeeded
    // or not.
    const bool ok = CodeSignature::signFile(file, secretKey, &problem);
    CodeSignature::wipe(secretKey);
    return ok ? 0 : fail(problem);
}

int verify(const QString& publicPath, const QString& file)
{
    QFile keyFile(publicPath);
    if (!keyFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(publicPath, keyFile.errorString()));
    // At most 64 KiB of the key file are read and parsed as Latin-1 text.
    const auto keys = PublisherKeys::parse(QString::fromLatin1(keyFile.read(64 * 1024)));
    // Each check result has its own message. BadSignature, and any value not listed, falls out of
    // the switch to the final failure report.
    switch (CodeSignature::verifyFile(file, keys)) {
    case CodeSignature::Check::Valid:
        QTextStream(stdout) << file << ": good signature\n";
        return 0;
    case CodeSignature::Check::NoPublisherKey:
        return fail(QStringLiteral("%1 holds no public key").arg(publicPath));
    case CodeSignature::Check::Unreadable:
        return fail(QStringLiteral("cannot read %1").arg(file));
    case CodeSignature::Check::NoTrailer:
        return fail(QStringLiteral("%1 is not signed").arg(file));
    case CodeSignature::Check::UnknownSigner:
        return fail(QStringLiteral("%1 is signed by another key").arg(file));
    case CodeSignature::Check::BadSignature:
        break;
    }
    return fail(QStringLiteral("%1: BAD signature").arg(file));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The program name is dropped. Each command takes exactly two paths, so anything other than
    // three arguments prints the usage.
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3)
        return usage();
    if (args[0] == QLatin1String("keygen"))
        return keygen(args[1], args[2]);
    if (args[0] == QLatin1String("sign"))
        return sign(args[1], args[2]);
    if (args[0] == QLatin1String("verify"))
        return verify(args[1], args[2]);
    return usage();
}
