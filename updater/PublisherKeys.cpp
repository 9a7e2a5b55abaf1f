/*
 * Turns text and a key file into publisher keys: configured joins the key built into the program
 * with the keys from the file beside it. fromFile refuses any file that someone besides root or
 * this user could change before handing its text to parse, and parse keeps each word that decodes
 * to a key of the right length.
 */
#include "updater/PublisherKeys.h"

#include "kivversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <unistd.h>

namespace PublisherKeys {

QList<CodeSignature::PublisherKey> parse(const QString& text, int* rejected)
{
    QList<CodeSignature::PublisherKey> keys;
    int bad = 0;
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (const qsizetype comment = line.indexOf(QLatin1Char('#')); comment >= 0)
            line.truncate(comment);
        for (const QString& word : line.split(separators, Qt::SkipEmptyParts)) {
            const QByteArray raw = QByteArray::fromHex(word.toLatin1());
            // fromHex skips characters that are not hex digits, so re-encoding and comparing
            // catches them: a 64-character word with one 'g' decodes to fewer bytes, and its hex
            // no longer matches the word.
            const bool hex = word.size() == 2 * CodeSignature::PublicKeyBytes &&
                             raw.toHex() == word.toLatin1().toLower();
            const auto key = hex ? CodeSignature::publisherKey(raw) : std::nullopt;
            if (key)
                keys.append(*key);
            else
                ++bad;
        }
    }
    if (rejected)
        *rejected = bad;
    return keys;
}

QList<CodeSignature::PublisherKey> fromFile(const QString& path, QString* problem)
{
    const QFileInfo info(path);
    // A missing file is not a problem: it gives no keys and no message.
    if (!info.exists())
        return {};
    const auto othersWrite = QFileDevice::WriteGroup | QFileDevice::WriteOther;
    const bool trustedOwner = info.ownerId() == 0 || info.ownerId() == ::geteuid();
    if (!info.isFile() || (info.permissions() & othersWrite) || !trustedOwner) {
        if (problem)
            *problem = QStringLiteral("%1 may be changed by others; it is ignored").arg(path);
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (problem)
            *problem = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    // Only the first 64 KiB are read; keys past that point are not seen.
    return parse(QString::fromLatin1(file.read(64 * 1024)));
}

QList<CodeSignature::PublisherKey> configured(const QString& programDir)
{
    QList<CodeSignature::PublisherKey> keys = parse(QStringLiteral(KIV_PUBLISHER_KEY));
    keys += fromFile(QDir(programDir).filePath(QString::fromLatin1(FileName)));
    return keys;
}

} // namespace PublisherKeys
