#pragma once

#include "updater/Signature.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// Small file helpers shared by the updater tests.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `content` with the trailer of `secretKey` appended, made through a scratch file.
inline QByteArray signedBytes(const QString& scratch, const QByteArray& content,
                              const QByteArray& secretKey)
{
    if (!writeFile(scratch, content) || !CodeSignature::signFile(scratch, secretKey))
        return {};
    const QByteArray result = readFile(scratch);
    QFile::remove(scratch);
    return result;
}

// Content that is not all one byte, so a changed byte shows, and longer than one read piece.
inline QByteArray sampleContent(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 7) & 0xff);
    return bytes;
}
