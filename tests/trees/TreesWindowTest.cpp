// The trees of one window fed listings directly: what the widgets own beyond the models.

#include "TreesSupport.h"
#include "fakes/QtPrint.h"
#include "fakes/TestMain.h"
#include "ui/main/MainTrees.h"

#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <optional>

namespace {

class TreesWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A port that is no port: the show's connect gives up at once and leaves the trees.
        m.storeLogon("alice", "alice-pw", "1111", 0, 0, 1);
        w = &m.open();
        ASSERT_TRUE(kivWaitFor([&] { return anyLineContains(w->FErrorLog(), "Connecting:"); }));
    }

    // Double-clicks the item as a person would, on its tab.
    void doubleClick(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        w->PageControl1()->setCurrentWidget(tree);
        if (item->parent())
            item->parent()->setExpanded(true);
        tree->scrollToItem(item);
        const QPoint at = tree->visualItemRect(item).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    TreeMember m;
    RecordingMain* w = nullptr;
};

const QString kUsers = "amy{u}1{u}1{u}1{ue}"   // R female, public cam
                       "zed{u}7{u}40{u}1{ue}"  // rating and gender outside their tables
                       "Bob{u}2{u}2{u}0{ue}"   // A male, no cam
                       "anna{u}0{u}0{u}2{ue}"; // G couple, cam by request
const QString kRooms = "lobby{rm}0{rm}0{rm}12{re}"
                       "den{rm}2{rm}1{rm}bob{rm}Hi{rm}3{re}";

TEST_F(TreesWindow, PicturesNeverLeaveTheImageList)
{
    w->LoadLists(kUsers, kRooms);
    EXPECT_EQ(rootCaptions(w->OnTree()), QStringList({"Couples (1)", "Female (1)", "Male (2)"}));
    EXPECT_EQ(imageOf(childNamed(w->OnTree(), 1, "amy")), 4);
    // Rating 7 draws as G, gender 40 lists and draws as male.
    EXPECT_EQ(imageOf(childNamed(w->OnTree(), 2, "zed")), 2);
    EXPECT_EQ(imageOf(childNamed(w->OnTree(), 2, "Bob")), 8);
    EXPECT_EQ(imageOf(childNamed(w->CamTree(), 0, "anna")), 19);
    EXPECT_EQ(imageOf(childNamed(w->CamTree(), 2, "zed")), 2);
    EXPECT_EQ(childNamed(w->CamTree(), 2, "Bob"), nullptr);
    EXPECT_EQ(imageOf(childNamed(w->RoomTree(), 1, "den (3)")), 15);

    // Every picture is one of the list, and the icon drawn is that picture.
    for (QTreeWidget* tree : {w->OnTree(), w->CamTree(), w->RoomTree(), w->FriendTree()}) {
        QTreeWidgetItemIterator it(tree);
        for (; *it; ++it) {
            const int image = imageOf(*it);
            ASSERT_GE(image, -1) << (*it)->text(0).toStdString();
            ASSERT_LT(image, TreeImage::Count) << (*it)->text(0).toStdString();
            if (image < 0) {
                EXPECT_TRUE((*it)->icon(0).isNull());
                continue;
            }
            EXPECT_EQ((*it)->icon(0).pixmap(16, 16).toImage(), w->TreeImage(image).toImage())
                << (*it)->text(0).toStdString();
        }
    }
}

TEST_F(TreesWindow, RebuildsWithRedrawOffInModelOrderAndBoldRoots)
{
    QList<bool> redrawDuringInsert;
    QObject::connect(w->OnTree()->model(), &QAbstractItemModel::rowsInserted,
                     [&] { redrawDuringInsert << w->OnTree()->updatesEnabled(); });
    // The widget's own sort would put "Bob" before "anna".
    w->LoadLists("Bob{u}0{u}2{u}0{ue}anna{u}0{u}2{u}0{ue}carl{u}0{u}2{u}0{ue}", "");
    ASSERT_FALSE(redrawDuringInsert.isEmpty());
    EXPECT_FALSE(redrawDuringInsert.contains(true));
    EXPECT_TRUE(w->OnTree()->updatesEnabled());
    EXPECT_EQ(childCaptions(w->OnTree(), 2), QStringList({"anna", "Bob", "carl"}));
    EXPECT_TRUE(w->OnTree()->topLevelItem(2)->font(0).bold());
    EXPECT_FALSE(w->OnTree()->topLevelItem(2)->child(0)->font(0).bold());

    // A malformed entry: the redraw comes back on all the same.
    w->LoadLists("amy{u}1{ue}", "");
    EXPECT_TRUE(w->OnTree()->updatesEnabled());
    EXPECT_TRUE(anyLineContains(w->FErrorLog(), "Online Listing: amy{u}1{ue}"));
}

