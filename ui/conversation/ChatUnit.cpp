// The room window: the form, its menus and actions, the user list, showing and closing. The
// room link itself (socket events, the dispatcher, text, sounds, arrivals and departures) is
// in ChatUnitLink.cpp.

#include "ui/conversation/ChatUnit.h"

#include "core/protocol/Commands.h"
#include "ui/platform/RowImageDelegate.h"
#include "ui/platform/SteadyScrollBar.h"

#include <QAction>
#include <QBitmap>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The form description passed to TConversationWindow: object name, class name, caption, two sizes
// and the help page.
const TConversationWindow::Form ChatForm{
    QStringLiteral("frmChat"),
    QStringLiteral("TfrmChat"),
    QStringLiteral("Chat Room"),
    QSize(560, 420),
    QSize(640, 480),
    QStringLiteral("help/chat.html"),
};
constexpr TColor clRoomInput = 0x00DEC4B0; // the panel around the input box
constexpr int StatusPanelWidth = 200;
constexpr int UserListWidth = 150;
// AddUser stores the picture index on each item, and UserPictureOf reads it back.
constexpr int PictureRole = Qt::UserRole; // the tree picture index of a listed user

// The list keeps itself sorted by caption, as a person reads names.
class UserItem : public QListWidgetItem
{
public:
    using QListWidgetItem::QListWidgetItem;
    // Names are compared without case first, and only a tie falls back to a case-sensitive
    // compare, so names differing only in case still have a strict order. For example, "bob"
    // against "Bob" ties, then 'B' (66) sorts before 'b' (98), so "Bob" is listed first.
    bool operator<(const QListWidgetItem& other) const override
    {
        const int c = text().compare(other.text(), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : text() < other.text();
    }
};

} // namespace

TfrmChat::TfrmChat(const MemberContext& ctx, ChatHost& host, const QString& userName,
                   const QString& rating, const QString& sex, QWidget* owner)
    : TConversationWindow(ctx, host, userName, owner, ChatForm), FRating(rating), FSex(sex),
      m_chatHost(host), FSocket(new TkivSocket(this))
{
    // Line mode with the room link's receive size and line limit, all set before ConnectRoom opens
    // the socket, so every lineReceived signal carries one line for SocketDataAvailable.
    FSocket->setReceiveSize(RoomLink::ReceiveSize);
    FSocket->setLineLimit(RoomLink::LineLimit);
    FSocket->setLineMode(true);
    // The socket is a child of the window, and these three connections are the ones the destructor
    // removes.
    connect(FSocket, &LineSocket::stateChanged, this, &TfrmChat::SocketChangeState);
    connect(FSocket, &LineSocket::errorOccurred, this, &TfrmChat::ReportSocketError);
    connect(FSocket, &LineSocket::lineReceived, this, &TfrmChat::SocketDataAvailable);

    // BuildForm creates every widget and action that later methods dereference without checks
    // (UserList, ActionBoot, N4, Stat2), so it must run here, before any line can arrive.
    BuildForm();
    FinishBuilding();
}

// Disconnecting from this window removes all three connections made in the constructor at once.
TfrmChat::~TfrmChat()
{
    // The socket is the window's: it must not call back while the window goes.
    FSocket->disconnect(this);
}

// --- The form --------------------------------------------------------------------------------

