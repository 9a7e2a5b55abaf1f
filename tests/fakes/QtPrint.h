/*
 * Gives GoogleTest PrintTo overloads that show Qt strings and byte arrays in quotes, and
 * rectangles as size and corner.
 */
#pragma once

#include <QByteArray>
#include <QRect>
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

// For example, QRect(1, 2, 30, 40) prints as 30x40 at 1,2.
inline void PrintTo(const QRect& rect, std::ostream* os)
{
    *os << rect.width() << 'x' << rect.height() << " at " << rect.x() << ',' << rect.y();
}
