/*
 * Builds the parameter strings for room commands sent to the server, reads incoming room frames
 * into RoomUser, RoomInfo, RoomText and similar records, and makes the texts shown for entries,
 * exits and warnings. Records nested inside one parameter are split on marker strings, which
 * become line breaks and are then split by the frame rules. Readers return std::nullopt or a flag
 * instead of throwing on bad input. RoomCreation caps the room greeting by its length with each
 * newline counted as two characters, and builds the create command.
 */
#include "conversation/RoomProtocol.h"

#include "core/DataUnit.h"
#include "core/Listings.h"
#include "core/MessageParams.h"
#include "core/WholeNumber.h"
#include "core/protocol/Commands.h"

namespace RoomLink {

namespace {

const QString UserMark = QStringLiteral("{u}");
const QString RoomMark = QStringLiteral("{rm}");
const QString ListMark = QStringLiteral("{cl}");
const QString StateMark = QStringLiteral("{pr}");

// The lines of a text once every `marker` is a line break; the ParamList rule of the frames.
QStringList linesOf(QString text, const QString& marker)
{
    text.replace(marker, QStringLiteral("\r"));
    return CommandFrame::SplitParams(text);
}

} // namespace

// --- Sending ---------------------------------------------------------------------------------

QString JoinParams(const QString& room, const QString& user, const QString& rating,
                   const QString& gender, const QString& camStatus)
{
    // The field order is fixed: room, user, rating, gender, cam status.
    return CommandFrame::JoinParams({room, user, rating, gender, camStatus});
}

QString SayParams(const QString& user, const QString& text, const QString& fontSpec)
{
    // The inner part goes through the escapes a second time; the escaped text has nothing
    // left that they change.
    const QString inner =
        CommandFrame::JoinParams({user, CommandFrame::EscapeFreeText(text), fontSpec});
    // The user and font spec travel both inside the escaped inner block and as outer fields.
    return CommandFrame::JoinParams({user, CommandFrame::EscapeText(inner), fontSpec});
}

qsizetype SayFrameBytes(const QString& user, const QString& text, const QString& fontSpec)
{
    // Measures the frame with empty text and adds the escaped byte count of the text, so callers
    // can size a text without building the full frame for it.
    return CommandFrame::BuildFrame(ROOM_SAY, SayParams(user, QString(), fontSpec)).size() +
           FrameFit::EscapedBytes(text);
}

QString SoundParams(const QString& user, int index)
{
    return CommandFrame::JoinParams({user, QString::number(index)});
}

QString WarnParams(const QString& owner, const QString& target)
{
    return CommandFrame::JoinParams({owner, target});
}

QString BootParams(const QString& room, const QString& target)
{
    return CommandFrame::JoinParams({room, target});
}

// --- Reading ---------------------------------------------------------------------------------

std::optional<RoomUser> ReadUserEntry(QStringView entry)
{
    const QList<QStringView> fields = entry.split(UserMark);
    // An entry needs name, rating and gender; extra fields are ignored, and a rating or gender
    // that is not a whole number rejects the whole entry.
    if (fields.size() < 3)
        return std::nullopt;
    const std::optional<int> rating = ReadWholeNumber(fields[1].toString(), false);
    const std::optional<int> gender = ReadWholeNumber(fields[2].toString(), false);
    if (!rating || !gender)
        return std::nullopt;
    return RoomUser{fields[0].toString(), *rating, *gender};
}

RoomUserList ReadUserList(const QString& list)
{
    RoomUserList result;
    for (const QString& item : linesOf(list, ListMark)) {
        // Empty items, such as one left by a trailing marker, are skipped without marking the list
        // incomplete.
        if (item.isEmpty())
            continue;
        // The list stops at MaxUsers entries; further users are dropped and complete keeps its
        // value.
        if (result.users.size() == MaxUsers)
            break;
        const std::optional<RoomUser> user = ReadUserEntry(item);
        if (!user) {
            // The first unreadable entry ends the list and flags it incomplete; users read before
            // it are kept.
            result.complete = false;
            break;
        }
        result.users.append(*user);
    }
    return result;
}

std::optional<RoomInfo> ReadRoomEntry(QStringView entry)
{
    const QList<QStringView> fields = entry.split(RoomMark);
    // Only fields 0, 3 and 4 are used; field 4 is free text and is unescaped.
    if (fields.size() < 5)
        return std::nullopt;
    return RoomInfo{fields[0].toString(), fields[3].toString(),
                    CommandFrame::UnescapeFreeText(fields[4].toString())};
}

RoomState ReadRoomState(const QString& params)
{
    RoomState state;
    const QStringList lines = linesOf(params, StateMark);
    // The first line holds the user list and the second the room entry; when the second line is
    // missing, entry and room keep their defaults.
    if (lines.size() >= 2) {
        const std::optional<RoomInfo> room = ReadRoomEntry(lines[1]);
        if (!room) {
            // A malformed room entry returns before the user list is read, so users stays empty.
            state.entry = RoomState::Entry::Malformed;
            return state;
        }
        state.entry = RoomState::Entry::Ok;
        state.room = *room;
    }
    if (!lines.isEmpty())
        state.users = ReadUserList(lines[0]);
    return state;
}

std::optional<RoomUser> ReadUserEntered(const QString& params)
{
    QString entry = ReadParams(params).value(0);
    // List marks are stripped from the entry before it is split into fields.
    entry.remove(ListMark);
    return ReadUserEntry(entry);
}

QString ReadUserLeft(const QString& params)
{
    // Only the first parameter, the user name, is used; if it is missing the result is an empty
    // string.
    return CommandFrame::SplitParams(params).value(0);
}

std::optional<RoomText> ReadRoomText(const QString& params)
{
    const QStringList p = ReadParams(params);
    if (p.size() < 4)
        return std::nullopt;
    // The second parameter is skipped, the text is unescaped, and the last field is kept as given.
    return RoomText{p[0], CommandFrame::UnescapeFreeText(p[2]), p[3]};
}

std::optional<RoomSound> ReadRoomSound(const QString& params)
{
    const QStringList p = ReadParams(params);
    if (p.size() < 2)
        return std::nullopt;
    const std::optional<int> index = ReadWholeNumber(p[1], false);
    if (!index)
        return std::nullopt;
    return RoomSound{p[0], *index};
}

std::optional<RoomWarning> ReadRoomWarning(const QString& params)
{
    const QStringList p = ReadParams(params);
    if (p.size() < 2)
        return std::nullopt;
    return RoomWarning{p[0], p[1]};
}

// --- Showing ---------------------------------------------------------------------------------

QString EnteredText(const QString& user)
{
    return QStringLiteral("User: (") + user + QStringLiteral(") has entered the room\r\n");
}

QString LeftText(const QString& user)
{
    return QStringLiteral("User: (") + user + QStringLiteral(") has left the room\r\n");
}

QString WarningText(const RoomWarning& warning)
{
    // The "\r" puts the bracketed note on a second line.
    return warning.sender + QStringLiteral(" sends ") + warning.target +
           QStringLiteral(" a warning,\r   (a room owner can boot users from the room.)");
}

int UserPicture(const RoomUser& user)
{
    // The picture index depends only on rating and gender.
    return UserImageIndex(user.rating, user.gender);
}

} // namespace RoomLink