void TfrmChat::BuildActions()
{
    // The shared actions must exist before the loop below, which disables ActionFriend,
    // ActionBlock and ActionProfile together with this window's own actions.
    BuildSharedActions(QStringLiteral("Close Chat"), QStringLiteral("Help on Chat"));
    ActionHelp->setText(QStringLiteral("Help on Chat"));
    ActionProfile->setToolTip(QString());
    ActionFriend->setToolTip(QString());
    ActionBlock->setToolTip(QString());
    using W = TfrmChat;
    // Each handler checks the selection again itself, because a double-click on the list calls
    // ActionPMExecute directly, whatever the action's enabled state.
    ActionPM = MakeAction(QStringLiteral("ActionPM"), QStringLiteral("Private Message"), {},
                          &W::ActionPMExecute);
    ActionCam = MakeAction(QStringLiteral("ActionCam"), QStringLiteral("View Cam"), {},
                           &W::ActionCamExecute);
    ActionPChat = MakeAction(QStringLiteral("ActionPChat"),
                             QStringLiteral("Invite to Private Chat"), {}, &W::ActionPChatExecute);
    ActionPCam = MakeAction(QStringLiteral("ActionPCam"), QStringLiteral("Invite to Private Cam"),
                            {}, &W::ActionPCamExecute);
    ActionBoot = MakeAction(QStringLiteral("ActionBoot"), QStringLiteral("Boot User"), {},
                            &W::ActionBootExecute);
    ActionWarn = MakeAction(QStringLiteral("ActionWarn"), QStringLiteral("Warn User"), {},
                            &W::ActionWarnExecute);
    // Every user action waits for a selected user; the owner's wait for the owner too.
    for (QAction* action : {ActionPM, ActionFriend, ActionBlock, ActionCam, ActionProfile,
                            ActionPChat, ActionPCam, ActionBoot, ActionWarn})
        action->setEnabled(false);
    // Boot and Warn stay hidden until ShowOwnerTools finds that the member owns the room; N4 is
    // hidden with them in BuildMenus.
    ActionBoot->setVisible(false);
    ActionWarn->setVisible(false);
}

