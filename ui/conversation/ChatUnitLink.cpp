// The room window's link: entering a room, the socket's states and errors, the dispatcher,
// text, sounds, arrivals, departures and warnings, and the keys of the input box.

#include "ui/conversation/ChatUnit.h"

#include "core/protocol/Commands.h"
#include "platform/Sounds.h"

#include <QAction>
#include <QKeyEvent>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <exception>
#include <stdexcept>
#include <utility>

namespace {

[[noreturn]] void unreadable(const char* what)
{
    throw std::invalid_argument(what);
}

// The input box holds line breaks as LF; they travel as CR LF, as typed lines are kept.
QString WireText(const QString& boxText)
{
    QString text = boxText;
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

} // namespace

// --- Entering --------------------------------------------------------------------------------

void TfrmChat::EnterRoom(const QString& room)
{
    FRoom = room;
    setWindowTitle(QStringLiteral("Chat Room - ") + room);
    show();
    AppendSystemLine(QStringLiteral("Connecting to Chat room ") + room);
    ConnectRoom();
}

void TfrmChat::ConnectRoom()
{
    FSocket->close();
    // The room service listens where the server session connects.
    FSocket->connectToHost(m_chatHost.RoomServerAddress(), m_chatHost.RoomServerPort());
}

void TfrmChat::CloseLink()
{
    FSocket->close();
}

// --- Socket events ---------------------------------------------------------------------------

void TfrmChat::SocketChangeState(LineSocket::State state)
{
    switch (state) {
    case LineSocket::State::Invalid:
    case LineSocket::State::Closed:
        // The window stays as it is; nothing reconnects.
        SetStatusText(QStringLiteral("Chat connection closed"));
        break;
    case LineSocket::State::Connecting:
        SetStatusText(QStringLiteral("Connecting to chat server..."));
        break;
    case LineSocket::State::Connected:
        SetStatusText(QStringLiteral("Connected to chat server..."));
        AppendSystemLine(QStringLiteral("Connected to chat server..."));
        break;
    }
}

void TfrmChat::ReportSocketError(int code, const QString& description)
{
    Log(code == 0 ? QStringLiteral("Windows Socket Error") : description);
    CloseLink();
    if (m_ctx.sounds)
        m_ctx.sounds->beep();
}

void TfrmChat::SocketDataAvailable(const QByteArray& piece)
{
    // Lines that come while the link is not up are ignored.
    if (piece.isEmpty() || !LinkConnected())
        return;
    QString line;
    try {
        line = TPar::PreparedLine(piece);
    } catch (const std::exception&) {
        Log(QStringLiteral("Chat Data Exception"));
        CloseLink();
        return;
    }
    ProcessRoomLine(line);
}

void TfrmChat::ProcessRoomLine(const QString& line)
{
    int code = CMD_INVALID;
    QString params;
    try {
        code = TPar::CommandOf(line);
        params = TPar::ParamsOf(line);
    } catch (const std::exception&) {
        Log(QStringLiteral("Processing Chat Command"));
        CloseLink();
        return;
    }
    if (LinkConnected())
        DispatchRoomCommand(code, params);
}

void TfrmChat::DispatchRoomCommand(int code, const QString& params)
{
    if (!LinkConnected())
        return;
    // A line another member made arrive: its failure is logged and the line dropped, so one
    // member's malformed line cannot drop everyone from the room.
    const auto relayed = [this, &params](void (TfrmChat::*handler)(const QString&)) {
        try {
            (this->*handler)(params);
        } catch (const std::exception&) {
            Log(QStringLiteral("Chat Command"));
        }
    };
    if (!IsRoomServiceCommand(code)) {
        Log(QStringLiteral("Illegal Chat Command"));
        CloseLink();
        return;
    }
    switch (code) {
    case ROOM_HELLO:
        SendJoin();
        return;
    case ROOM_JOINED:
        // The room service's own answer: what cannot be read ends the link.
        try {
            LoadRoomState(params);
        } catch (const std::exception&) {
            Log(QStringLiteral("Chat Command"));
            CloseLink();
            return;
        }
        m_par.PlayEventSound(esAlien);
        return;
    case ROOM_TEXT:
        relayed(&TfrmChat::ShowRoomText);
        return;
    case ROOM_USER_ENTERED:
        relayed(&TfrmChat::UserEntered);
        return;
    case ROOM_USER_LEFT:
        relayed(&TfrmChat::UserLeft);
        return;
    case ROOM_SOUND:
        relayed(&TfrmChat::ShowRoomSound);
        return;
    case ROOM_WARNING:
        relayed(&TfrmChat::ShowWarning);
        return;
    default:
        return;
    }
}

// --- Sending ---------------------------------------------------------------------------------

void TfrmChat::SendRoomCommand(int code, const QString& params)
{
    if (!LinkConnected())
        return;
    if (!FSocket->sendString(TPar::BuildFrame(code, params))) {
        Log(QStringLiteral("Sending Chat Command"));
        CloseLink();
    }
}

void TfrmChat::SendJoin()
{
    // The cam status as it is now, not as it was when the window opened.
    SendRoomCommand(ROOM_JOIN,
                    RoomLink::JoinParams(FRoom, FMyName, FRating, FSex, m_chatHost.CamStatus()));
}

qsizetype TfrmChat::InputRoom() const
{
    return MaxFrameBytes - RoomLink::SayFrameBytes(FMyName, QString(), Looks().OutgoingFontSpec());
}

bool TfrmChat::SendText(const QString& text)
{
    return SendOwnText(text, [&](const QString& fontSpec) {
        SendRoomCommand(ROOM_SAY, RoomLink::SayParams(FMyName, WireText(text), fontSpec));
    });
}

void TfrmChat::SendSound(int index)
{
    SendRoomCommand(ROOM_SOUND_SEND, RoomLink::SoundParams(FMyName, index));
    m_par.PlaySoundNamed(index);
}

// --- What the room service sends -------------------------------------------------------------

void TfrmChat::LoadRoomState(const QString& params)
{
    const RoomState state = RoomLink::ReadRoomState(params);
    if (state.entry == RoomState::Entry::Malformed)
        unreadable("room state: an entry of fewer than five fields");
    if (state.entry == RoomState::Entry::Ok)
        LoadRoomEntry(state.room);
    // The list is not emptied first: a second state adds no one twice.
    for (const RoomUser& user : state.users.users)
        AddUser(user);
    if (!state.users.complete)
        unreadable("room state: a user entry that cannot be read");
}

void TfrmChat::LoadRoomEntry(const RoomInfo& room)
{
    FRoom = room.name;
    FOwner = room.owner;
    AppendSystemLine(room.greeting);
    ShowOwnerTools();
}

void TfrmChat::UserEntered(const QString& params)
{
    if (params.isEmpty())
        return;
    const std::optional<RoomUser> user = RoomLink::ReadUserEntered(params);
    if (!user)
        unreadable("user entered: an entry that cannot be read");
    AddUser(*user);
    AppendSystemText(RoomLink::EnteredText(user->name));
}

void TfrmChat::UserLeft(const QString& params)
{
    const QString name = RoomLink::ReadUserLeft(params);
    AppendSystemText(RoomLink::LeftText(name));
    QListWidgetItem* item = nullptr;
    if (const auto it = m_userItems.find(name); it != m_userItems.end()) {
        item = it->second;
        m_userItems.erase(it);
    }
    // The list would hand the selection on to the next user, and the action picked for the
    // one who left would go to someone the member never chose.
    if (item && (item->isSelected() || UserList->currentItem() == item)) {
        UserList->setCurrentItem(nullptr);
        UserList->clearSelection();
    }
    delete item;
}

void TfrmChat::ShowRoomText(const QString& params)
{
    const std::optional<RoomText> text = RoomLink::ReadRoomText(params);
    if (!text)
        unreadable("room text: missing parameter");
    // With the override on the incoming font stays the theme's, whatever the line carries.
    if (!Looks().TakeReadableIncomingFont(text->fontSpec))
        unreadable("room text: a font whose size or style is not a number");
    MemoIn->ShowIncomingLine(text->sender, DisplayText(text->text));
}

void TfrmChat::ShowRoomSound(const QString& params)
{
    const std::optional<RoomSound> sound = RoomLink::ReadRoomSound(params);
    if (!sound)
        unreadable("room sound: missing parameter or index");
    AppendSystemLine(sound->sender + QStringLiteral(" sent a sound"));
    m_par.PlaySoundNamed(sound->index); // an index outside the table plays nothing
}

void TfrmChat::ShowWarning(const QString& params)
{
    const std::optional<RoomWarning> warning = RoomLink::ReadRoomWarning(params);
    if (!warning)
        unreadable("room warning: missing parameter");
    AppendSystemLine(RoomLink::WarningText(*warning));
}

// --- The input box ---------------------------------------------------------------------------

bool TfrmChat::MemoOutKeyPress(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        InsertTab(MemoOut);
        return true;
    }
    if (!IsEnter(key))
        return false;
    // Ctrl+Enter breaks the line in the box; Enter alone sends on its release. What the press
    // was decides, so Ctrl let go before Enter still only breaks the line.
    m_enterSends = !(event->modifiers() & Qt::ControlModifier);
    if (!m_enterSends) {
        QTextCursor cursor = MemoOut->textCursor();
        cursor.insertText(QStringLiteral("\n"));
        MemoOut->setTextCursor(cursor);
    }
    return true;
}

bool TfrmChat::MemoOutKeyUp(QKeyEvent* event)
{
    if (!IsEnter(event->key()) || event->isAutoRepeat())
        return false;
    const bool send =
        std::exchange(m_enterSends, false) && !(event->modifiers() & Qt::ControlModifier);
    if (send)
        ActionSend->trigger(); // does nothing while the input box is empty
    return true;
}
