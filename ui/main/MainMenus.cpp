// The main window's commands: the action list, the main menu, the trees' popups, the status
// bar's and the tray's menus, and the captions that name the user a tree's command acts on.

#include "core/DataUnit.h"
#include "core/RegInfoChecks.h"
#include "kivversion.h"
#include "platform/Prompts.h"
#include "ui/main/Main.h"
#include "ui/main/MainTrees.h"
#include "ui/main/MainWidgets.h"
#include "ui/platform/KnownPictures.h"

#include <QAction>
#include <QActionGroup>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// The site's page where a member logs on to edit the profile.
const QString MemberLogonPage = QStringLiteral("members.html");

using ActionField = QAction* TfrmMain::*;

// Every site link in the action list, such as the help and profile pages, is built here from the
// build's KIV_WEB_SITE and a page name.
QString SitePage(const QString& page)
{
    return WebSitePage(QStringLiteral(KIV_WEB_SITE), page);
}

// The selected node's caption when it is a user (a node with a parent); else empty.
const QTreeWidgetItem* SelectedUserNode(const QTreeWidget* tree)
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    // Only the first selected item counts; an empty selection and a top-level node, which has no
    // parent, both give null, so no command gets a name.
    if (selected.isEmpty() || !selected.first()->parent())
        return nullptr;
    return selected.first();
}

QString SelectedUser(const QTreeWidget* tree)
{
    const QTreeWidgetItem* node = SelectedUserNode(tree);
    // Column 0 holds the name; the empty string for no user makes ApplyCaptions show plain,
    // disabled captions.
    return node ? node->text(0) : QString();
}

// One tree command's caption: `plain` without a user, else before + user + after.
struct Caption
{
    // A pointer to the TfrmMain member that holds the QAction, so the list can be written once and
    // applied to the window passed in.
    ActionField action;
    const char* plain;
    // With before "Add ", user "bob" and after " to Friends" the caption becomes "Add bob to
    // Friends".
    const char* before;
    const char* after;
};

void ApplyCaptions(TfrmMain& w, std::initializer_list<Caption> captions, const QString& user)
{
    for (const Caption& c : captions) {
        // BuildActions must have run first so that the member holds an action.
        QAction* action = w.*c.action;
        action->setText(user.isEmpty() ? QString::fromLatin1(c.plain)
                                       : QLatin1String(c.before) + user + QLatin1String(c.after));
        // Each listed action is enabled only with a user and is always made visible, undoing
        // HideContextPart for these items; callers override single items afterwards, as for
        // Unblock.
        action->setEnabled(!user.isEmpty());
        action->setVisible(true);
    }
}

// Items in order; a null field is a separator.
void AddItems(TfrmMain& w, QMenu* menu, std::initializer_list<ActionField> items)
{
    // Actions are shared, so one QAction can sit in Actions1 and in a tree popup at once; a
    // caption or enabled state set on it shows in both.
    for (const ActionField item : items) {
        if (item)
            menu->addAction(w.*item);
        else
            menu->addSeparator();
    }
}

QMenu* NamedMenu(const QString& title, const char* name, QWidget* parent)
{
    // The object name lets ShowMenuIcons find the submenu and give its entry a picture.
    auto* menu = new QMenu(title, parent);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

} // namespace

// --- The action list ---------------------------------------------------------------------

