#pragma once

#include <QFile>
#include <QString>
#include <memory>

// The "Updates" folder that holds the current download. Whatever runs from it must be the file
// that was checked, so it is a folder only this user can change: mode 0700, owned by the user,
// in a parent that no one else may write.
namespace UpdatesFolder {

inline constexpr char Name[] = "Updates";

// Makes `dir` (with missing parents) and restricts it to its owner; false when it cannot be
// made safe.
bool makePrivate(const QString& dir);

// The folder to use: "Updates" beside the program when the program folder is writable and the
// folder can be made safe there, else `fallback` (the per-user one). Empty when neither works.
QString choose(const QString& programDir, const QString& fallback);

// Deletes every file (hidden ones and links too) in `dir`; subfolders stay. Returns the count.
int clear(const QString& dir);

// A new, empty file "updXXXXXX.exe" in `dir`, created exclusively and open for writing, readable
// and writable by its owner only; null on failure with `error` set.
std::unique_ptr<QFile> MakeTempExeName(const QString& dir, QString* error = nullptr);

} // namespace UpdatesFolder
