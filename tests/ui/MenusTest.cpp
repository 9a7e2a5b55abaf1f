// The main window's commands as a member reaches them: the menus and popups, the captions that
// name the selected user, the message policy items, Log On / Log Off, the friends commands and
// the painted tabs and background.

#include "UiTestSupport.h"
#include "core/MessageParams.h"
#include "fakes/TestMain.h"
#include "kivversion.h"
#include "ui/main/MainWidgets.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The window with the operations that open other windows or go to the server recorded, in
// order, as "<what>:<user>".
class MenuMain : public TfrmMain
{
public:
    using TfrmMain::TfrmMain;
    // Each override records the call instead of opening a window or reaching the server; the user
    // passed in is the name the menu stored, which the tests compare.
    void OpenPMWindow(const QString& user) override { calls << "pm:" + user; }
    void ViewPublicCam(const QString& user) override { calls << "cam:" + user; }
    void RequestCamView(const QString& user) override { calls << "request:" + user; }
    void StartFileWizard(const QString& user) override { calls << "file:" + user; }
    void InviteToPrivateChat(const QString& user) override { calls << "chat:" + user; }
    void InviteToPrivateCam(const QString& user) override { calls << "privatecam:" + user; }

    // Kept in call order, so tests compare whole lists.
    QStringList calls;
};

// amy: R female with a public cam; anna: G couple, cam on request; Bob: A male without a cam;
// carl: G male, no cam.
const QString kUsers = "amy{u}1{u}1{u}1{ue}"
                       "anna{u}0{u}0{u}2{ue}"
                       "Bob{u}2{u}2{u}0{ue}"
                       "carl{u}0{u}2{u}0{ue}";
const QString kRooms = "lobby{rm}0{rm}0{rm}12{re}";

// Indexes of PageControl1's pages, the same order as OnTree, CamTree, RoomTree and FriendTree.
enum Tab
{
    OnlineTab = 0,
    CamsTab = 1,
    ChatTab = 2,
    FriendsTab = 3
};

// Matches a root by the start of its caption, since root captions end in a count such as "Female
// (2)", and a child by its exact caption; each root is checked before its children, in tree order,
// and nullptr means no match.
QTreeWidgetItem* node(QTreeWidget* tree, const QString& caption)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tree->topLevelItem(i);
        if (root->text(0).startsWith(caption))
            return root;
        for (int j = 0; j < root->childCount(); ++j) {
            if (root->child(j)->text(0) == caption)
                return root->child(j);
        }
    }
    return nullptr;
}

// What a menu shows: "-" for a separator, "<title> >" for a submenu, a disabled item in
// parentheses.
QStringList shown(const QMenu* menu)
{
    // Hidden actions are skipped, so only what a member sees is compared.
    QStringList items;
    for (const QAction* a : menu->actions()) {
        if (!a->isVisible())
            continue;
        if (a->isSeparator())
            items << "-";
        else if (a->menu())
            items << a->text() + " >";
        else
            items << (a->isEnabled() ? a->text() : "(" + a->text() + ")");
    }
    return items;
}

// The object names of a menu's items in order, "-" for a separator, hidden ones included.
QStringList names(const QMenu* menu)
{
    // Hidden actions are included here, so the full design order is compared; a submenu becomes
    // its object name with its items in braces.
    QStringList items;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator())
            items << "-";
        else if (a->menu())
            items << a->menu()->objectName() + "{" + names(a->menu()).join(' ') + "}";
        else
            items << a->objectName();
    }
    return items;
}

// Returns the submenu whose bar title matches exactly, or nullptr.
QMenu* barMenu(TfrmMain& w, const QString& title)
{
    for (QAction* a : w.menuBar()->actions()) {
        if (a->menu() && a->text() == title)
            return a->menu();
    }
    return nullptr;
}

