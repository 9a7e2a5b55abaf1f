// Fuzz entry for the readers of what the room service sends: the input is one received piece
// of a room link, read as the room window reads it (the prepared line, its command and its
// parameter text), then given to every reader. None may fail otherwise than by saying so,
// read more users than its bound, or hand back a field that holds a line break.
#include "conversation/RoomProtocol.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

bool oneLine(const QString& text)
{
    return !text.contains(u'\r') && !text.contains(u'\n');
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray piece(reinterpret_cast<const char*>(data), qsizetype(size));
    const CommandFrame::Line line = CommandFrame::ParseLine(piece);
    const QString& params = line.params;

    const RoomState state = RoomLink::ReadRoomState(params);
    check(state.users.users.size() <= RoomLink::MaxUsers);
    if (state.entry != RoomState::Entry::Ok)
        check(state.room == RoomInfo{});
    else
        check(oneLine(state.room.name) && oneLine(state.room.owner));
    for (const RoomUser& user : state.users.users)
        check(oneLine(user.name));
    if (state.entry == RoomState::Entry::Malformed)
        check(state.users.users.isEmpty());

    check(RoomLink::ReadUserList(params).users.size() <= RoomLink::MaxUsers);
    if (const auto user = RoomLink::ReadUserEntered(params))
        check(oneLine(user->name));
    check(oneLine(RoomLink::ReadUserLeft(params)));
    if (const auto text = RoomLink::ReadRoomText(params))
        check(oneLine(text->sender) && oneLine(text->fontSpec));
    if (const auto sound = RoomLink::ReadRoomSound(params))
        check(oneLine(sound->sender));
    if (const auto warning = RoomLink::ReadRoomWarning(params))
        check(oneLine(warning->sender) && oneLine(warning->target));

    // What a window would send back stays parseable as one frame.
    const QByteArray say =
        CommandFrame::BuildFrame(1024, RoomLink::SayParams(QStringLiteral("me"), params,
                                                           QStringLiteral("V{f}clBlack{f}10{f}0")));
    check(say.endsWith("{pe>\r\n") && say.count("\r\n") == 1);
    return 0;
}
