// The room window's dispatcher and user list, offscreen, on a real loopback link to a room
// service that sends the input and then closes. Checked after every line the window is
// handed: the list holds each user once, no more than the readers' bound, no name with a line
// break, and exactly who the room state and the arrivals brought in and the departures did not
// take out; a command outside the room service's vocabulary, or a room state that cannot be
// read, ends the link then and there; the owner's tools show only for the member's own room.
// The window writes nothing but its join, once for each greeting.
#include "FuzzGui.h"
#include "FuzzLink.h"
#include "FuzzMember.h"

#include "conversation/RoomProtocol.h"
#include "core/ParserModule.h"
#include "core/protocol/Commands.h"
#include "ui/conversation/ChatUnit.h"

#include <QAction>
#include <QSet>

namespace {

class Host : public ChatHost
{
public:
    void LogError(const QString& text) override { errors << text; }
    void OpenUrl(const QString&) override {}
    void ViewProfile(const QString&) override {}
    void AddFriend(const QString&) override {}
    void Block(const QString&) override {}
    QString RoomServerAddress() override { return QStringLiteral("127.0.0.1"); }
    quint16 RoomServerPort() override { return FuzzFar::ListenPort(); }
    QString CamStatus() override { return QStringLiteral("1"); }
    QIcon TreeIcon(int) const override { return {}; }
    bool HasCam(const QString&) const override { return false; }
    void OpenPMWindow(const QString&) override {}
    void ViewPublicCam(const QString&) override {}
    void InviteToPrivateChat(const QString&) override {}
    void InviteToPrivateCam(const QString&) override {}

    QStringList errors;
};

bool OneLine(const QString& text)
{
    return !text.contains(u'\r') && !text.contains(u'\n');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzGuiApp();
    FuzzMember m;
    Host host;
    auto* chat =
        new TfrmChat(m.ctx, host, QStringLiteral("me"), QStringLiteral("0"), QStringLiteral("1"));
    FuzzFar service;
    chat->EnterRoom(QStringLiteral("Lobby"));
    FUZZ_CHECK(service.Accept());
    FuzzSpin([&] { return chat->LinkConnected(); });

    // The model, kept beside the window as it is handed each line.
    QStringList users;
    QString room = QStringLiteral("Lobby");
    QString owner;
    QList<QByteArray> joins;
    bool ended = false;
    qsizetype handed = 0;
    QObject observer;
    QObject::connect(
        chat->Socket(), &LineSocket::lineReceived, &observer, [&](const QByteArray& piece) {
            FUZZ_CHECK(!ended);
            handed += piece.size();
            const TPar::Line line = TPar::ParseLine(piece);
            const auto add = [&](const RoomUser& user) {
                if (!users.contains(user.name) && users.size() < RoomLink::MaxUsers)
                    users << user.name;
            };
            if (!IsRoomServiceCommand(line.command)) {
                ended = true;
            } else if (line.command == ROOM_HELLO) {
                joins << TPar::BuildFrame(
                    ROOM_JOIN, RoomLink::JoinParams(room, QStringLiteral("me"), QStringLiteral("0"),
                                                    QStringLiteral("1"), QStringLiteral("1")));
            } else if (line.command == ROOM_JOINED) {
                const RoomState state = RoomLink::ReadRoomState(line.params);
                if (state.entry == RoomState::Entry::Malformed) {
                    ended = true;
                } else {
                    if (state.entry == RoomState::Entry::Ok) {
                        room = state.room.name;
                        owner = state.room.owner;
                    }
                    for (const RoomUser& user : state.users.users)
                        add(user);
                    ended = !state.users.complete;
                }
            } else if (line.command == ROOM_USER_ENTERED && !line.params.isEmpty()) {
                if (const std::optional<RoomUser> user = RoomLink::ReadUserEntered(line.params))
                    add(*user);
            } else if (line.command == ROOM_USER_LEFT) {
                users.removeAll(RoomLink::ReadUserLeft(line.params));
            }
            FUZZ_CHECK(chat->LinkConnected() == !ended);
            // The list keeps its own order (sorted); who is in it is the model's.
            const QStringList listed = chat->Users();
            FUZZ_CHECK(listed.size() == users.size() &&
                       QSet<QString>(listed.begin(), listed.end()) ==
                           QSet<QString>(users.begin(), users.end()));
            for (const QString& name : listed)
                FUZZ_CHECK(OneLine(name));
            FUZZ_CHECK(chat->FRoom == room && chat->FOwner == owner);
            // Case counts: "Me" owns another room.
            if (owner != QStringLiteral("me"))
                FUZZ_CHECK(!chat->ActionBoot->isVisible() && !chat->ActionWarn->isVisible());
            chat->Socket()->flush();
        });

    // The end of the input comes once every line was handed on (or the link has ended).
    const QByteArray input = FuzzBytes(data, size);
    const qsizetype lines = FuzzLinesSize(input);
    service.Send(input);
    FuzzSpin([&] { return ended || handed >= lines; });
    service.EndSending();
    FuzzSpin([&] { return chat->Socket()->state() == LineSocket::State::Closed; });
    service.WaitClosed();

    FUZZ_CHECK(FuzzLines(service.Received()) == joins);
    for (const QByteArray& frame : joins)
        FUZZ_CHECK(FuzzWholeFrame(frame));
    delete chat;
    FuzzSettle();
    return 0;
}