void TfrmMain::BuildActions()
{
    using Run = void (*)(TfrmMain&);
    using OnUser = void (TfrmMain::*)(const QString&);
    // A command runs `run`; a tree's command runs `onUser` on that tree's selected name, and
    // nothing while the name is empty.
    struct Def
    {
        // The member that receives the created action.
        ActionField field;
        const char* name;
        const char* category;
        const char* caption;
        // A Def sets either run, for a fixed command, or both user and onUser, for a tree command;
        // the unset ones stay null.
        Run run = nullptr;
        // The FSel field that the menu updates fill with the tree's selected name.
        QString TfrmMain::*user = nullptr;
        OnUser onUser = nullptr;
    };
    // Each entry becomes one QAction: name is its object name, which ShowMenuIcons matches, and
    // category is kept as a dynamic property.
    const Def defs[] = {
        {&TfrmMain::ActionConnect, "ActionConnect", "General", "Log On",
         [](TfrmMain& w) { w.ActionConnectExecute(); }},
        {&TfrmMain::ActionLogOff, "ActionLogOff", "General", "Log Off",
         [](TfrmMain& w) { w.ActionLogOffExecute(); }},
        {&TfrmMain::ActionExit, "ActionExit", "General", "Shutdown KIV Messenger",
         [](TfrmMain& w) { w.ActionExitExecute(); }},
        {&TfrmMain::ActionShow, "ActionShow", "General", "Show KIV Messenger",
         [](TfrmMain& w) { w.AppEventsRestore(); }},
        {&TfrmMain::ActionRegInfo, "ActionRegInfo", "Options", "Logon Information",
         [](TfrmMain& w) { w.EditLogonInfo(); }},
        {&TfrmMain::ActionPrefs, "ActionPrefs", "Options", "My Preferences",
         [](TfrmMain& w) { w.ActionPrefsExecute(); }},
        {&TfrmMain::ActionEditProfile, "ActionEditProfile", "Options", "Edit My Profile",
         [](TfrmMain& w) { w.OpenUrl(SitePage(MemberLogonPage)); }},
        {&TfrmMain::ActionProfImage, "ActionProfImage", "Options", "Change Profile Image",
         [](TfrmMain& w) { w.OpenUrl(SitePage(QStringLiteral("kivimages.html"))); }},
        {&TfrmMain::ActionOfflineFriend, "ActionOfflineFriend", "Options", "Add Offline Friend",
         [](TfrmMain& w) { w.ActionOfflineFriendExecute(); }},
        {&TfrmMain::ActionMsg0, "ActionMsg0", "Options", "Accept all Private Messages",
         [](TfrmMain& w) { w.ActionMsgExecute(0); }},
        {&TfrmMain::ActionMsg1, "ActionMsg1", "Options",
         "Accept only Private Messages from Friends", [](TfrmMain& w) { w.ActionMsgExecute(1); }},
        {&TfrmMain::ActionMsg2, "ActionMsg2", "Options", "Accept NO Private Messages",
         [](TfrmMain& w) { w.ActionMsgExecute(2); }},
        {&TfrmMain::ActionHelp, "ActionHelp", "Help", "KIV Messenger Help",
         [](TfrmMain& w) { w.OpenUrl(SitePage(QStringLiteral("help.html"))); }},
        {&TfrmMain::ActionAbout, "ActionAbout", "Help", "About Box",
         [](TfrmMain& w) { w.ActionAboutExecute(); }},
        {&TfrmMain::ActionEmail, "ActionEmail", "Help", "Email Support",
         [](TfrmMain& w) {
             // The support address is joined into the URL at compile time by adjacent string
             // literals; %20 is the encoded space in the subject.
             w.OpenUrl(QStringLiteral("mailto:" KIV_SUPPORT_MAIL "?subject=Support%20Request"));
         }},
        {&TfrmMain::Actionkivdot, "Actionkivdot", "Help", "", [](TfrmMain& w) { w.ImgUrlClick(); }},
        {&TfrmMain::ActionStartPublicCam, "ActionStartPublicCam", "KIVActions",
         "Public (Cam Server)", [](TfrmMain& w) { w.ActionStartPublicCamExecute(); }},
        {&TfrmMain::ActionStartPrivateCam, "ActionStartPrivateCam", "KIVActions",
         "Private (Direct Connect)", [](TfrmMain& w) { w.ActionStartPrivateCamExecute(); }},
        {&TfrmMain::ActionCamWiz, "ActionCamWiz", "KIVActions", "WebCam Setup Wizard",
         [](TfrmMain& w) { w.ActionCamWizExecute(); }},
        {&TfrmMain::ActionAudioWiz, "ActionAudioWiz", "KIVActions", "Audio Setup Wizard",
         [](TfrmMain& w) { w.ActionAudioWizExecute(); }},
        {&TfrmMain::ActionCreateRoom, "ActionCreateRoom", "KIVActions", "Create Chat Room",
         [](TfrmMain& w) { w.ActionCreateRoomExecute(); }},
        {&TfrmMain::ActionPM0, "ActionPM0", "OnlineTree", "Private Message", nullptr,
         &TfrmMain::FSelOnline, &TfrmMain::OpenPMWindow},
        {&TfrmMain::ActionProfileO, "ActionProfileO", "OnlineTree", "View Profile", nullptr,
         &TfrmMain::FSelOnline, &TfrmMain::ViewProfile},
        {&TfrmMain::ActionFriendO, "ActionFriendO", "OnlineTree", "Add to Friends", nullptr,
         &TfrmMain::FSelOnline, &TfrmMain::AddFriend},
        {&TfrmMain::ActionFindChat, "ActionFindChat", "OnlineTree", "Find in Chat", nullptr,
         &TfrmMain::FSelOnline, &TfrmMain::FindUserInChat},
        {&TfrmMain::ActionPrivateCam, "ActionPrivateCam", "OnlineTree",
         "Invite to view Private Cam", nullptr, &TfrmMain::FSelOnline,
         &TfrmMain::InviteToPrivateCam},
        {&TfrmMain::ActionPrivateChat, "ActionPrivateChat", "OnlineTree", "Invite to Private Chat",
         nullptr, &TfrmMain::FSelOnline, &TfrmMain::InviteToPrivateChat},
        {&TfrmMain::ActionFile, "ActionFile", "OnlineTree", "Send File", nullptr,
         &TfrmMain::FSelOnline, &TfrmMain::StartFileWizard},
        {&TfrmMain::ActionBlockO, "ActionBlockO", "OnlineTree", "Block User", nullptr,
         &TfrmMain::FSelOnline, &TfrmMain::Block},
        {&TfrmMain::ActionUnBlockO, "ActionUnBlockO", "OnlineTree", "Unblock", nullptr,
         &TfrmMain::FSelOnline, &TfrmMain::UnblockUser},
        {&TfrmMain::ActionPubCamView, "ActionPubCamView", "CamView", "View Cam", nullptr,
         &TfrmMain::FSelCam, &TfrmMain::PubCamViewExecute},
        {&TfrmMain::ActionCFindInChat, "ActionCFindInChat", "CamView", "Find in Chat", nullptr,
         &TfrmMain::FSelCam, &TfrmMain::FindUserInChat},
        {&TfrmMain::ActionPMF, "ActionPMF", "Friends", "Private Message", nullptr,
         &TfrmMain::FSelFriend, &TfrmMain::OpenPMWindow},
        {&TfrmMain::ActionProfileF, "ActionProfileF", "Friends", "View Profile", nullptr,
         &TfrmMain::FSelFriend, &TfrmMain::ViewProfile},
        {&TfrmMain::ActionFFindInChat, "ActionFFindInChat", "Friends", "Find in Chat", nullptr,
         &TfrmMain::FSelFriend, &TfrmMain::FindUserInChat},
        {&TfrmMain::ActionPChat, "ActionPChat", "Friends", "Invite To Private Chat", nullptr,
         &TfrmMain::FSelFriend, &TfrmMain::InviteToPrivateChat},
        {&TfrmMain::ActionPCam, "ActionPCam", "Friends", "Invite to view Private Cam", nullptr,
         &TfrmMain::FSelFriend, &TfrmMain::InviteToPrivateCam},
        {&TfrmMain::ActionFFile, "ActionFFile", "Friends", "Send File", nullptr,
         &TfrmMain::FSelFriend, &TfrmMain::StartFileWizard},
        {&TfrmMain::ActionRemoveFriend, "ActionRemoveFriend", "Friends", "Remove from friends",
         nullptr, &TfrmMain::FSelFriend, &TfrmMain::RemoveFriend},
    };
    // Cleared so that running this again does not leave the earlier actions in the list.
    MenuActions.clear();
    for (const Def& d : defs) {
        auto* action = new QAction(QString::fromLatin1(d.caption), this);
        action->setObjectName(QString::fromLatin1(d.name));
        action->setProperty("category", QString::fromLatin1(d.category));
        // Stores the action in its member, e.g. ActionConnect, before any menu is built from those
        // members.
        this->*d.field = action;
        MenuActions << action;
        if (d.run) {
            const Run run = d.run;
            // The function pointer is copied into the lambda; continue skips the disabling below,
            // so fixed commands start enabled.
            connect(action, &QAction::triggered, this, [this, run] { run(*this); });
            continue;
        }
        // The member pointers are copied out of the Def, since defs is a local array that is gone
        // by the time the action fires.
        const auto user = d.user;
        const OnUser onUser = d.onUser;
        connect(action, &QAction::triggered, this, [this, user, onUser] {
            // A copy: the command may open a menu that stores a new name meanwhile.
            const QString name = this->*user;
            // An empty name, left by a click on no user, runs nothing.
            if (!name.isEmpty())
                (this->*onUser)(name);
        });
        // Until a menu opening names a user the tree's commands have none to act on.
        action->setEnabled(false);
    }
    // The table gives this action an empty caption; the site name from the build replaces it.
    Actionkivdot->setText(QStringLiteral(KIV_WEB_SITE_NAME));
    // Unblock stays hidden until UpdateOnlineActions finds the selected user on the blocked list.
    ActionUnBlockO->setVisible(false);
    ActionLogOff->setEnabled(false);

    MsgGroup = new QActionGroup(this);
    // Exclusive, so checking one of the three message policies unchecks the other two; their
    // toggled signals keep the policy submenu's items in step.
    MsgGroup->setExclusive(true);
    for (QAction* msg : {ActionMsg0, ActionMsg1, ActionMsg2}) {
        msg->setCheckable(true);
        MsgGroup->addAction(msg);
    }
}