void TfrmChat::BuildForm()
{
    // Actions come first: the help button, the tool strip and BuildMenus all use them.
    BuildActions();
    QVBoxLayout* column = BuildFrame();

    PTop = BuildBannerPanel(ImgUrl);
    column->addWidget(PTop);

    auto* middle = new QWidget(PMain);
    middle->setObjectName(QStringLiteral("PMiddle"));
    auto* row = new QHBoxLayout(middle);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    BuildViewPanel(ConversationKind::Room);
    FillWith(PMid, clKivPanel);
    // The view panel takes all spare width (stretch 1); the user list beside it keeps its fixed
    // width of 150.
    row->addWidget(PMid, 1);
    BuildUserList();
    row->addWidget(PList);
    column->addWidget(middle, 1);

    PBot = new QWidget(PMain);
    PBot->setObjectName(QStringLiteral("PBot"));
    // The bottom panel has a fixed height of 82: the tool strip keeps its own height, and the
    // input strip gets the rest (stretch 1).
    PBot->setFixedHeight(82);
    FillWith(PBot, clRoomInput);
    auto* bottom = new QVBoxLayout(PBot);
    bottom->setContentsMargins(2, 2, 2, 2);
    bottom->setSpacing(2);
    PTools = BuildToolStrip(PBot, QStringLiteral("PTools"));
    MemoIn->SetToolBarPanel(PBot); // the picker opens above the whole input panel
    // The picker's button shows its first emoticon; the action keeps the form's caption. The
    // pictures lie on pure white, their key colour: the button shows the face alone.
    if (ToolButton1) {
        // A missing or unreadable file yields a null pixmap; the mask is then skipped, and the
        // button gets an empty icon.
        QPixmap face(IconsDir(m_ctx) + QStringLiteral("1.bmp"));
        if (!face.isNull())
            face.setMask(face.createMaskFromColor(Qt::white, Qt::MaskInColor));
        ToolButton1->setIcon(QIcon(face));
        ToolButton1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    // The font button runs the font dialog; its arrow opens the font menu.
    ToolBFont->setObjectName(QStringLiteral("ToolButton2"));
    ToolBFont->setToolTip(QStringLiteral("Change My Font"));
    // MenuButtonPopup splits the button: the main part emits clicked, which triggers the input
    // box's font action, and the arrow opens the button's menu.
    ToolBFont->setPopupMode(QToolButton::MenuButtonPopup);
    connect(ToolBFont, &QToolButton::clicked, MemoIn->ActionFont, &QAction::trigger);
    ComboSound->setToolTip(QStringLiteral("Send a Sound"));
    auto* help = new QToolButton(PTools);
    help->setObjectName(QStringLiteral("ToolBHelp"));
    help->setDefaultAction(ActionHelp);
    help->setText(QStringLiteral("Help"));
    if (auto* tools = qobject_cast<QHBoxLayout*>(PTools->layout()))
        tools->insertWidget(tools->indexOf(ComboSound) + 1, help);
    bottom->addWidget(PTools);
    auto* input = new QWidget(PBot);
    input->setObjectName(QStringLiteral("PMemoOut"));
    BuildInputStrip(input);
    DimDisabledTextOn(SendButton, clRoomInput);
    bottom->addWidget(input, 1);
    column->addWidget(PBot);

    BuildStatusLabel();
    // Two status panels of 200 each: Stat is panel 0 and Stat2 is every other panel number.
    Stat->setFixedWidth(StatusPanelWidth);
    Stat2 = new QLabel(this);
    Stat2->setObjectName(QStringLiteral("Stat2"));
    Stat2->setTextFormat(Qt::PlainText);
    Stat2->setFixedWidth(StatusPanelWidth);
    statusBar()->addWidget(Stat2);
    // Menus come last because they add the input box's themes menu and the actions built above.
    BuildMenus();
}

void TfrmChat::BuildUserList()
{
    PList = new QWidget(PMain);
    PList->setObjectName(QStringLiteral("PList"));
    PList->setFixedWidth(UserListWidth);
    FillWith(PList, clKivPanel);
    auto* layout = new QVBoxLayout(PList);
    layout->setContentsMargins(0, 0, 0, 0);
    UserList = new QListWidget(PList);
    UserList->setObjectName(QStringLiteral("UserList"));
    UserList->setIconSize(QSize(16, 16));
    // With sorting on, every added item is placed by UserItem::operator<, so the list order is by
    // name, not by arrival.
    UserList->setSortingEnabled(true);
    // Every row is one line with a picture of the same size: the list lays out its rows
    // from the first one's size instead of measuring every name at each arrival.
    UserList->setUniformItemSizes(true);
    // Each arrival and departure lays the rows out again and draws every row in sight anew:
    // the rows drawn before are copied, and the bar is drawn only when its handle moves.
    UserList->setItemDelegate(new RowImageDelegate(UserList));
    UserList->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, UserList));
    // Names are never edited in place.
    UserList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    UserList->setContextMenuPolicy(Qt::CustomContextMenu);
    // A double-click selects the row first, so ActionPMExecute finds that user as the selection.
    connect(UserList, &QListWidget::itemDoubleClicked, this, [this] { ActionPMExecute(); });
    connect(UserList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A right-click on a row selects it before the menu opens, so aboutToShow captions the
        // menu for that row. A right-click on empty space keeps the current selection.
        if (QListWidgetItem* item = UserList->itemAt(at))
            UserList->setCurrentItem(item);
        PopList->popup(UserList->viewport()->mapToGlobal(at));
    });
    layout->addWidget(UserList);
}

