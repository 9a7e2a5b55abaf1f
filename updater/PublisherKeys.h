#pragma once

#include "updater/Signature.h"

#include <QList>
#include <QString>

// Where the updater learns whose signature it trusts: the key compiled into the build and the
// file "publisher.key" installed beside the program. Never the server, the download or the
// command line.
namespace PublisherKeys {

inline constexpr char FileName[] = "publisher.key";

// Hex public keys separated by blanks, commas or lines; '#' starts a comment. Text that is not a
// key is skipped, and `rejected` counts it.
QList<CodeSignature::PublisherKey> parse(const QString& text, int* rejected = nullptr);

// The keys of a file that only its owner (root or this user) can change; a file that others may
// write is ignored, since anyone who can write it could sign installers.
QList<CodeSignature::PublisherKey> fromFile(const QString& path, QString* problem = nullptr);

// The compiled-in key plus the file beside the program in `programDir`.
QList<CodeSignature::PublisherKey> configured(const QString& programDir);

} // namespace PublisherKeys