// --- The menus -------------------------------------------------------------------------------

void TfrmMain::BuildMenus()
{
    // The object names ending in 1 are the keys ShowMenuIcons matches; the four top-level ones are
    // not in its table, so the menu bar stays text.
    QMenu* general = NamedMenu(QStringLiteral("General"), "General1", this);
    AddItems(*this, general,
             {&TfrmMain::ActionConnect, &TfrmMain::ActionLogOff, nullptr, &TfrmMain::ActionExit});

    Actions1 = NamedMenu(QStringLiteral("Actions"), "Actions1", this);
    // The trailing null adds a separator before the Start Cam submenu.
    AddItems(*this, Actions1, {&TfrmMain::ActionCamWiz, &TfrmMain::ActionAudioWiz, nullptr});
    QMenu* startCam = NamedMenu(QStringLiteral("Start Cam"), "StartCam1", Actions1);
    AddItems(*this, startCam, {&TfrmMain::ActionStartPublicCam, &TfrmMain::ActionStartPrivateCam});
    // Added here so it follows the wizards and the separator.
    Actions1->addMenu(startCam);
    AddItems(*this, Actions1, {nullptr, &TfrmMain::ActionCreateRoom});
    // Kept so HideContextPart and the update methods can hide or show the separator above the tree
    // commands.
    m_contextSeparator = Actions1->addSeparator();
    // The commands of all three trees sit in Actions1; UpdateActionsMenu shows only those of the
    // current tab.
    AddItems(*this, Actions1,
             {&TfrmMain::ActionPM0, &TfrmMain::ActionProfileO, &TfrmMain::ActionFriendO,
              &TfrmMain::ActionFindChat, &TfrmMain::ActionPrivateCam, &TfrmMain::ActionPrivateChat,
              &TfrmMain::ActionFile, &TfrmMain::ActionBlockO, &TfrmMain::ActionUnBlockO,
              &TfrmMain::ActionPMF, &TfrmMain::ActionProfileF, &TfrmMain::ActionFFindInChat,
              &TfrmMain::ActionPChat, &TfrmMain::ActionPCam, &TfrmMain::ActionFFile,
              &TfrmMain::ActionRemoveFriend, &TfrmMain::ActionPubCamView,
              &TfrmMain::ActionCFindInChat});
    // Each opening recomputes which tree commands show, and their captions, from the current
    // selection.
    connect(Actions1, &QMenu::aboutToShow, this, [this] { UpdateActionsMenu(); });

    QMenu* options = NamedMenu(QStringLiteral("Options"), "Options1", this);
    QMenu* policy =
        NamedMenu(QStringLiteral("Messages/Invitations/Requests"), "MsgPolicy1", options);
    // The items carry short captions of their own; each runs its action and shows its mark.
    auto* items = new QActionGroup(policy);
    // Pairs each policy action with the object name and short caption of its submenu item.
    const struct
    {
        QAction* action;
        const char* name;
        const char* caption;
    } radios[] = {{ActionMsg0, "AcceptAll1", "Accept All"},
                  {ActionMsg1, "AcceptFriends1", "Accept only from Friends"},
                  {ActionMsg2, "AcceptNone1", "Accept NONE"}};
    for (const auto& r : radios) {
        QAction* item = policy->addAction(QString::fromLatin1(r.caption));
        item->setObjectName(QString::fromLatin1(r.name));
        item->setCheckable(true);
        // The item starts with the action's current mark.
        item->setChecked(r.action->isChecked());
        // A QActionGroup is exclusive by default, so the three items also uncheck one another.
        items->addAction(item);
        QAction* action = r.action;
        // A click on the item triggers the action, which runs its command; the action's toggled
        // signal then sets the item's mark, so a change made through the action itself also shows
        // here.
        connect(item, &QAction::triggered, action, &QAction::trigger);
        connect(action, &QAction::toggled, item, &QAction::setChecked);
    }
    options->addMenu(policy);
    AddItems(*this, options,
             {nullptr, &TfrmMain::ActionRegInfo, &TfrmMain::ActionPrefs, nullptr,
              &TfrmMain::ActionEditProfile, &TfrmMain::ActionProfImage, nullptr,
              &TfrmMain::ActionOfflineFriend});

    QMenu* help = NamedMenu(QStringLiteral("Help"), "Help1", this);
    AddItems(*this, help,
             {&TfrmMain::ActionHelp, &TfrmMain::ActionAbout, nullptr, &TfrmMain::ActionEmail,
              &TfrmMain::Actionkivdot});

    // Menu bar order: General, Actions, Options, Help.
    for (QMenu* menu : {general, Actions1, options, help})
        menuBar()->addMenu(menu);

    // The popups have no title; they are only shown as context menus.
    PopOnline = NamedMenu(QString(), "PopOnline", this);
    AddItems(*this, PopOnline,
             {&TfrmMain::ActionPM0, &TfrmMain::ActionProfileO, &TfrmMain::ActionFriendO,
              &TfrmMain::ActionFindChat, nullptr, &TfrmMain::ActionPrivateCam,
              &TfrmMain::ActionPrivateChat, nullptr, &TfrmMain::ActionFile, nullptr,
              &TfrmMain::ActionBlockO, &TfrmMain::ActionUnBlockO});
    PopCams = NamedMenu(QString(), "PopCams", this);
    AddItems(*this, PopCams, {&TfrmMain::ActionPubCamView, &TfrmMain::ActionCFindInChat});
    PopFriends = NamedMenu(QString(), "PopFriends", this);
    AddItems(*this, PopFriends,
             {&TfrmMain::ActionPMF, &TfrmMain::ActionProfileF, &TfrmMain::ActionFFindInChat,
              nullptr, &TfrmMain::ActionPChat, &TfrmMain::ActionPCam, nullptr,
              &TfrmMain::ActionFFile, nullptr, &TfrmMain::ActionRemoveFriend});

    PopStat = NamedMenu(QString(), "PopStat", this);
    AddItems(*this, PopStat, {&TfrmMain::ActionConnect, &TfrmMain::ActionLogOff});
    // CustomContextMenu makes Stat emit customContextMenuRequested with a position local to Stat;
    // mapToGlobal turns it into screen coordinates for popup.
    Stat->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Stat, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopStat->popup(Stat->mapToGlobal(at)); });

    // The tray shows it (AddTrayIcon).
    PopMain = NamedMenu(QString(), "PopMain", this);
    AddItems(*this, PopMain,
             {&TfrmMain::ActionShow, nullptr, &TfrmMain::Actionkivdot, nullptr,
              &TfrmMain::ActionConnect, &TfrmMain::ActionLogOff, nullptr, &TfrmMain::ActionExit});

    // The context part starts hidden, the design captions in place.
    HideContextPart();
    // Runs last: it finds the actions and menus by object name among the children, so all of them
    // must exist by now.
    ShowMenuIcons();
}