class Menus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A port that is no port: the show's connect gives up at once.
        m.setString("User", "UserName", "alice");
        m.setString("Server", "Port", "0");
        w = std::make_unique<MenuMain>(m.ctx);
        w->show();
        // Waiting until the connect attempt is logged keeps it from overriding the forced look
        // below.
        ASSERT_TRUE(kivWaitFor([&] { return anyContains(w->FErrorLog(), "Connecting:"); }));
        // The lists as a logged-on member sees them.
        w->ShowSessionState(SessionState::LoggedOn);
        w->LoadLists(kUsers, kRooms);
    }

    void TearDown() override
    {
        // Hides every menu a test left open.
        for (QMenu* menu : w->findChildren<QMenu*>())
            menu->hide();
    }

    // Opens the menu as a click on its title does and returns what it shows.
    QStringList openActions()
    {
        // Opening the menu is what sets the captions that name the selection; shown() then reads
        // them.
        w->Actions1->popup(QPoint(0, 0));
        const QStringList items = shown(w->Actions1);
        w->Actions1->hide();
        return items;
    }

    // A right-click on the node (nullptr: below the last node); returns what the popup shows.
    QStringList rightClick(QTreeWidget* tree, QMenu* popup, QTreeWidgetItem* item)
    {
        w->PageControl1()->setCurrentWidget(tree);
        // The default point sits just above the bottom of the viewport, below the last node, for
        // the nullptr case.
        QPoint at(4, tree->viewport()->height() - 2);
        if (item) {
            // A child of a collapsed root has no visible rect, so its parent is expanded first.
            if (item->parent())
                item->parent()->setExpanded(true);
            tree->scrollToItem(item);
            at = tree->visualItemRect(item).center();
        }
        // Sent straight to the viewport as a right-click would be, so the tree's own handling
        // picks the node and opens the popup.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &event);
        EXPECT_TRUE(popup->isVisible());
        const QStringList items = shown(popup);
        // Hidden again so the next right-click starts with the popup closed.
        popup->hide();
        return items;
    }

    UiMember m;
    std::unique_ptr<MenuMain> w;
};

// The Actions menu items shown whatever is selected; the tree commands follow them.
const QStringList kFixedActions = {
    "WebCam Setup Wizard", "Audio Setup Wizard", "-", "Start Cam >", "-", "Create Chat Room"};

struct CaptionCase
{
    const char* what;
    Tab tab;
    const char* select;  // a node's caption (a root by its name's start); empty: nothing
    QStringList context; // what the Actions menu shows after its fixed items
};

class MenuCaptions : public Menus, public ::testing::WithParamInterface<CaptionCase>
{
};

TEST_P(MenuCaptions, ActionsMenuNamesTheSelectedUser)
{
    const CaptionCase& c = GetParam();
    // carl is blocked and amy is made a friend before the reload, so the lists and menus reflect
    // both.
    w->DataMod().Block("carl");
    w->AddFriend("amy");
    w->LoadLists(kUsers, kRooms);
    w->PageControl1()->setCurrentIndex(c.tab);
    QTreeWidget* tree = qobject_cast<QTreeWidget*>(w->PageControl1()->currentWidget());
    ASSERT_NE(tree, nullptr);
    // An empty select string leaves the tree without a current item.
    if (*c.select) {
        QTreeWidgetItem* item = node(tree, c.select);
        ASSERT_NE(item, nullptr) << c.select;
        tree->setCurrentItem(item);
    }
    // Selecting alone renames nothing: the design captions stay until a menu opens.
    EXPECT_EQ(w->ActionPM0->text(), "Private Message");
    EXPECT_EQ(openActions(), kFixedActions + c.context);
}

// Online-tab items with no user: every caption plain and disabled, shown in parentheses.
const QStringList kPlainOnline = {"-",
                                  "(Private Message)",
                                  "(View Profile)",
                                  "(Add to Friends)",
                                  "(Find in Chat)",
                                  "(Invite to view Private Cam)",
                                  "(Invite to Private Chat)",
                                  "(Send File(s))",
                                  "(Block)"};

