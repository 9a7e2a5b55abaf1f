/*
 * Tags the reversed UTF-8 bytes with a fixed prefix, and undoes this only for blobs that carry
 * that prefix.
 */
#include "fakes/ProtectorFake.h"

#include <algorithm>

namespace {
const QByteArray tag = QByteArrayLiteral("FAKE:");
}

QByteArray ProtectorFake::protect(const QString& text)
{
    if (failProtect)
        return {};
    QByteArray bytes = text.toUtf8();
    std::reverse(bytes.begin(), bytes.end());
    return tag + bytes;
}

std::optional<QString> ProtectorFake::unprotect(const QByteArray& blob)
{
    if (!blob.startsWith(tag))
        return std::nullopt;
    // For example, "FAKE:cba" yields "abc".
    QByteArray bytes = blob.mid(tag.size());
    std::reverse(bytes.begin(), bytes.end());
    return QString::fromUtf8(bytes);
}