void TfrmMain::ShowMenuIcons()
{
    // By object name: the commands, the submenus and the policy submenu's own items. The
    // menu bar's own titles stay text.
    namespace T = TreeImage;
    // Built once; each name is an action or menu object name, and picture is the id handed to
    // BuiltInStripIcon.
    static const struct
    {
        const char* name;
        int picture;
    } pictures[] = {
        {"ActionConnect", T::StatusOnline},
        {"ActionLogOff", T::StatusOffline},
        {"ActionExit", T::Exit},
        {"ActionShow", T::ShowWindow},
        {"ActionRegInfo", T::LogonInfo},
        {"ActionPrefs", T::Preferences},
        {"ActionEditProfile", T::EditProfile},
        {"ActionProfImage", T::ProfileImage},
        {"ActionOfflineFriend", T::AddFriend},
        {"ActionMsg0", T::AcceptAll},
        {"ActionMsg1", T::AcceptFriends},
        {"ActionMsg2", T::AcceptNone},
        {"AcceptAll1", T::AcceptAll},
        {"AcceptFriends1", T::AcceptFriends},
        {"AcceptNone1", T::AcceptNone},
        {"MsgPolicy1", T::Message},
        {"ActionHelp", T::Help},
        {"ActionAbout", T::About},
        {"ActionEmail", T::Mail},
        {"Actionkivdot", T::WebSite},
        {"StartCam1", T::Camera},
        {"ActionStartPublicCam", T::PublicCam},
        {"ActionStartPrivateCam", T::PrivateCam},
        {"ActionCamWiz", T::CamWizard},
        {"ActionAudioWiz", T::AudioWizard},
        {"ActionCreateRoom", T::CreateRoom},
        {"ActionPM0", T::Message},
        {"ActionProfileO", T::Profile},
        {"ActionFriendO", T::AddFriend},
        {"ActionFindChat", T::Find},
        {"ActionPrivateCam", T::InviteToCam},
        {"ActionPrivateChat", T::Chat},
        {"ActionFile", T::SendFile},
        {"ActionBlockO", T::Block},
        {"ActionUnBlockO", T::Unblock},
        {"ActionPubCamView", T::Camera},
        {"ActionCFindInChat", T::Find},
        {"ActionPMF", T::Message},
        {"ActionProfileF", T::Profile},
        {"ActionFFindInChat", T::Find},
        {"ActionPChat", T::Chat},
        {"ActionPCam", T::InviteToCam},
        {"ActionFFile", T::SendFile},
        {"ActionRemoveFriend", T::RemoveFriend},
    };
    // The tree image list at the sizes of a menu, a tool bar and a menu on a screen of twice
    // the density; each picture is read when a menu first draws it.
    const QStringList strips = {QStringLiteral(":/kiv/treeimgs.argb"),
                                QStringLiteral(":/kiv/treeimgs24.argb"),
                                QStringLiteral(":/kiv/treeimgs32.argb")};
    // findChildren searches recursively, so the policy submenu's items, whose parent is that
    // submenu, are found too.
    QHash<QString, QAction*> items;
    for (QAction* action : findChildren<QAction*>())
        items.insert(action->objectName(), action);
    // A submenu's picture goes on its menuAction, the entry shown in the parent menu; menus are
    // inserted after actions, so a name shared by both would keep the menu.
    for (QMenu* menu : findChildren<QMenu*>())
        items.insert(menu->objectName(), menu->menuAction());
    for (const auto& p : pictures) {
        // QHash::value gives null for a name that was not found, so such an entry is skipped.
        if (QAction* item = items.value(QString::fromLatin1(p.name)))
            item->setIcon(BuiltInStripIcon(strips, p.picture));
    }
}