// The context items differ by tab: Online and Friends order their items differently, the Chat tab
// adds none, Unblock appears only for a blocked user and an on-request cam still reads "View
// <user> Cam".
INSTANTIATE_TEST_SUITE_P(
    Table, MenuCaptions,
    ::testing::Values(
        CaptionCase{"UserUnderARoot",
                    OnlineTab,
                    "amy",
                    {"-", "Private Message amy", "View Profile amy", "Add amy to Friends",
                     "Find amy in Chat", "Invite amy to view Private Cam",
                     "Invite amy to Private Chat", "Send File(s) to amy", "Block amy"}},
        CaptionCase{"Root", OnlineTab, "Female", kPlainOnline},
        CaptionCase{"NothingSelected", OnlineTab, "", kPlainOnline},
        CaptionCase{"BlockedUser",
                    OnlineTab,
                    "carl",
                    {"-", "Private Message carl", "View Profile carl", "Add carl to Friends",
                     "Find carl in Chat", "Invite carl to view Private Cam",
                     "Invite carl to Private Chat", "Send File(s) to carl", "Block carl",
                     "Unblock carl"}},
        CaptionCase{"ChatTab", ChatTab, "KIV Rooms", {}},
        CaptionCase{"Friend",
                    FriendsTab,
                    "amy",
                    {"-", "Private Message amy", "View Profile amy", "Find amy in Chat",
                     "Invite amy to Private Chat", "Invite amy to view Private Cam",
                     "Send File(s) to amy", "Remove amy from friends"}},
        CaptionCase{"FriendsRoot",
                    FriendsTab,
                    "Online",
                    {"-", "(Private Message)", "(View Profile)", "(Find in Chat)",
                     "(Invite to Private Chat)", "(Invite to view Private Cam)", "(Send File(s))",
                     "(Remove from friends)"}},
        CaptionCase{"CamOnRequest", CamsTab, "anna", {"-", "View anna Cam", "Find anna in Chat"}},
        CaptionCase{"CamRoot", CamsTab, "Couples", {"-", "(View Cam)", "(Find in Chat)"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Menus, RightClickSelectsTheNodeAndEachPopupNamesItsOwnTreesUser)
{
    EXPECT_EQ(
        rightClick(w->OnTree(), w->PopOnline, node(w->OnTree(), "Bob")),
        QStringList({"Private Message Bob", "View Profile Bob", "Add Bob to Friends",
                     "Find Bob in Chat", "-", "Invite Bob to view Private Cam",
                     "Invite Bob to Private Chat", "-", "Send File(s) to Bob", "-", "Block Bob"}));
    // The right-click makes the node current as well as opening the popup.
    EXPECT_EQ(w->OnTree()->currentItem(), node(w->OnTree(), "Bob"));
    // FSelOnline holds the name that the Online commands act on.
    EXPECT_EQ(w->FSelOnline, "Bob");

    // The Cams popup on a cam owner: its Find item names the owner, not the Online selection.
    EXPECT_EQ(rightClick(w->CamTree(), w->PopCams, node(w->CamTree(), "amy")),
              QStringList({"View amy Cam", "Find amy in Chat"}));
    // The Cams popup keeps its own selection and leaves the Online name unchanged.
    EXPECT_EQ(w->FSelOnline, "Bob");
    // amy has a public cam, so the view goes to ViewPublicCam; anna's cam is on request, so the
    // same action calls RequestCamView.
    w->ActionPubCamView->trigger();
    EXPECT_EQ(rightClick(w->CamTree(), w->PopCams, node(w->CamTree(), "anna")),
              QStringList({"View anna Cam", "Find anna in Chat"}));
    w->ActionPubCamView->trigger();
    EXPECT_EQ(w->calls, QStringList({"cam:amy", "request:anna"}));

    // A refresh clears the selection; the names stored by the last openings stay.
    w->LoadLists(kUsers, kRooms);
    // LoadLists rebuilds the trees, so no item is selected afterwards.
    ASSERT_TRUE(w->OnTree()->selectedItems().isEmpty());
    w->calls.clear();
    for (QAction* a : {w->ActionPM0, w->ActionFile, w->ActionPrivateChat, w->ActionPrivateCam,
                       w->ActionPubCamView})
        a->trigger();
    // The commands use the names stored when each popup last opened, not the current selection.
    EXPECT_EQ(w->calls.join(' '), "pm:Bob file:Bob chat:Bob privatecam:Bob request:anna");

    // A right-click on a root selects it: every item plain and disabled, and the commands,
    // run all the same, do nothing.
    EXPECT_EQ(rightClick(w->OnTree(), w->PopOnline, node(w->OnTree(), "Female")),
              QStringList({"(Private Message)", "(View Profile)", "(Add to Friends)",
                           "(Find in Chat)", "-", "(Invite to view Private Cam)",
                           "(Invite to Private Chat)", "-", "(Send File(s))", "-", "(Block)"}));
    EXPECT_EQ(w->OnTree()->currentItem(), node(w->OnTree(), "Female"));
    w->calls.clear();
    const int shellCalls = int(m.shell.calls.size());
    // Every action in the OnlineTree category, enabled by force, must do nothing while a root is
    // selected.
    for (QAction* a : w->MenuActions) {
        if (a->property("category").toString() != "OnlineTree")
            continue;
        a->setEnabled(true); // a disabled action would ignore the trigger
        a->trigger();
    }
    EXPECT_TRUE(w->calls.isEmpty()) << w->calls.join(' ').toStdString();
    EXPECT_EQ(m.shell.calls.size(), shellCalls);
    // Neither the friends list nor the blocked list gained the root's caption.
    EXPECT_TRUE(w->DataMod().FriendNames().isEmpty());
    EXPECT_TRUE(w->DataMod().BlockedNames().isEmpty());

    // A right-click below the nodes leaves the selection as it was.
    rightClick(w->OnTree(), w->PopOnline, nullptr);
    // The selection is still the root that was right-clicked before.
    EXPECT_EQ(w->OnTree()->currentItem(), node(w->OnTree(), "Female"));
}

TEST_F(Menus, BlockAndUnblockChangeOnlyTheBlockedList)
{
    // Opening the popup on amy stores her as the target of Block.
    rightClick(w->OnTree(), w->PopOnline, node(w->OnTree(), "amy"));
    w->ActionBlockO->trigger();
    EXPECT_EQ(w->DataMod().BlockedNames(), QStringList({"amy"}));
    // mid(9) skips the nine items before the block separator, leaving only the block items.
    EXPECT_EQ(rightClick(w->OnTree(), w->PopOnline, node(w->OnTree(), "amy")).mid(9),
              QStringList({"-", "Block amy", "Unblock amy"}));
    w->ActionUnBlockO->trigger();
    EXPECT_TRUE(w->DataMod().BlockedNames().isEmpty());
    EXPECT_TRUE(w->DataMod().FriendNames().isEmpty());
    EXPECT_EQ(rightClick(w->OnTree(), w->PopOnline, node(w->OnTree(), "amy")).mid(9),
              QStringList({"-", "Block amy"}));
}

TEST_F(Menus, FriendsCommandsAddAndRemoveWithoutAsking)
{
    rightClick(w->OnTree(), w->PopOnline, node(w->OnTree(), "Bob"));
    w->ActionFriendO->trigger();
    ASSERT_NE(node(w->FriendTree(), "Bob"), nullptr);
    // topLevelItem(1) is the Online root, whose caption counts the friends who are online.
    EXPECT_EQ(w->FriendTree()->topLevelItem(1)->text(0), "Online (1)");

    rightClick(w->FriendTree(), w->PopFriends, node(w->FriendTree(), "Bob"));
    w->ActionRemoveFriend->trigger();
    // Removing a friend records no prompt: nothing was asked.
    EXPECT_TRUE(m.prompts.asked.isEmpty());
    EXPECT_TRUE(w->DataMod().FriendNames().isEmpty());
    EXPECT_EQ(node(w->FriendTree(), "Bob"), nullptr);
    EXPECT_EQ(w->FriendTree()->topLevelItem(1)->text(0), "Online (0)");
}

TEST_F(Menus, FriendDoubleClickOpensAMessageWindowOnlineOrNot)
{
    w->AddFriend("amy");
    // zoe is not in kUsers, so she sits under the Offline root.
    w->AddFriend("zoe"); // not online
    w->PageControl1()->setCurrentWidget(w->FriendTree());
    const auto doubleClick = [&](QTreeWidgetItem* item) {
        if (item->parent())
            item->parent()->setExpanded(true);
        w->FriendTree()->scrollToItem(item);
        const QPoint at = w->FriendTree()->visualItemRect(item).center();
        // A single click first selects the item, so the double-click acts on it.
        QTest::mouseClick(w->FriendTree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(w->FriendTree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    doubleClick(node(w->FriendTree(), "zoe"));
    doubleClick(node(w->FriendTree(), "amy"));
    w->FriendTree()->topLevelItem(0)->setExpanded(true);
    // A double-click on a root opens nothing.
    doubleClick(w->FriendTree()->topLevelItem(0));
    EXPECT_EQ(w->calls, QStringList({"pm:zoe", "pm:amy"}));
}

struct OfflineFriendCase
{
    const char* what;
    // nullopt: the input box was cancelled.
    std::optional<QString> answer;
    QStringList friends; // afterwards
    bool refused;        // a message said why
};

class OfflineFriend : public Menus, public ::testing::WithParamInterface<OfflineFriendCase>
{
};

TEST_P(OfflineFriend, OnlyAValidUserNameIsAdded)
{
    const OfflineFriendCase& c = GetParam();
    // The answer is queued before the trigger, since the action asks for it.
    m.prompts.inputs.enqueue(c.answer);
    w->ActionOfflineFriend->trigger();
    ASSERT_GE(m.prompts.asked.size(), 1);
    EXPECT_EQ(m.prompts.asked[0].kind, PromptsScripted::Kind::Input);
    EXPECT_EQ(m.prompts.asked[0].caption, "Add Offline Friend");
    EXPECT_EQ(m.prompts.asked[0].text, "Please enter the Username to add...");
    EXPECT_EQ(m.prompts.asked[0].initial, "");
    EXPECT_EQ(w->DataMod().FriendNames(), c.friends);
    EXPECT_EQ(m.prompts.count(PromptsScripted::Kind::Message), c.refused ? 1 : 0);
    // The tree shows what the list holds.
    for (const QString& name : c.friends)
        EXPECT_NE(node(w->FriendTree(), name), nullptr) << name.toStdString();
    // The two roots together hold exactly the listed friends and no others.
    EXPECT_EQ(w->FriendTree()->topLevelItem(0)->childCount() +
                  w->FriendTree()->topLevelItem(1)->childCount(),
              c.friends.size());
}

// Trimmed names are kept; empty, blank or cancelled input adds nothing with no message; an inner
// space, frame markup, a bracketed section name or more than 64 characters is refused with a
// message; hyphens and non-ASCII letters are accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, OfflineFriend,
    ::testing::Values(OfflineFriendCase{"Cancelled", std::nullopt, {}, false},
                      OfflineFriendCase{"Empty", QString(""), {}, false},
                      OfflineFriendCase{"Blank", QString("   "), {}, false},
                      OfflineFriendCase{"Valid", QString("Carol_7"), {"Carol_7"}, false},
                      OfflineFriendCase{"SpacesAround", QString(" dave "), {"dave"}, false},
                      OfflineFriendCase{"OnlineUser", QString("amy"), {"amy"}, false},
                      OfflineFriendCase{"Hyphen", QString("anne-marie"), {"anne-marie"}, false},
                      OfflineFriendCase{"NotAscii", QString("J\u00fcrgen"), {"J\u00fcrgen"}, false},
                      OfflineFriendCase{"InnerSpace", QString("bad name"), {}, true},
                      OfflineFriendCase{"FrameMarkup", QString("a{p}b"), {}, true},
                      // The friends file cannot hold it: the box says why.
                      OfflineFriendCase{"IniSection", QString("[x]"), {}, true},
                      OfflineFriendCase{"TooLong", QString(65, 'a'), {}, true},
                      OfflineFriendCase{"Longest", QString(64, 'a'), {QString(64, 'a')}, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Menus, PolicyItemsChangeHowTheNextMessageIsTreated)
{
    QMenu* options = barMenu(*w, "Options");
    ASSERT_NE(options, nullptr);
    // The first Options item is the policy submenu.
    QMenu* policy = options->actions().first()->menu();
    ASSERT_NE(policy, nullptr);
    EXPECT_EQ(policy->title(), "Messages/Invitations/Requests");
    EXPECT_EQ(shown(policy),
              QStringList({"Accept All", "Accept only from Friends", "Accept NONE"}));
    // One mark per item, x for checked, so "x.." means Accept All.
    const auto checked = [&] {
        QStringList marks;
        for (QAction* a : policy->actions())
            marks << (a->isChecked() ? "x" : ".");
        return marks.join("");
    };
    EXPECT_EQ(checked(), "x..");

    const QString font = "Verdana{f}clBlack{f}10{f}0";
    // A message counts as accepted when a PM window exists for its sender afterwards.
    const auto messageFrom = [&](const QString& sender) {
        w->ReceivePrivateMessage(TextMessageParams("alice", sender, "hello", font));
        return w->FindPMWindow(sender) != nullptr;
    };
    w->AddFriend("Bob");
    // Accept NONE turns away even a friend.
    policy->actions()[2]->trigger(); // Accept NONE
    EXPECT_EQ(checked(), "..x");
    EXPECT_TRUE(w->ActionMsg2->isChecked());
    EXPECT_FALSE(messageFrom("Bob"));

    policy->actions()[1]->trigger(); // only from friends
    EXPECT_EQ(checked(), ".x.");
    // The submenu items and the ActionMsg actions stay in step.
    EXPECT_EQ(w->MsgGroup->checkedAction(), w->ActionMsg1);
    EXPECT_FALSE(messageFrom("amy"));
    // With only friends accepted, Bob, a friend, gets through and amy does not.
    EXPECT_TRUE(messageFrom("Bob"));

    // The action itself marks its item.
    w->ActionMsg0->trigger();
    EXPECT_EQ(checked(), "x..");
    EXPECT_TRUE(messageFrom("amy"));
    EXPECT_EQ(w->Settings().FMsgStatus, 0);
}

struct PageCase
{
    const char* what;
    // A member pointer, so one loop can trigger each of the window's actions.
    QAction* TfrmMain::*action;
    QString target;
};

TEST_F(Menus, WebPagesAndTheMailLinkGoThroughTheShell)
{
    const QString site = QStringLiteral(KIV_WEB_SITE);
    const PageCase cases[] = {
        {"help", &TfrmMain::ActionHelp, site + "help.html"},
        {"mail", &TfrmMain::ActionEmail,
         QStringLiteral("mailto:" KIV_SUPPORT_MAIL "?subject=Support%20Request")},
        {"profile image", &TfrmMain::ActionProfImage, site + "kivimages.html"},
        {"edit profile", &TfrmMain::ActionEditProfile, site + "members.html"},
        {"site", &TfrmMain::Actionkivdot, site},
        {"view profile", &TfrmMain::ActionProfileO,
         site + "cgi-bin/profiles.exe/user?username=Bob"},
    };
    // Bob is selected so that the profile page's address names him.
    rightClick(w->OnTree(), w->PopOnline, node(w->OnTree(), "Bob"));
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.what);
        m.shell.calls.clear();
        (w.get()->*c.action)->trigger();
        ASSERT_EQ(m.shell.calls.size(), 1);
        EXPECT_EQ(m.shell.calls[0].kind, ShellRecorder::Kind::Url);
        EXPECT_EQ(m.shell.calls[0].target, c.target);
        EXPECT_TRUE(m.prompts.asked.isEmpty());
    }

    // A desktop with no program for them: a box shows what could not be opened, a mail link
    // as the address a member types into a mail program.
    m.shell.result = false;
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.what);
        m.prompts.asked.clear();
        (w.get()->*c.action)->trigger();
        ASSERT_EQ(m.prompts.asked.size(), 1);
        const auto& box = m.prompts.asked[0];
        EXPECT_EQ(box.caption, "Cannot Open");
        // A mail link is shown as its address alone, without the subject query.
        const QString shown = c.target.startsWith("mailto:") ? QString(KIV_SUPPORT_MAIL) : c.target;
        EXPECT_TRUE(box.text.contains("\n\n" + shown + "\n\n")) << box.text.toStdString();
        EXPECT_FALSE(box.text.contains("?subject")) << box.text.toStdString();
    }
    EXPECT_EQ(w->Actionkivdot->text(), KIV_WEB_SITE_NAME);
    EXPECT_NE(w->Actionkivdot->text(), QUrl(site).host()) << "the site's name, not its address";
}

TEST_F(Menus, EveryMenuHoldsItsItemsInOrder)
{
    // Before any menu opened: the fixed items only, the tree commands with their design captions.
    EXPECT_EQ(shown(w->Actions1), kFixedActions);
    // Design captions before any menu has opened, unlike the captions set for each user.
    EXPECT_EQ(w->ActionBlockO->text(), "Block User");
    EXPECT_EQ(w->ActionFile->text(), "Send File");
    EXPECT_EQ(w->ActionPChat->text(), "Invite To Private Chat");
    QStringList bar;
    for (QAction* a : w->menuBar()->actions())
        bar << a->text();
    EXPECT_EQ(bar, QStringList({"General", "Actions", "Options", "Help"}));
    const struct
    {
        QMenu* menu;
        QString items;
    } menus[] = {
        {barMenu(*w, "General"), "ActionConnect ActionLogOff - ActionExit"},
        {w->Actions1,
         "ActionCamWiz ActionAudioWiz - StartCam1{ActionStartPublicCam ActionStartPrivateCam} - "
         "ActionCreateRoom - ActionPM0 ActionProfileO ActionFriendO ActionFindChat "
         "ActionPrivateCam ActionPrivateChat ActionFile ActionBlockO ActionUnBlockO ActionPMF "
         "ActionProfileF ActionFFindInChat ActionPChat ActionPCam ActionFFile ActionRemoveFriend "
         "ActionPubCamView ActionCFindInChat"},
        {barMenu(*w, "Options"),
         "MsgPolicy1{AcceptAll1 AcceptFriends1 AcceptNone1} - ActionRegInfo ActionPrefs - "
         "ActionEditProfile ActionProfImage - ActionOfflineFriend"},
        {barMenu(*w, "Help"), "ActionHelp ActionAbout - ActionEmail Actionkivdot"},
        {w->PopOnline, "ActionPM0 ActionProfileO ActionFriendO ActionFindChat - ActionPrivateCam "
                       "ActionPrivateChat - ActionFile - ActionBlockO ActionUnBlockO"},
        {w->PopCams, "ActionPubCamView ActionCFindInChat"},
        {w->PopFriends, "ActionPMF ActionProfileF ActionFFindInChat - ActionPChat ActionPCam - "
                        "ActionFFile - ActionRemoveFriend"},
        {w->PopStat, "ActionConnect ActionLogOff"},
        {w->PopMain, "ActionShow - Actionkivdot - ActionConnect ActionLogOff - ActionExit"},
    };
    // An ASSERT, since a missing menu would make names() dereference null.
    for (const auto& c : menus) {
        ASSERT_NE(c.menu, nullptr) << c.items.toStdString();
        EXPECT_EQ(names(c.menu).join(' '), c.items);
    }
    // Every command is in the action list once, under its own name, without a shortcut.
    QStringList listed;
    for (QAction* a : w->MenuActions) {
        listed << a->objectName();
        EXPECT_TRUE(a->shortcut().isEmpty()) << a->objectName().toStdString();
        EXPECT_FALSE(a->property("category").toString().isEmpty());
    }
    // 39 actions, and a set of the same size shows that no name repeats.
    EXPECT_EQ(listed.size(), 39);
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), 39);
}

// Every item of the menus and popups shows a picture of the tree image list, drawn at the
// sizes of a menu and of a tool bar; the menu bar's titles stay words.
TEST_F(Menus, EveryItemShowsAPictureAtMenuAndToolBarSizes)
{
    QList<const QAction*> items;
    // Walks submenus too, counting both the submenu entries and their items.
    const std::function<void(const QMenu*)> collect = [&](const QMenu* menu) {
        for (const QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            items << a;
            if (a->menu())
                collect(a->menu());
        }
    };
    for (const QAction* title : w->menuBar()->actions()) {
        // Bar titles carry no icon.
        EXPECT_TRUE(title->icon().isNull()) << title->text().toStdString();
        collect(title->menu());
    }
    for (const QMenu* popup : {w->PopOnline, w->PopCams, w->PopFriends, w->PopStat, w->PopMain})
        collect(popup);
    // 65 items in all; an action placed in several menus is counted once for each menu.
    ASSERT_EQ(items.size(), 65);
    for (const QAction* a : items) {
        const std::string name =
            (a->menu() ? a->menu()->objectName() : a->objectName()).toStdString();
        const QList<QSize> sizes = a->icon().availableSizes();
        EXPECT_TRUE(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(24, 24))) << name;
        // A drawing, not an empty square.
        const QImage picture =
            a->icon().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
        int drawn = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                drawn += qAlpha(picture.pixel(x, y)) > 0 ? 1 : 0;
        // More than 16 non-transparent pixels, so an almost empty icon fails.
        EXPECT_GT(drawn, 16) << name;
    }
}