TEST_F(TreesWindow, ExpandedRootsStayExpandedAndTheSelectionGoes)
{
    w->AddFriend("amy");
    w->LoadLists(kUsers, kRooms);
    w->OnTree()->topLevelItem(1)->setExpanded(true);
    w->RoomTree()->topLevelItem(1)->setExpanded(true);
    w->FriendTree()->topLevelItem(1)->setExpanded(true);
    w->OnTree()->setCurrentItem(childNamed(w->OnTree(), 1, "amy"));
    ASSERT_EQ(w->OnTree()->selectedItems().size(), 1);

    w->LoadLists(kUsers + "eve{u}0{u}1{u}0{ue}", kRooms);
    EXPECT_EQ(rootCaptions(w->OnTree()), QStringList({"Couples (1)", "Female (2)", "Male (2)"}));
    const auto expanded = [](const QTreeWidget* tree) {
        QList<bool> states;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            states << tree->topLevelItem(i)->isExpanded();
        return states;
    };
    EXPECT_EQ(expanded(w->OnTree()), QList<bool>({false, true, false}));
    EXPECT_EQ(expanded(w->CamTree()), QList<bool>({false, false, false}));
    EXPECT_EQ(expanded(w->RoomTree()), QList<bool>({false, true}));
    EXPECT_EQ(expanded(w->FriendTree()), QList<bool>({false, true}));
    EXPECT_TRUE(w->OnTree()->selectedItems().isEmpty());
    EXPECT_EQ(w->OnTree()->currentItem(), nullptr);

    // A reset starts collapsed, with picture 0 on every root.
    w->ClearLists();
    EXPECT_EQ(expanded(w->OnTree()), QList<bool>({false, false, false}));
    EXPECT_EQ(expanded(w->FriendTree()), QList<bool>({false, false}));
    EXPECT_EQ(imageOf(w->RoomTree()->topLevelItem(0)), 0);
}

TEST_F(TreesWindow, DoubleClicksOpenWhatTheNodeStandsFor)
{
    w->LoadLists(kUsers, kRooms);
    const struct
    {
        QTreeWidget* tree;
        int root;
        const char* child; // nullptr: the root itself
        const char* call;  // "" when nothing is asked for
    } cases[] = {
        {w->OnTree(), 1, "amy", "pm:amy"},         {w->OnTree(), 1, nullptr, ""},
        {w->CamTree(), 0, "anna", "request:anna"}, {w->CamTree(), 1, "amy", "cam:amy"},
        {w->RoomTree(), 1, "den (3)", "room:den"}, {w->RoomTree(), 0, "lobby (12)", "room:lobby"},
        {w->RoomTree(), 0, nullptr, ""},           {w->FriendTree(), 0, nullptr, ""},
    };
    for (const auto& c : cases) {
        w->calls.clear();
        QTreeWidgetItem* item =
            c.child ? childNamed(c.tree, c.root, c.child) : c.tree->topLevelItem(c.root);
        ASSERT_NE(item, nullptr) << (c.child ? c.child : "root");
        doubleClick(c.tree, item);
        const QStringList expected = *c.call ? QStringList(c.call) : QStringList();
        EXPECT_EQ(w->calls, expected)
            << c.tree->objectName().toStdString() << " " << item->text(0).toStdString();
    }

    // With nothing selected a double-click asks for nothing.
    w->calls.clear();
    w->OnTree()->clearSelection();
    w->OnTreeDblClick();
    w->CamTree()->clearSelection();
    w->CamTreeDblClick();
    EXPECT_TRUE(w->calls.isEmpty());
}

TEST_F(TreesWindow, FriendSoundWhenTheNumberOfOnlineFriendsChanges)
{
    w->LoadLists(kUsers, "");
    w->AddFriend("ghost"); // offline: the count stays 0
    EXPECT_TRUE(m.sounds.played.isEmpty());
    EXPECT_EQ(rootCaptions(w->FriendTree()), QStringList({"Offline (1)", "Online (0)"}));

    w->AddFriend("amy"); // online
    EXPECT_EQ(m.sounds.played, QStringList({m.friendSound()}));
    EXPECT_EQ(rootCaptions(w->FriendTree()), QStringList({"Offline (1)", "Online (1)"}));
    EXPECT_EQ(imageOf(childNamed(w->FriendTree(), 1, "amy")), 4);
    EXPECT_EQ(imageOf(childNamed(w->FriendTree(), 0, "ghost")), -1);

    // The same listing again changes no count.
    w->LoadLists(kUsers, "");
    EXPECT_EQ(m.sounds.played.size(), 1);
    // amy leaves.
    w->LoadLists("Bob{u}2{u}2{u}0{ue}", "");
    EXPECT_EQ(m.sounds.played.size(), 2);
    EXPECT_EQ(rootCaptions(w->FriendTree()), QStringList({"Offline (2)", "Online (0)"}));
}

