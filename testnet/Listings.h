#pragma once

#include <QList>
#include <QString>

// A member as the online listing shows it: rating, gender and cam status are the digits the
// client sent, kept as decimal text.
struct ListedMember
{
    QString name;
    QString rating = QStringLiteral("0");
    QString gender = QStringLiteral("0");
    QString cam = QStringLiteral("0");
};

// A room of the main server's room list. Rooms of the network go out in the short form,
// rooms that members created in the long form with owner and greeting.
struct ListedRoom
{
    QString name;
    int rating = 0;
    bool userRoom = false;
    QString owner;
    QString greeting; // escaped, as the creator's client sent it
    int users = 0;
};

namespace Listings {

QString userEntry(const ListedMember& member);
QString roomEntry(const ListedRoom& room);
// The room's entry as a member who joins it gets it: always the long form (name, rating,
// kind, owner, greeting, user count), without "{re}".
QString stateEntry(const ListedRoom& room);

// The entries joined in order while their UTF-8 size stays within budget bytes: a listing
// too large is cut after its last whole entry.
QString join(const QStringList& entries, qsizetype budget);

// UTF-8 size of a text, what it takes on the wire.
qsizetype wireSize(const QString& text);

} // namespace Listings