TEST_F(Menus, TabsAndBackgroundArePaintedInTheWindowsColours)
{
    w->PageControl1()->setCurrentIndex(CamsTab);
    QApplication::processEvents();
    // The painted tab strip is a TabButtons child of the tab widget.
    auto* buttons = w->PageControl1()->findChild<TabButtons*>();
    ASSERT_NE(buttons, nullptr);
    const QImage tabs = buttons->grab().toImage();
    const QColor light(0xBE, 0xCE, 0xE4); // $00E4CEBE
    const QColor dark(0x00, 0x61, 0x96);  // $00966100
    for (int i = 0; i < 4; ++i) {
        const QRect r = buttons->tabRect(i);
        // Each tab is 53 by 18 pixels.
        EXPECT_EQ(r.size(), QSize(53, 18)) << i;
        // The lower right corner is fill: the label sits at the top left.
        EXPECT_EQ(tabs.pixelColor(r.bottomRight() - QPoint(1, 1)), i == CamsTab ? light : dark)
            << i;
    }
    EXPECT_EQ(buttons->tabText(0), "Online");
    EXPECT_EQ(buttons->tabText(3), "Friends");

    // Looked up by object name.
    QWidget* background = w->findChild<QWidget*>("PBMain");
    ASSERT_NE(background, nullptr);
    const QImage box = background->grab().toImage();
    const int mid = box.height() / 2;
    EXPECT_EQ(box.pixelColor(0, 0), light) << "outside the rounded corner";
    // At mid-height the border is one black pixel wide on each side, with the dark fill just
    // inside it.
    EXPECT_EQ(box.pixelColor(0, mid), QColor(Qt::black));
    EXPECT_EQ(box.pixelColor(1, mid), dark);
    EXPECT_EQ(box.pixelColor(box.width() - 1, mid), QColor(Qt::black));
}

