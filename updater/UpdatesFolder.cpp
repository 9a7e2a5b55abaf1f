/*
 * Prepares and empties the folder that downloads go into. choose tries the folder beside the
 * program and then the fallback, each through makePrivate. makePrivate creates the folder and
 * accepts it only when the folder, its owner and its parent pass the checks and its mode ends up
 * owner-only. MakeTempExeName then creates each download's file in the chosen folder.
 */
#include "updater/UpdatesFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <unistd.h>

namespace UpdatesFolder {
namespace {

constexpr auto OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::WriteUser |
                           QFileDevice::ExeUser;
constexpr auto OthersWrite = QFileDevice::WriteGroup | QFileDevice::WriteOther;

bool ownedByMe(const QFileInfo& info)
{
    return info.ownerId() == ::geteuid();
}

// Nobody but the user (or root) can rename or replace entries in the parent.
bool parentIsSafe(const QString& dir)
{
    const QFileInfo parent(QFileInfo(dir).absolutePath());
    const bool trustedOwner = parent.ownerId() == 0 || ownedByMe(parent);
    return parent.isDir() && trustedOwner && !(parent.permissions() & OthersWrite);
}

} // namespace

bool makePrivate(const QString& dir)
{
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return false;
    QFileInfo info(dir);
    // The checks run before setPermissions, so a link or another user's folder is refused rather
    // than changed.
    if (info.isSymLink() || !info.isDir() || !ownedByMe(info) || !parentIsSafe(dir))
        return false;
    if (!QFile::setPermissions(dir, OwnerOnly))
        return false;
    // QFileInfo caches what it read, so without refresh the old mode would be checked.
    info.refresh();
    const auto all = QFileDevice::Permissions(0x7777);
    // 0x7777 covers every permission flag Qt defines, so the result is true only when no group or
    // other bit is left.
    return (info.permissions() & all & ~OwnerOnly) == 0;
}

QString choose(const QString& programDir, const QString& fallback)
{
    const QFileInfo program(programDir);
    const QString beside = QDir(programDir).filePath(QString::fromLatin1(Name));
    if (!programDir.isEmpty() && program.isDir() && program.isWritable() && makePrivate(beside))
        return QDir::cleanPath(beside);
    if (makePrivate(fallback))
        return QDir::cleanPath(fallback);
    return {};
}

int clear(const QString& dir)
{
    if (dir.isEmpty())
        return 0;
    int removed = 0;
    const auto entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                 QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Real subfolders are kept; a link to a folder is removed as a link, and its target is
        // untouched.
        if (entry.isDir() && !entry.isSymLink())
            continue;
        if (QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

std::unique_ptr<QFile> MakeTempExeName(const QString& dir, QString* error)
{
    auto file =
        std::make_unique<QTemporaryFile>(QDir(dir).filePath(QStringLiteral("updXXXXXX.exe")));
    // Without this, destroying the returned object would delete the file it names.
    file->setAutoRemove(false);
    if (!file->open()) {
        if (error)
            *error = file->errorString();
        return nullptr;
    }
    return file;
}

} // namespace UpdatesFolder