void TfrmChat::BuildMenus()
{
    BuildMenuBar();
    MainMenu1->addMenu(MemoIn->ThemesMenu());
    MenuActions = MainMenu1->addMenu(QStringLiteral("Actions"));
    MenuActions->setObjectName(QStringLiteral("Actions1"));
    MenuActions->addAction(ActionProfile);
    MenuActions->addAction(ActionFriend);
    MenuActions->addSeparator();
    MenuActions->addAction(ActionPM);
    MenuActions->addAction(ActionPChat);
    MenuActions->addSeparator();
    MenuActions->addAction(ActionPCam);
    MenuActions->addSeparator();
    MenuActions->addAction(ActionBlock);
    // Captions and enabling are refreshed each time the menu opens, not on every selection change.
    connect(MenuActions, &QMenu::aboutToShow, this, &TfrmChat::UpdateUserActions);
    MenuOwner = MainMenu1->addMenu(QStringLiteral("Chat Owner"));
    MenuOwner->setObjectName(QStringLiteral("ChatOwner1"));
    MenuOwner->addAction(ActionWarn);
    MenuOwner->addAction(ActionBoot);
    connect(MenuOwner, &QMenu::aboutToShow, this, &TfrmChat::UpdateOwnerActions);
    AddHelpMenu();

    // The popup holds the same QAction objects as the menu bar, so text, enabling and visibility
    // set anywhere apply to both.
    PopList = new QMenu(this);
    PopList->setObjectName(QStringLiteral("PopList"));
    PopList->addAction(ActionBoot);
    PopList->addAction(ActionWarn);
    // N4 follows Boot and Warn. While they are hidden it is hidden too, so the popup does not open
    // with a separator.
    N4 = PopList->addSeparator();
    N4->setObjectName(QStringLiteral("N4"));
    N4->setVisible(false);
    PopList->addAction(ActionProfile);
    PopList->addAction(ActionFriend);
    PopList->addSeparator();
    PopList->addAction(ActionPM);
    PopList->addAction(ActionPChat);
    PopList->addSeparator();
    PopList->addAction(ActionCam);
    PopList->addAction(ActionPCam);
    PopList->addSeparator();
    PopList->addAction(ActionBlock);
    // The popup holds both user and owner actions, so both sets are refreshed.
    connect(PopList, &QMenu::aboutToShow, this, [this] {
        UpdateUserActions();
        UpdateOwnerActions();
    });
}

// --- Showing and closing ---------------------------------------------------------------------

void TfrmChat::FormShow()
{
    MemoIn->ApplyOwnFont();
    RestorePlacement();
}

bool TfrmChat::FormCloseQuery()
{
    // The base's answer is ignored: this window always agrees to close.
    TConversationWindow::FormCloseQuery();
    // Closing the link is leaving the room: there is no leave command.
    CloseLink();
    return true;
}

void TfrmChat::SetStatusText(const QString& text, int panel)
{
    (panel == 0 ? Stat : Stat2)->setText(text);
}

QString TfrmChat::StatusText(int panel) const
{
    // Uses the same panel choice as SetStatusText: 0 reads Stat, anything else reads Stat2.
    return (panel == 0 ? Stat : Stat2)->text();
}

void TfrmChat::AppendSystemText(const QString& text)
{
    MemoIn->AppendSystemText(text);
}

// --- The user list ---------------------------------------------------------------------------

QListWidgetItem* TfrmChat::ItemOf(const QString& user) const
{
    const auto it = m_userItems.find(user);
    // Yields null for a name not in the map, which UserPictureOf turns into -1.
    return it == m_userItems.end() ? nullptr : it->second;
}

void TfrmChat::AddUser(const RoomUser& user)
{
    // Arrivals come one a line: past the most a room state can list, the list stops growing.
    if (m_userItems.size() >= size_t(RoomLink::MaxUsers) || m_userItems.contains(user.name))
        return;
    const int picture = RoomLink::UserPicture(user);
    // Once added, the item belongs to UserList; the map only points to it, until UserLeft erases
    // the entry and deletes the item.
    auto* item = new UserItem(m_chatHost.TreeIcon(picture), user.name);
    // The index is kept beside the icon so UserPictureOf can return it without asking the host
    // again.
    item->setData(PictureRole, picture);
    UserList->addItem(item);
    m_userItems.emplace(user.name, item);
}

QStringList TfrmChat::Users() const
{
    QStringList names;
    // Rows are in sorted order: arrivals "zed" then "Amy" give ["Amy", "zed"].
    for (int i = 0; i < UserList->count(); ++i)
        names << UserList->item(i)->text();
    return names;
}

