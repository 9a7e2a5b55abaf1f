#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

// Readable failures: GoogleTest prints Qt texts as text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}