void TfrmMain::AttachTreePopup(QTreeWidget* tree, QMenu* menu, void (TfrmMain::*update)())
{
    // update is a TfrmMain method such as UpdateOnlineActions; it runs on aboutToShow, after the
    // handler below has moved the current item, so it reads the node that was clicked.
    connect(menu, &QMenu::aboutToShow, this, [this, update] { (this->*update)(); });
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, [tree, menu](const QPoint& at) {
        // The node under the mouse becomes the selected one before the menu reads it.
        if (QTreeWidgetItem* item = tree->itemAt(at))
            tree->setCurrentItem(item);
        // A click on empty space leaves the earlier selection in place, and the menu acts on that.
        menu->popup(tree->viewport()->mapToGlobal(at));
    });
}

// --- Captions by the selection ---------------------------------------------------------------

void TfrmMain::HideContextPart()
{
    // Hides the separator and the eighteen tree commands; the popups share these actions, so they
    // are hidden there too until an update makes them visible again.
    m_contextSeparator->setVisible(false);
    for (QAction* item :
         {ActionPM0, ActionProfileO, ActionFriendO, ActionFindChat, ActionPrivateCam,
          ActionPrivateChat, ActionFile, ActionBlockO, ActionUnBlockO, ActionPMF, ActionProfileF,
          ActionFFindInChat, ActionPChat, ActionPCam, ActionFFile, ActionRemoveFriend,
          ActionPubCamView, ActionCFindInChat})
        item->setVisible(false);
}

