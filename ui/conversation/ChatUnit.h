#pragma once

#include "conversation/RoomProtocol.h"
#include "core/MemberContext.h"
#include "core/kivSocket.h"
#include "platform/TextHash.h"
#include "ui/conversation/ConversationHost.h"
#include "ui/conversation/ConversationWindow.h"

#include <QHash>
#include <QString>

#include <unordered_map>

class QListWidget;
class QListWidgetItem;

// The room window: the member chats in one room on a room link of its own to the server's
// address and port. The main window makes it (owner and host) and enters the room; the link
// is never reopened, joining again is a new window. It frees itself when closed, which leaves
// the room.
//   auto* chat = new TfrmChat(ctx, host, userName, rating, sex, mainWindow);
//   chat->EnterRoom("Lobby"); // shows the window and connects
class TfrmChat : public TConversationWindow
{
    Q_OBJECT

public:
    // `userName`, `rating` and `sex` are the member's (TfrmMain::FUserName, FRating, FSex).
    TfrmChat(const MemberContext& ctx, ChatHost& host, const QString& userName,
             const QString& rating, const QString& sex, QWidget* owner = nullptr);
    ~TfrmChat() override;

    QString FRating;
    QString FSex;
    QString FRoom;  // the room's name as the room service names it once joined
    QString FOwner; // the room's owner; empty before the room is joined

    // --- Entering ---------------------------------------------------------------------------
    // The caption, the window shown, "Connecting to Chat room …", and the link.
    void EnterRoom(const QString& room);
    void ConnectRoom();

    // --- Sending ----------------------------------------------------------------------------
    // Writes one frame while the link is up; nothing otherwise.
    void SendRoomCommand(int code, const QString& params);
    void SendJoin();
    // A text whose frame would not fit is refused with a box (false). While the link is down
    // the text is shown with a line that it was not sent.
    bool SendText(const QString& text) override;
    // Played here at once, sent while the link is up.
    void SendSound(int index) override;

    // --- The link ---------------------------------------------------------------------------
    void SocketChangeState(LineSocket::State state);
    void SocketDataAvailable(const QByteArray& piece);
    void ProcessRoomLine(const QString& line);
    void DispatchRoomCommand(int code, const QString& params);
    // The error's text alone to the error log ("Windows Socket Error" for 0), the link
    // closed after its pending output, a beep.
    void ReportSocketError(int code, const QString& description);
    bool LinkConnected() const { return FSocket->isConnected(); }
    bool LinkUp() const override { return LinkConnected(); }
    TkivSocket* Socket() const { return FSocket; }

    // --- What the room service sends (each throws std::invalid_argument when it cannot read
    // what it needs) --------------------------------------------------------------------------
    void LoadRoomState(const QString& params);
    void LoadRoomEntry(const RoomInfo& room);
    void ShowOwnerTools();
    void AddUser(const RoomUser& user);
    void UserEntered(const QString& params);
    void UserLeft(const QString& params);
    void ShowRoomText(const QString& params);
    void ShowRoomSound(const QString& params);
    void ShowWarning(const QString& params);

    // --- The user list ----------------------------------------------------------------------
    // The first selected user; empty for none.
    QString SelectedUser() const;
    // Captions and enabling by the selected user: the seven user actions, and the owner's two.
    void UpdateUserActions();
    void UpdateOwnerActions();
    // The users as listed, in list order.
    QStringList Users() const;
    // The tree picture index an item shows; -1 when the user is not listed.
    int UserPictureOf(const QString& user) const;

    void SetStatusText(const QString& text, int panel = 0);
    QString StatusText(int panel = 0) const;
    void AppendSystemText(const QString& text);

    // --- Handlers ---------------------------------------------------------------------------
    void FormShow() override;
    // Saves as every conversation window does, then closes the link.
    bool FormCloseQuery() override;
    void ActionPMExecute();
    void ActionCamExecute();
    void ActionPChatExecute();
    void ActionPCamExecute();
    void ActionBootExecute();
    void ActionWarnExecute();

    // Widgets and actions of this window's own.
    QWidget* PTop = nullptr;
    TBanner* ImgUrl = nullptr;
    QWidget* PList = nullptr;
    QListWidget* UserList = nullptr;
    QWidget* PBot = nullptr;
    QWidget* PTools = nullptr;
    QLabel* Stat2 = nullptr;
    QMenu* PopList = nullptr;
    QMenu* MenuActions = nullptr;
    QMenu* MenuOwner = nullptr;
    QAction* N4 = nullptr; // the separator above the owner's tools in PopList

    QAction* ActionPM = nullptr;
    QAction* ActionCam = nullptr;
    QAction* ActionPChat = nullptr;
    QAction* ActionPCam = nullptr;
    QAction* ActionBoot = nullptr;
    QAction* ActionWarn = nullptr;

protected:
    QString ActionUser() const override { return SelectedUser(); }
    qsizetype InputRoom() const override;
    // The box's line breaks travel as CR LF.
    qsizetype LineBreakBytes() const override { return FrameFit::LineBreakBytes; }
    bool MemoOutKeyPress(QKeyEvent* event) override;
    bool MemoOutKeyUp(QKeyEvent* event) override;

private:
    void BuildForm();
    void BuildActions();
    void BuildUserList();
    void BuildMenus();
    void CloseLink();
    QListWidgetItem* ItemOf(const QString& user) const;

    ChatHost& m_chatHost;
    TkivSocket* FSocket;
    // Every listed user's item, by name.
    std::unordered_map<QString, QListWidgetItem*, TextHasher, TextEqual> m_userItems;
    bool m_enterSends = false; // the last Enter pressed in the input box was a plain one
};
