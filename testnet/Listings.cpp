/*
 * Formats members and rooms as marker-separated listing entries, and joins lists of entries up to
 * a byte budget measured in UTF-8.
 */
#include "testnet/Listings.h"

#include <QStringList>

namespace Listings {

QString userEntry(const ListedMember& m)
{
    const QString u = QStringLiteral("{u}");
    return m.name + u + m.rating + u + m.gender + u + m.cam + QStringLiteral("{ue}");
}

QString roomEntry(const ListedRoom& r)
{
    const QString rm = QStringLiteral("{rm}");
    // Short form is name, rating, 0, count; long form inserts owner and greeting after 1.
    QString entry = r.name + rm + QString::number(r.rating) + rm;
    if (r.userRoom)
        entry += QStringLiteral("1") + rm + r.owner + rm + r.greeting + rm;
    else
        entry += QStringLiteral("0") + rm;
    return entry + QString::number(r.users) + QStringLiteral("{re}");
}

QString stateEntry(const ListedRoom& r)
{
    const QString rm = QStringLiteral("{rm}");
    return r.name + rm + QString::number(r.rating) + rm + (r.userRoom ? u'1' : u'0') + rm +
           r.owner + rm + r.greeting + rm + QString::number(r.users);
}

// Counts bytes, not characters: "é" is one QChar but 2 bytes.
qsizetype wireSize(const QString& text)
{
    return text.toUtf8().size();
}

QString join(const QStringList& entries, qsizetype budget)
{
    QString out;
    qsizetype size = 0;
    for (const QString& entry : entries) {
        const qsizetype n = wireSize(entry);
        // Stops at the first entry that does not fit, even if a later, smaller one would. Example:
        // budget 10, entries of 4, 8 and 2 bytes give only the first.
        if (size + n > budget)
            break;
        out += entry;
        size += n;
    }
    return out;
}

} // namespace Listings