void TfrmMain::UpdateActionsMenu()
{
    HideContextPart();
    // Tab 0 is the online tree, 1 the cams and 3 the friends; any other tab keeps the tree
    // commands hidden by the call above.
    switch (PageControl1()->currentIndex()) {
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
        break; // the Chat tab: only the fixed items
    }
}

void TfrmMain::UpdateOnlineActions()
{
    // The name is kept in FSelOnline, which the online commands read when triggered.
    FSelOnline = SelectedUser(OnTree());
    ApplyCaptions(
        *this,
        {{&TfrmMain::ActionPM0, "Private Message", "Private Message ", ""},
         {&TfrmMain::ActionProfileO, "View Profile", "View Profile ", ""},
         {&TfrmMain::ActionFriendO, "Add to Friends", "Add ", " to Friends"},
         {&TfrmMain::ActionBlockO, "Block", "Block ", ""},
         {&TfrmMain::ActionUnBlockO, "Unblock", "Unblock ", ""},
         {&TfrmMain::ActionPrivateCam, "Invite to view Private Cam", "Invite ",
          " to view Private Cam"},
         {&TfrmMain::ActionPrivateChat, "Invite to Private Chat", "Invite ", " to Private Chat"},
         {&TfrmMain::ActionFile, "Send File(s)", "Send File(s) to ", ""},
         {&TfrmMain::ActionFindChat, "Find in Chat", "Find ", " in Chat"}},
        FSelOnline);
    // Unblock only for a user on the blocked list.
    const bool blocked = !FSelOnline.isEmpty() && m_dataMod->IsBlocked(FSelOnline);
    // Overrides ApplyCaptions, which showed and enabled Unblock like the rest: with user "bob"
    // selected but not blocked, the item stays hidden.
    ActionUnBlockO->setEnabled(blocked);
    ActionUnBlockO->setVisible(blocked);
    m_contextSeparator->setVisible(true);
}

