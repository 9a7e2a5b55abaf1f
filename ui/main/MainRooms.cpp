// The main window's side of the chat rooms: the room window it opens (one room at a time),
// room creation and the search for a member through the server with their answers, and the
// actions that reach them from the menus and the trees.

#include "core/protocol/Commands.h"
#include "platform/Prompts.h"
#include "ui/conversation/ChatUnit.h"
#include "ui/main/CreateChat.h"
#include "ui/main/Main.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <stdexcept>

namespace {

const QString FindSeparatorName = QStringLiteral("NFindInChat");

// The selected node's caption when it is a user (a node with a parent); else empty.
QString selectedUser(const QTreeWidget* tree)
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (selected.isEmpty() || !selected.first()->parent())
        return {};
    return selected.first()->text(0);
}

// "Find " + user + " in Chat" for a user, the plain caption without one.
void showFind(QAction* action, const QString& user)
{
    action->setText(user.isEmpty() ? QStringLiteral("Find in Chat")
                                   : QStringLiteral("Find ") + user + QStringLiteral(" in Chat"));
    action->setEnabled(!user.isEmpty());
    action->setVisible(true);
}

QStringList paramsOrThrow(const QString& params, qsizetype count)
{
    const QStringList p = CommandFrame::SplitParams(params);
    if (p.size() < count)
        throw std::invalid_argument("room reply: missing parameter");
    return p;
}

} // namespace

// --- The actions -------------------------------------------------------------------------------

void TfrmMain::BuildRoomActions()
{
    auto make = [this](const char* name, const QString& caption) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        return action;
    };
    ActionCreateRoom = make("ActionCreateRoom", QStringLiteral("Create Chat Room"));
    connect(ActionCreateRoom, &QAction::triggered, this, [this] { ActionCreateRoomExecute(); });
    ActionFindChat = make("ActionFindChat", QStringLiteral("Find in Chat"));
    ActionCFindInChat = make("ActionCFindInChat", QStringLiteral("Find in Chat"));
    ActionFFindInChat = make("ActionFFindInChat", QStringLiteral("Find in Chat"));
    // Each acts on its tree's selected name, which a menu's opening stored.
    connect(ActionFindChat, &QAction::triggered, this, [this] {
        if (!FSelOnline.isEmpty())
            FindUserInChat(FSelOnline);
    });
    connect(ActionCFindInChat, &QAction::triggered, this, [this] {
        if (!FSelCam.isEmpty())
            FindUserInChat(FSelCam);
    });
    connect(ActionFFindInChat, &QAction::triggered, this, [this] {
        if (!FSelFriend.isEmpty())
            FindUserInChat(FSelFriend);
    });
    for (QAction* find : {ActionFindChat, ActionCFindInChat, ActionFFindInChat})
        find->setEnabled(false);

    // "Actions" stands between "General" and "Options".
    Actions1 = new QMenu(QStringLiteral("Actions"), this);
    Actions1->setObjectName("Actions1");
    Actions1->addAction(ActionCreateRoom);
    QAction* separator = Actions1->addSeparator();
    separator->setObjectName(FindSeparatorName);
    Actions1->addAction(ActionFindChat);
    Actions1->addAction(ActionFFindInChat);
    Actions1->addAction(ActionCFindInChat);
    Actions1->addSeparator();
    Actions1->addAction(ActionAudioWiz);
    connect(Actions1, &QMenu::aboutToShow, this, [this] { UpdateActionsMenu(); });
    QAction* before = nullptr;
    for (QAction* top : menuBar()->actions()) {
        if (top->text() == QStringLiteral("Options"))
            before = top;
    }
    menuBar()->insertMenu(before, Actions1);
    UpdateActionsMenu();

    // The trees with popups select the node under a right-click first.
    struct Popup
    {
        QTreeWidget* tree;
        QMenu** menu;
        const char* name;
        QAction* find;
        void (TfrmMain::*update)();
    };
    const Popup popups[] = {
        {OnTree, &PopOnline, "PopOnline", ActionFindChat, &TfrmMain::UpdateOnlineActions},
        {CamTree, &PopCams, "PopCams", ActionCFindInChat, &TfrmMain::UpdateCamActions},
        {FriendTree, &PopFriends, "PopFriends", ActionFFindInChat, &TfrmMain::UpdateFriendActions},
    };
    for (const Popup& p : popups) {
        auto* menu = new QMenu(this);
        menu->setObjectName(p.name);
        menu->addAction(p.find);
        *p.menu = menu;
        QTreeWidget* tree = p.tree;
        const auto update = p.update;
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QWidget::customContextMenuRequested, this,
                [this, tree, menu, update](const QPoint& at) {
                    if (QTreeWidgetItem* item = tree->itemAt(at))
                        tree->setCurrentItem(item);
                    (this->*update)();
                    menu->popup(tree->viewport()->mapToGlobal(at));
                });
    }
}

void TfrmMain::UpdateActionsMenu()
{
    QAction* separator = Actions1->findChild<QAction*>(FindSeparatorName);
    for (QAction* hidden : {separator, ActionFindChat, ActionCFindInChat, ActionFFindInChat}) {
        if (hidden)
            hidden->setVisible(false);
    }
    switch (PageControl1->currentIndex()) {
    case 0:
        UpdateOnlineActions();
        break;
    case 1:
        UpdateCamActions();
        break;
    case 3:
        UpdateFriendActions();
        break;
    default:
        return; // the Chat tab: only the fixed items
    }
    if (separator)
        separator->setVisible(true);
}

void TfrmMain::UpdateOnlineActions()
{
    FSelOnline = selectedUser(OnTree);
    showFind(ActionFindChat, FSelOnline);
}

void TfrmMain::UpdateCamActions()
{
    FSelCam = selectedUser(CamTree);
    showFind(ActionCFindInChat, FSelCam);
}

void TfrmMain::UpdateFriendActions()
{
    FSelFriend = selectedUser(FriendTree);
    showFind(ActionFFindInChat, FSelFriend);
}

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

QString TfrmMain::RoomServerAddress()
{
    return m_settings.FServerIP;
}

quint16 TfrmMain::RoomServerPort()
{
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
    QWidget* open =
        FindFormStartingWith(QStringLiteral("frmChat"), [](QWidget* w) { return w->isVisible(); });
    if (open) {
        const Prompts::Answer answer =
            m_ctx.prompts ? m_ctx.prompts->message(
                                this, QStringLiteral("Change Chat Room?"),
                                QStringLiteral("You can only be in one chat room at a time. "
                                               "Change to new room?"),
                                Prompts::Icon::Question, Prompts::Buttons::YesNo)
                          : Prompts::Answer::No;
        if (answer != Prompts::Answer::Yes)
            return;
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
    const Prompts::Answer answer =
        m_ctx.prompts->message(this, QStringLiteral("Join Chat Room?"),
                               p[0] + QStringLiteral(" is currently in the ") + p[1] +
                                   QStringLiteral(" chat room, would you like to join them?"),
                               Prompts::Icon::Question, Prompts::Buttons::YesNo);
    if (answer == Prompts::Answer::Yes)
        JoinRoom(p[1]);
}

void TfrmMain::UserNotInRoom(const QString& params)
{
    const QStringList p = paramsOrThrow(params, 1);
    PopInfo(p[0] + QStringLiteral(" is not currently in a chat room."));
}
