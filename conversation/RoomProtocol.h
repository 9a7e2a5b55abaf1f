#pragma once

#include "core/FrameFit.h"
#include "core/protocol/CommandFrame.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The room link without its window: the frames a room window writes and the readers of what
// the room service sends. The readers are plain functions of the parameter text; they keep no
// state, read at most MaxUsers users and take time linear in what they are given.

namespace RoomLink {

// One read of the room link takes at most this many bytes, as the server session's does; a
// longer line arrives in pieces. Without a line end the socket gives up after LineLimit.
constexpr int ReceiveSize = MaxFrameBytes;
constexpr int LineLimit = 65536;
// More users than a frame of ReceiveSize can list are never read.
constexpr qsizetype MaxUsers = 2048;

} // namespace RoomLink

// One user of a room: a UserEntry ("{u}" fields: name, rating, gender, cam status). The cam
// status is not read.
struct RoomUser
{
    QString name;
    int rating = 0; // TRating
    int gender = 0; // TGender

    friend bool operator==(const RoomUser&, const RoomUser&) = default;
};

// A room's users as the room service lists them: UserEntry items separated by "{cl}", empty
// items skipped. A malformed item stops the reading; the users before it are kept.
struct RoomUserList
{
    QList<RoomUser> users;
    bool complete = true;
};

// The room's RoomEntry as the room window reads it: fields 0 (name), 3 (owner) and 4 (the
// greeting, escapes undone) of at least five "{rm}" fields.
struct RoomInfo
{
    QString name;
    QString owner;
    QString greeting;

    friend bool operator==(const RoomInfo&, const RoomInfo&) = default;
};

// ROOM_JOINED: a RoomUserList, "{pr}", the room's RoomEntry.
struct RoomState
{
    enum class Entry
    {
        Missing,  // no "{pr}": no greeting, no owner
        Ok,       // `room` holds it
        Malformed // fewer than five fields: the users are not read
    };
    Entry entry = Entry::Missing;
    RoomInfo room;
    RoomUserList users;
};

struct RoomText // ROOM_TEXT: parameters 0, 2 and 3 of ROOM_SAY as it was sent
{
    QString sender;
    QString text; // escapes undone
    QString fontSpec;
};

struct RoomSound // ROOM_SOUND
{
    QString sender;
    int index = 0; // any number: only 0..50 plays
};

struct RoomWarning // ROOM_WARNING
{
    QString sender;
    QString target;
};

namespace RoomLink {

// --- What a room window sends (parameter texts, every parameter followed by "{p}") ---------

QString JoinParams(const QString& room, const QString& user, const QString& rating,
                   const QString& gender, const QString& camStatus);
// The name, then the name, the escaped text and the FontSpec escaped once more, an empty
// parameter and the FontSpec: "ann{p}ann{p}a{c}b{p}F{p}{p}F{p}" for "a,b".
QString SayParams(const QString& user, const QString& text, const QString& fontSpec);
// Bytes of the whole ROOM_SAY frame (UTF-8, CR LF included), counted without a copy of the
// text: the text goes into it once, escaped.
qsizetype SayFrameBytes(const QString& user, const QString& text, const QString& fontSpec);
QString SoundParams(const QString& user, int index);
QString WarnParams(const QString& owner, const QString& target);
QString BootParams(const QString& room, const QString& target);

// --- What the room service sends -----------------------------------------------------------

// Name, rating and gender of one "{u}" entry; nullopt when one is missing or a number is not
// one.
std::optional<RoomUser> ReadUserEntry(QStringView entry);
RoomUserList ReadUserList(const QString& list);
// Nullopt for fewer than five fields.
std::optional<RoomInfo> ReadRoomEntry(QStringView entry);
// Every "{pr}" a line break: line 0 the user list, line 1 (when there is one) the entry.
RoomState ReadRoomState(const QString& params);
// ROOM_USER_ENTERED: every "{cl}" dropped; nullopt when the entry cannot be read. The caller
// does nothing for an empty parameter text.
std::optional<RoomUser> ReadUserEntered(const QString& params);
// ROOM_USER_LEFT: the whole parameter text up to its first line break, so a name sent with a
// trailing "{p}" is read without the CR it leaves.
QString ReadUserLeft(const QString& params);
std::optional<RoomText> ReadRoomText(const QString& params);
std::optional<RoomSound> ReadRoomSound(const QString& params);
std::optional<RoomWarning> ReadRoomWarning(const QString& params);

// --- What the room window shows -------------------------------------------------------------

QString EnteredText(const QString& user); // "User: (" + user + ") has entered the room" CR LF
QString LeftText(const QString& user);    // "User: (" + user + ") has left the room" CR LF
// sender + " sends " + target + " a warning," + CR + "   (a room owner can boot users from
// the room.)": a lone CR, which the view shows as a line break.
QString WarningText(const RoomWarning& warning);
// The picture of a listed user: the main window's trees' rule.
int UserPicture(const RoomUser& user);

} // namespace RoomLink

// The room creation dialog's rules: the name check, the greeting as it is sent and its limit.
namespace RoomCreation {

constexpr int MaxNameLength = 64;
// Characters of the greeting, a line break counted as two (CR LF), as the text is sent.
constexpr int MaxGreetingLength = 256;

// Digits, ASCII letters and "_" only, and not empty: the logon wizard's name rule.
bool IsValidRoomName(const QString& name);
// The memo's lines (LF-separated) each followed by CR LF; a last empty line after a final
// break is no line, and an empty memo gives empty text.
QString GreetingText(const QString& memoText);
// The memo text's length with each line break counted twice.
qsizetype GreetingLength(QStringView memoText);
// What to remove from the memo text so that it keeps to MaxGreetingLength; nullopt when it
// does. Of what just came in (`change`) the head that fits stays; without a usable change the
// head of the whole text that fits stays. A surrogate pair is never split.
std::optional<FrameFit::Cut> CutGreeting(QStringView memoText,
                                         std::optional<FrameFit::Change> change);
// SRV_CREATE_ROOM's parameters: the member, the room, the rating in decimal, the greeting
// escaped with its marks guarded (CommandFrame::EscapeFreeText).
QString CreateParams(const QString& user, const QString& room, int rating, const QString& greeting);

} // namespace RoomCreation