void TfrmMain::UpdateCamActions()
{
    const QTreeWidgetItem* node = SelectedUserNode(CamTree());
    FSelCam = node ? node->text(0) : QString();
    // The node's picture id under TreeImageRole marks a cam shown only on request;
    // PubCamViewExecute reads this flag, so it holds for the selection at the last menu opening.
    m_selCamByRequest = node && node->data(0, TreeImageRole).toInt() == TreeImage::CamByRequest;
    ApplyCaptions(*this,
                  {{&TfrmMain::ActionPubCamView, "View Cam", "View ", " Cam"},
                   {&TfrmMain::ActionCFindInChat, "Find in Chat", "Find ", " in Chat"}},
                  FSelCam);
    m_contextSeparator->setVisible(true);
}

void TfrmMain::UpdateFriendActions()
{
    // FSelFriend is what the friend commands pass on, such as RemoveFriend and OpenPMWindow.
    FSelFriend = SelectedUser(FriendTree());
    ApplyCaptions(
        *this,
        {{&TfrmMain::ActionPMF, "Private Message", "Private Message ", ""},
         {&TfrmMain::ActionProfileF, "View Profile", "View Profile ", ""},
         {&TfrmMain::ActionRemoveFriend, "Remove from friends", "Remove ", " from friends"},
         {&TfrmMain::ActionPCam, "Invite to view Private Cam", "Invite ", " to view Private Cam"},
         {&TfrmMain::ActionPChat, "Invite to Private Chat", "Invite ", " to Private Chat"},
         {&TfrmMain::ActionFFile, "Send File(s)", "Send File(s) to ", ""},
         {&TfrmMain::ActionFFindInChat, "Find in Chat", "Find ", " in Chat"}},
        FSelFriend);
    m_contextSeparator->setVisible(true);
}

