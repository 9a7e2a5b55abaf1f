// The readers of what the room service sends: the input is one received piece of a room link,
// read as the room window reads it (the prepared line, its command and its parameter text),
// then given to every reader. None may fail otherwise than by saying so, read more users than
// its bound, or hand back a field that holds a line break.
#include "FuzzInput.h"

#include "conversation/RoomProtocol.h"
#include "core/protocol/Commands.h"

namespace {

bool oneLine(const QString& text)
{
    return !text.contains(u'\r') && !text.contains(u'\n');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CommandFrame::Line line = CommandFrame::ParseLine(FuzzBytes(data, size));
    const QString& params = line.params;

    const RoomState state = RoomLink::ReadRoomState(params);
    FUZZ_CHECK(state.users.users.size() <= RoomLink::MaxUsers);
    if (state.entry != RoomState::Entry::Ok)
        FUZZ_CHECK(state.room == RoomInfo{});
    else
        FUZZ_CHECK(oneLine(state.room.name) && oneLine(state.room.owner));
    for (const RoomUser& user : state.users.users)
        FUZZ_CHECK(oneLine(user.name));
    if (state.entry == RoomState::Entry::Malformed)
        FUZZ_CHECK(state.users.users.isEmpty());

    FUZZ_CHECK(RoomLink::ReadUserList(params).users.size() <= RoomLink::MaxUsers);
    if (const auto user = RoomLink::ReadUserEntered(params))
        FUZZ_CHECK(oneLine(user->name));
    FUZZ_CHECK(oneLine(RoomLink::ReadUserLeft(params)));
    if (const auto text = RoomLink::ReadRoomText(params))
        FUZZ_CHECK(oneLine(text->sender) && oneLine(text->fontSpec));
    if (const auto sound = RoomLink::ReadRoomSound(params))
        FUZZ_CHECK(oneLine(sound->sender));
    if (const auto warning = RoomLink::ReadRoomWarning(params))
        FUZZ_CHECK(oneLine(warning->sender) && oneLine(warning->target));

    // What a window would send back stays one frame.
    const QByteArray say = CommandFrame::BuildFrame(
        ROOM_SAY,
        RoomLink::SayParams(QStringLiteral("me"), params, QStringLiteral("V{f}clBlack{f}10{f}0")));
    FUZZ_CHECK(say.endsWith("{pe>\r\n") && say.count("\r\n") == 1);
    return 0;
}