// --- Log On and Log Off ------------------------------------------------------------------------

TEST(MenusSession, LogOffStopsTheReconnectAndLogOnClearsTheFlag)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    UiMember m;
    m.setServer("alice", server.serverPort());
    auto w = m.makeWindow();
    w->show();
    // Invoking the timer's timeout signal runs the list tick at once instead of waiting out its
    // interval.
    const auto tick = [&] { QMetaObject::invokeMethod(&w->Session().TimedLists(), "timeout"); };
    // Connecting or already connected both count as a reconnect having started.
    const auto connecting = [&] {
        return w->Session().Server().state() == LineSocket::State::Connecting ||
               w->Session().Server().state() == LineSocket::State::Connected;
    };
    ASSERT_TRUE(kivWaitFor([&] { return server.hasPendingConnections(); }));
    QTcpSocket* first = server.nextPendingConnection();
    ASSERT_TRUE(kivWaitFor([&] { return w->Session().IsConnected(); }));

    // The server ends it: the list timer's tick connects again.
    first->close();
    ASSERT_TRUE(kivWaitFor([&] { return !w->Session().IsConnected(); }));
    // A close by the server is not a Log Off, so auto reconnect stays on.
    EXPECT_FALSE(w->Session().FNoAutoReconnect);
    tick();
    EXPECT_TRUE(connecting());
    ASSERT_TRUE(kivWaitFor([&] { return server.hasPendingConnections(); }));
    server.nextPendingConnection();
    ASSERT_TRUE(kivWaitFor([&] { return w->Session().IsConnected(); }));

    // Log Off from the status bar's menu: the tick leaves the member offline.
    w->PopStat->actions()[1]->trigger();
    // Item 1 of PopStat is ActionLogOff.
    EXPECT_TRUE(w->Session().FNoAutoReconnect);
    EXPECT_FALSE(w->Session().IsConnected());
    tick();
    // After the tick the socket stays idle, and no new connection reaches the server.
    EXPECT_FALSE(connecting());
    EXPECT_FALSE(server.hasPendingConnections());

    // Log On from the tray's menu connects and clears the flag.
    w->PopMain->actions()[4]->trigger();
    // Item 4 of PopMain is ActionConnect, after ActionShow, a separator, Actionkivdot and another
    // separator.
    EXPECT_FALSE(w->Session().FNoAutoReconnect);
    EXPECT_TRUE(connecting());
    ASSERT_TRUE(kivWaitFor([&] { return w->Session().IsConnected(); }));
}

} // namespace