// --- What the commands do ----------------------------------------------------------------------

void TfrmMain::PubCamViewExecute(const QString& owner)
{
    // A cam shown only on request is asked for; any other opens at once.
    if (m_selCamByRequest)
        RequestCamView(owner);
    else
        ViewPublicCam(owner);
}

void TfrmMain::UnblockUser(const QString& user)
{
    // Runs with the name FSelOnline held when the menu was opened.
    m_dataMod->Unblock(user);
}

void TfrmMain::RemoveFriend(const QString& user)
{
    // The friend tree is rebuilt right after the data module drops the name.
    m_dataMod->RemoveFriend(user);
    RebuildFriendTree();
}

void TfrmMain::ActionOfflineFriendExecute()
{
    // Without prompts there is no way to ask, so the command does nothing.
    if (!m_ctx.prompts)
        return;
    const std::optional<QString> answer =
        m_ctx.prompts->input(this, QStringLiteral("Add Offline Friend"),
                             QStringLiteral("Please enter the Username to add..."), QString());
    // No answer ends the command.
    if (!answer)
        return;
    // Outer blanks are dropped, so "  bob " becomes "bob"; a blank inside the name stays and fails
    // the check below.
    const QString name = answer->trimmed();
    if (name.isEmpty())
        return;
    // A name that could be a member's: it is sent as typed in invitations and matched
    // against the names the network sends, which never hold blanks or marks.
    const bool plausible = name.size() <= kUserNameMaxLength &&
                           std::none_of(name.begin(), name.end(), [](QChar c) {
                               // Any whitespace, tabs included, or a brace rejects the name.
                               return c.isSpace() || c == u'{' || c == u'}';
                           });
    // name.size() counts UTF-16 units, so a character outside the basic plane uses two of the
    // kUserNameMaxLength allowed.
    if (!plausible) {
        // The limit in the text is filled in by arg from the same constant the check uses.
        m_ctx.prompts->message(this, QStringLiteral("Add Offline Friend"),
                               QStringLiteral("A username holds no blanks, \"{\" or \"}\", and at "
                                              "most %1 characters.")
                                   .arg(kUserNameMaxLength),
                               Prompts::Icon::Information, Prompts::Buttons::Ok);
        return;
    }
    // AddFriend gets the trimmed name, not the text as typed.
    AddFriend(name);
}