namespace RoomCreation {

namespace {

// Characters [0, result) of `text` whose greeting length stays within `limit`.
qsizetype fittingChars(QStringView text, qsizetype limit)
{
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype units =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        // Each newline costs two because GreetingText sends it as "\r\n", and a surrogate pair is
        // taken or left whole; for "ab\nc" with limit 3 the newline would bring the total to 4, so
        // 2 is returned.
        const qsizetype cost = text[i] == u'\n' ? 2 : units;
        if (used + cost > limit)
            break;
        used += cost;
        i += units;
    }
    return i;
}

} // namespace

bool IsValidRoomName(const QString& name)
{
    // Room names follow the same rule as user names.
    return IsValidUserName(name);
}

QString GreetingText(const QString& memoText)
{
    if (memoText.isEmpty())
        return {};
    QStringList lines = memoText.split(u'\n');
    // A final newline would leave an empty last line; dropping it stops the greeting ending in an
    // extra "\r\n", so "hi\n" and "hi" both become "hi\r\n".
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

qsizetype GreetingLength(QStringView memoText)
{
    // The text length plus one for each newline, since each is sent as two characters.
    return memoText.size() + memoText.count(u'\n');
}

std::optional<FrameFit::Cut> CutGreeting(QStringView memoText,
                                         std::optional<FrameFit::Change> change)
{
    const qsizetype length = GreetingLength(memoText);
    // No cut is needed when the greeting fits.
    if (length <= MaxGreetingLength)
        return std::nullopt;
    if (change && change->at >= 0 && change->added > 0 &&
        change->at + change->added <= memoText.size()) {
        const QStringView inserted = memoText.mid(change->at, change->added);
        // rest is the length of everything except the insertion; if that fits, only the
        // insertion's tail is cut. With a limit of 10 and a length-12 text whose 4-character
        // insertion has no newlines, rest is 8 and the first 2 inserted characters stay.
        const qsizetype rest = length - GreetingLength(inserted);
        if (rest <= MaxGreetingLength)
            return FrameFit::Cut{change->at + fittingChars(inserted, MaxGreetingLength - rest),
                                 change->at + change->added};
    }
    // Otherwise the text is cut from the end of its longest fitting head to its end.
    return FrameFit::Cut{fittingChars(memoText, MaxGreetingLength), memoText.size()};
}

QString CreateParams(const QString& user, const QString& room, int rating, const QString& greeting)
{
    return CommandFrame::JoinParams(
        {user, room, QString::number(rating), CommandFrame::EscapeFreeText(greeting)});
}

} // namespace RoomCreation