int TfrmChat::UserPictureOf(const QString& user) const
{
    const QListWidgetItem* item = ItemOf(user);
    return item ? item->data(PictureRole).toInt() : -1;
}

QString TfrmChat::SelectedUser() const
{
    const QList<QListWidgetItem*> selected = UserList->selectedItems();
    // With nothing selected this returns an empty string, which every caller treats as no user.
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void TfrmChat::UpdateUserActions()
{
    const QString u = SelectedUser();
    const bool any = !u.isEmpty();
    struct Caption
    {
        QAction* action;
        QString with;
        QString without;
    };
    const Caption captions[] = {
        {ActionPM, "Private Message " + u, "Private Message"},
        {ActionFriend, "Add " + u + " to Friends", "Add to Friends"},
        {ActionBlock, "Block " + u, "Block"},
        {ActionCam, "View " + u + " Cam", "View Cam"},
        {ActionProfile, "View " + u + " Profile", "View Profile"},
        {ActionPChat, "Invite " + u + " to Private Chat", "Invite to Private Chat"},
        {ActionPCam, "Invite " + u + " to view Private Cam", "Invite to view Private Cam"},
    };
    for (const Caption& c : captions) {
        // For example, with "amy" selected, ActionPM reads "Private Message amy" and is enabled;
        // with none, it reads "Private Message" and is disabled.
        c.action->setText(any ? c.with : c.without);
        c.action->setEnabled(any);
    }
    // This runs after the loop and overrides its enabling: with "amy" selected and no cam
    // reported, "View amy Cam" shows but stays disabled.
    ActionCam->setEnabled(any && m_chatHost.HasCam(u));
}

void TfrmChat::UpdateOwnerActions()
{
    const QString u = SelectedUser();
    const bool any = !u.isEmpty();
    // Only the captions and enabling change here; whether Boot and Warn show at all is left to
    // ShowOwnerTools.
    ActionBoot->setText(any ? "Boot " + u : QStringLiteral("Boot"));
    ActionBoot->setEnabled(any);
    ActionWarn->setText(any ? "Send " + u + " a Warning" : QStringLiteral("Warning"));
    ActionWarn->setEnabled(any);
}

void TfrmChat::ShowOwnerTools()
{
    // Case counts; nothing hides the tools again while the window lives.
    if (FOwner.isEmpty() || FOwner != FMyName)
        return;
    ActionBoot->setVisible(true);
    ActionWarn->setVisible(true);
    // Because the actions are shared, the tools appear both in the Chat Owner menu and in the
    // list's popup.
    N4->setVisible(true);
}

// --- Actions on a listed user ----------------------------------------------------------------

void TfrmChat::ActionPMExecute()
{
    if (const QString u = SelectedUser(); !u.isEmpty())
        m_chatHost.OpenPMWindow(u);
}

void TfrmChat::ActionCamExecute()
{
    if (const QString u = SelectedUser(); !u.isEmpty())
        m_chatHost.ViewPublicCam(u);
}

void TfrmChat::ActionPChatExecute()
{
    if (const QString u = SelectedUser(); !u.isEmpty())
        m_chatHost.InviteToPrivateChat(u);
}

void TfrmChat::ActionPCamExecute()
{
    if (const QString u = SelectedUser(); !u.isEmpty())
        m_chatHost.InviteToPrivateCam(u);
}

void TfrmChat::ActionBootExecute()
{
    if (const QString u = SelectedUser(); !u.isEmpty())
        SendRoomCommand(ROOM_BOOT, RoomLink::BootParams(FRoom, u));
}

void TfrmChat::ActionWarnExecute()
{
    if (const QString u = SelectedUser(); !u.isEmpty())
        SendRoomCommand(ROOM_WARN, RoomLink::WarnParams(FOwner, u));
}