// Where a row's caption is drawn, in the row: the box of the pixels that change when the
// caption is blanked. Measured on one caption in every tree, so that only the row decides.
struct RowLook
{
    int height = 0;
    QRect caption;
};

RowLook LookOf(QTreeWidget* tree, QTreeWidgetItem* item, const QString& caption)
{
    const QString own = item->text(0);
    const QRect row = tree->visualItemRect(item);
    const auto draw = [&](const QString& text) {
        item->setText(0, text);
        QCoreApplication::processEvents();
        return tree->viewport()->grab(row).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage written = draw(caption);
    const QImage blank = draw(QString(caption.size(), ' '));
    item->setText(0, own);
    QRect ink;
    for (int y = 0; y < written.height(); ++y)
        for (int x = 0; x < written.width(); ++x)
            if (written.pixel(x, y) != blank.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
    return {row.height(), ink};
}

// The four trees draw their rows alike: one height, and the caption at one place in its row,
// whether the row has a picture (every user and room, most roots) or none (the friends'
// roots, an offline friend). Rows without one were a line of text high, their pictures'
// place taken by the caption, and "Offline (0)" touched the tree's top border.
TEST_F(TreesWindow, TheFourTreesShareOneRowHeightAndCaptionPlace)
{
    w->LoadLists(kUsers, kRooms);
    w->AddFriend("amy");   // online: her picture
    w->AddFriend("ghost"); // offline: none
    // The lists as a member sees them once logged on.
    w->ShowSessionState(SessionState::LoggedOn);
    struct Row
    {
        const char* name;
        QTreeWidget* tree;
        int root;
        QString child; // empty: the root itself
    };
    const Row rows[] = {
        {"online root", w->OnTree(), 0, {}},
        {"cam root", w->CamTree(), 1, {}},
        {"room root", w->RoomTree(), 0, {}},
        {"offline friends' root", w->FriendTree(), 0, {}},
        {"online friends' root", w->FriendTree(), 1, {}},
        {"user", w->OnTree(), 1, "amy"},
        {"cam", w->CamTree(), 0, "anna"},
        {"room", w->RoomTree(), 0, "lobby (12)"},
        {"online friend", w->FriendTree(), 1, "amy"},
        {"offline friend", w->FriendTree(), 0, "ghost"},
    };
    std::optional<RowLook> root, child;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        w->PageControl1()->setCurrentWidget(r.tree);
        QTreeWidgetItem* item = r.tree->topLevelItem(r.root);
        ASSERT_NE(item, nullptr);
        if (!r.child.isEmpty()) {
            item->setExpanded(true);
            item = childNamed(r.tree, r.root, r.child);
            ASSERT_NE(item, nullptr);
        }
        QCoreApplication::processEvents();
        const RowLook look = LookOf(r.tree, item, "Wxyz (1)");
        ASSERT_FALSE(look.caption.isEmpty());
        // A picture fits the row, and the caption keeps off the row's edges.
        EXPECT_GE(look.height, r.tree->iconSize().height());
        EXPECT_GT(look.caption.top(), 0);
        EXPECT_LT(look.caption.bottom(), look.height - 1);
        std::optional<RowLook>& first = r.child.isEmpty() ? root : child;
        if (!first) {
            first = look;
            continue;
        }
        EXPECT_EQ(look.height, first->height);
        EXPECT_EQ(look.caption, first->caption);
    }
    ASSERT_TRUE(root && child);
    EXPECT_EQ(root->height, child->height);
}

// What a refresh does to the widgets: a tree whose listing did not change keeps every item
// and sends no change at all, only its selection goes; a changed one keeps the items of the
// users that stayed.
TEST_F(TreesWindow, ARefreshLeavesWhatDidNotChangeAsItIs)
{
    w->AddFriend("amy");
    w->LoadLists(kUsers, kRooms);
    w->OnTree()->topLevelItem(1)->setExpanded(true);
    w->CamTree()->setCurrentItem(childNamed(w->CamTree(), 1, "amy"));
    ASSERT_EQ(w->CamTree()->selectedItems().size(), 1);

    QTreeWidget* const trees[] = {w->OnTree(), w->CamTree(), w->RoomTree(), w->FriendTree()};
    QList<int> changes(4, 0);
    // Gone before `changes` is: the window's end empties the trees too.
    QObject counting;
    for (int t = 0; t < 4; ++t) {
        QAbstractItemModel* model = trees[t]->model();
        const auto count = [&changes, t] { ++changes[t]; };
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &counting, count);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &counting, count);
        QObject::connect(model, &QAbstractItemModel::dataChanged, &counting, count);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &counting, count);
        QObject::connect(model, &QAbstractItemModel::modelReset, &counting, count);
    }
    QTreeWidgetItem* const amyOnline = childNamed(w->OnTree(), 1, "amy");
    QTreeWidgetItem* const lobby = childNamed(w->RoomTree(), 0, "lobby (12)");

    w->LoadLists(kUsers, kRooms);
    EXPECT_EQ(changes, QList<int>({0, 0, 0, 0}));
    EXPECT_EQ(childNamed(w->OnTree(), 1, "amy"), amyOnline);
    EXPECT_TRUE(w->CamTree()->selectedItems().isEmpty());
    EXPECT_EQ(w->CamTree()->currentItem(), nullptr);
    EXPECT_TRUE(w->OnTree()->topLevelItem(1)->isExpanded());

    // eve comes, without a cam and no friend: only the online tree changes, and amy's item
    // is the one it was.
    w->LoadLists(kUsers + "eve{u}0{u}1{u}0{ue}", kRooms);
    EXPECT_GT(changes[0], 0);
    EXPECT_EQ(changes.mid(1), QList<int>({0, 0, 0}));
    EXPECT_EQ(childNamed(w->OnTree(), 1, "amy"), amyOnline);
    EXPECT_EQ(childCaptions(w->OnTree(), 1), QStringList({"amy", "eve"}));
    EXPECT_EQ(rootCaptions(w->OnTree()), QStringList({"Couples (1)", "Female (2)", "Male (2)"}));
    EXPECT_EQ(childNamed(w->RoomTree(), 0, "lobby (12)"), lobby);
}

