// The main window's side of the chat rooms: the room window it opens (one room at a time),
// room creation and the search for a member through the server with their answers.

#include "core/protocol/Commands.h"
#include "platform/Prompts.h"
#include "ui/conversation/ChatUnit.h"
#include "ui/main/CreateChat.h"
#include "ui/main/Main.h"

#include <stdexcept>

namespace {

QStringList paramsOrThrow(const QString& params, qsizetype count)
{
    const QStringList p = CommandFrame::SplitParams(params);
    if (p.size() < count)
        throw std::invalid_argument("room reply: missing parameter");
    return p;
}

} // namespace

// --- Room creation ------------------------------------------------------------------------------

void TfrmMain::ActionCreateRoomExecute()
{
    auto* dialog = new TfrmCreateRoom(
        m_ctx,
        [this](const QString& room, int rating, const QString& greeting) {
            return CreateRoom(room, rating, greeting);
        },
        this);
    AddForm(dialog);
    dialog->show();
}

// --- The room window ---------------------------------------------------------------------------

// The room service is where the session is: a server confirmed in the preferences while logged
// on serves the next connect only.
QString TfrmMain::RoomServerAddress()
{
    if (m_session->IsConnected())
        return m_session->Server().peerAddress().toString();
    return m_settings.FServerIP;
}

quint16 TfrmMain::RoomServerPort()
{
    if (m_session->IsConnected())
        return m_session->Server().peerPort();
    // A port that is no port leaves 0, whose refused connection the room window reports.
    bool ok = false;
    const uint port = m_settings.FServerPort.toUInt(&ok);
    return ok && port <= 65535 ? quint16(port) : 0;
}

QString TfrmMain::CamStatus()
{
    return m_session->FCamStatus;
}

void TfrmMain::JoinRoom(const QString& room)
{
    // One room at a time; a window already closing is on its way out of its room.
    const auto openRoom = [this] {
        return FindFormStartingWith(QStringLiteral("frmChat"),
                                    [](QWidget* w) { return w->isVisible(); });
    };
    if (openRoom()) {
        // A join that comes while the member is asked is asked inside that box, no deeper.
        if (!m_ctx.prompts || m_changeRoomBoxes >= MaxChangeRoomBoxes)
            return;
        ++m_changeRoomBoxes;
        const QPointer<TfrmMain> alive(this);
        const Prompts::Answer answer = m_ctx.prompts->message(
            this, QStringLiteral("Change Chat Room?"),
            QStringLiteral("You can only be in one chat room at a time. Change to new room?"),
            Prompts::Icon::Question, Prompts::Buttons::YesNo);
        if (!alive)
            return;
        --m_changeRoomBoxes;
        if (answer != Prompts::Answer::Yes)
            return;
        // The box's loop hands on server lines, and another join may have closed the window
        // asked about and opened one of its own: the window open now is the one that goes.
        if (QWidget* open = openRoom())
            open->close(); // leaves its room
    }
    auto* chat =
        new TfrmChat(m_ctx, *this, m_settings.FUserName, m_settings.FRating, m_settings.FSex, this);
    AddForm(chat);
    chat->EnterRoom(room);
}

// --- Through the server ------------------------------------------------------------------------

bool TfrmMain::CreateRoom(const QString& room, int rating, const QString& greeting)
{
    if (!m_session->IsConnected())
        return false;
    m_session->SendServerCommand(
        SRV_CREATE_ROOM, RoomCreation::CreateParams(m_settings.FUserName, room, rating, greeting));
    return true;
}

void TfrmMain::FindUserInChat(const QString& user)
{
    if (m_session->IsConnected())
        m_session->SendServerCommand(SRV_FIND_USER, CommandFrame::JoinParams({user}));
}

void TfrmMain::HandleRoomReply(int code, const QString& params)
{
    switch (code) {
    case SRV_ROOM_CREATED:
        RoomCreated(params);
        return;
    case SRV_USER_IN_ROOM:
        UserInRoom(params);
        return;
    case SRV_USER_NOT_IN_ROOM:
        UserNotInRoom(params);
        return;
    default:
        return;
    }
}

void TfrmMain::RoomCreated(const QString& params)
{
    const QStringList p = paramsOrThrow(params, 2);
    // An empty listing leaves the Chat tree as it is; the room is joined all the same.
    if (!p[1].isEmpty())
        m_trees->LoadRoomList(p[1]);
    JoinRoom(p[0]);
}

void TfrmMain::UserInRoom(const QString& params)
{
    const QStringList p = paramsOrThrow(params, 2);
    if (!m_ctx.prompts)
        return;
    m_roomQuestions.Add(this, p.mid(0, 2), [this](const QStringList& question) {
        const QPointer<TfrmMain> alive(this);
        const Prompts::Answer answer = m_ctx.prompts->message(
            this, QStringLiteral("Join Chat Room?"),
            question[0] + QStringLiteral(" is currently in the ") + question[1] +
                QStringLiteral(" chat room, would you like to join them?"),
            Prompts::Icon::Question, Prompts::Buttons::YesNo);
        if (alive && answer == Prompts::Answer::Yes)
            JoinRoom(question[1]);
    });
}

void TfrmMain::UserNotInRoom(const QString& params)
{
    const QStringList p = paramsOrThrow(params, 1);
    PopInfo(p[0] + QStringLiteral(" is not currently in a chat room."));
}
