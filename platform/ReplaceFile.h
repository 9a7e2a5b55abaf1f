#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Replaces the file at `path` with `bytes` whole, or leaves the old file as it was: the bytes
// go into a temporary file beside it, which is renamed over it only when every byte reached
// the disk. `permissions`, when given, are the temporary file's from the start, so the file
// is never readable by others. False on failure, with the reason in *error when asked for.
bool ReplaceFile(const QString& path, const QByteArray& bytes,
                 QFileDevice::Permissions permissions = {}, QString* error = nullptr);