// Trees brought from one listing to the next show what trees filled afresh show, whatever
// changed: users added or gone at the ends, in the middle, several at once, one listed twice,
// a picture changed, everybody replaced.
TEST(FillTree, FromOneModelToAnotherAsIfFilledAfresh)
{
    const QStringList listings = {
        "amy{u}1{u}1{u}0{ue}Bob{u}0{u}2{u}0{ue}carl{u}0{u}2{u}0{ue}",
        "aaron{u}0{u}2{u}0{ue}amy{u}1{u}1{u}0{ue}Bob{u}0{u}2{u}0{ue}carl{u}0{u}2{u}0{ue}"
        "zoe{u}0{u}1{u}0{ue}",
        "amy{u}1{u}1{u}0{ue}bert{u}0{u}2{u}0{ue}carl{u}0{u}2{u}0{ue}zoe{u}0{u}1{u}0{ue}",
        "amy{u}2{u}1{u}0{ue}bert{u}0{u}2{u}0{ue}bert{u}1{u}2{u}0{ue}carl{u}0{u}2{u}0{ue}",
        "bert{u}1{u}2{u}0{ue}Bert{u}0{u}2{u}0{ue}bert{u}0{u}2{u}0{ue}",
        "dora{u}0{u}0{u}0{ue}ed{u}0{u}0{u}0{ue}fay{u}2{u}1{u}0{ue}",
        "",
        "amy{u}1{u}1{u}0{ue}Bob{u}0{u}2{u}0{ue}carl{u}0{u}2{u}0{ue}",
    };
    QTreeWidget kept, fresh;
    TreeModel shown;
    const TreeIconFunction icon = [](int) { return QIcon(); };
    for (const QString& listing : listings) {
        const OnlineParse parsed = ParseOnlineListing(listing);
        const TreeModel model = BuildUserTree(parsed.users, parsed.complete, false);
        FillTree(&kept, model, icon, &shown);
        fresh.clear();
        FillTree(&fresh, model, icon);
        ASSERT_EQ(rootCaptions(&kept), rootCaptions(&fresh)) << listing.toStdString();
        for (int r = 0; r < fresh.topLevelItemCount(); ++r) {
            ASSERT_EQ(childCaptions(&kept, r), childCaptions(&fresh, r)) << listing.toStdString();
            for (int i = 0; i < fresh.topLevelItem(r)->childCount(); ++i) {
                const QTreeWidgetItem* a = kept.topLevelItem(r)->child(i);
                const QTreeWidgetItem* b = fresh.topLevelItem(r)->child(i);
                EXPECT_EQ(imageOf(a), imageOf(b)) << listing.toStdString() << " " << r << " " << i;
                EXPECT_EQ(a->data(0, TreeNameRole), b->data(0, TreeNameRole));
            }
        }
    }
}

} // namespace
