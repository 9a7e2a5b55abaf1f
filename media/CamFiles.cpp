/*
 * Helpers for the Cams folder: CreateUniqueFile keeps trying random names until one can be created
 * new, and CamOwnerFolderAllowed checks that an owner's name stays a single folder level.
 */
#include "media/CamFiles.h"

#include <QDir>
#include <QRandomGenerator>

namespace {

// How many random names CreateUniqueFile tries while each one it draws is already taken.
constexpr int Attempts = 64;

} // namespace

std::unique_ptr<QFile> CreateUniqueFile(const QString& folder, const QString& prefix,
                                        const QString& extension, QString* error)
{
    const QDir dir(folder);
    QString reason = QStringLiteral("No unique file name in %1").arg(folder);
    for (int i = 0; i < Attempts; ++i) {
        // A random 32-bit value in hex, padded to eight digits: 0xA3 gives "000000a3".
        const QString unique =
            QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0');
        auto file = std::make_unique<QFile>(dir.filePath(prefix + unique + extension));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file;
        // NewOnly makes the open fail on an existing name, so a clash moves on to another name;
        // any other failure ends the search with QFile's reason.
        if (file->exists())
            continue;
        reason = file->errorString();
        break;
    }
    if (error)
        *error = reason;
    return nullptr;
}

bool CamOwnerFolderAllowed(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 32 || c.unicode() == 127)
            return false;
    return true;
}
