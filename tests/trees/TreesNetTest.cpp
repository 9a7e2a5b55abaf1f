// Two members logged on to the test network in one process, each with its own main window.

#include "TreesSupport.h"
#include "fakes/TestMain.h"

#include <QAction>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Both members share one test network. The rooms are added before the base SetUp runs so they are
// in place from its start, and each member's looks are stored before any window opens.
class TwoMembers : public TwoMemberNet<TreeMember>
{
protected:
    void SetUp() override
    {
        net.addRoom("Lobby", 0);
        net.addRoom("Lounge", 1);
        ASSERT_NO_FATAL_FAILURE(TwoMemberNet::SetUp());
        alice.storeLooks(0, 1); // G female
        bob.storeLooks(1, 2);   // R male
    }

    // An exact match on the root captions, order and counts included.
    static bool shows(const QTreeWidget* tree, const QStringList& roots)
    {
        return rootCaptions(tree) == roots;
    }
};

TEST_F(TwoMembers, SeeEachOtherWithTheirPicturesAndCounts)
{
    RecordingMain& a = alice.open();
    // Alone online, alice counts herself under Female and nobody under Male.
    ASSERT_TRUE(kivWaitFor([&] {
        return shows(a.OnTree(), {"Couples (0)", "Female (1)", "Male (0)"});
    }));
    RecordingMain& b = bob.open();
    ASSERT_TRUE(kivWaitFor([&] {
        return shows(b.OnTree(), {"Couples (0)", "Female (1)", "Male (1)"});
    }));
    // alice sees bob at her next refresh.
    ASSERT_TRUE(kivWaitFor([&] {
        return shows(a.OnTree(), {"Couples (0)", "Female (1)", "Male (1)"});
    }));

    // Both windows must show the same pictures, on roots, users and rooms alike.
    for (RecordingMain* w : {&a, &b}) {
        EXPECT_EQ(imageOf(w->OnTree()->topLevelItem(0)), 10);
        EXPECT_EQ(imageOf(w->OnTree()->topLevelItem(1)), 11);
        EXPECT_EQ(imageOf(w->OnTree()->topLevelItem(2)), 12);
        EXPECT_EQ(imageOf(childNamed(w->OnTree(), 1, "alice")), 1);
        EXPECT_EQ(imageOf(childNamed(w->OnTree(), 2, "bob")), 5);
        EXPECT_EQ(rootCaptions(w->CamTree()),
                  QStringList({"Couples (0)", "Female (0)", "Male (0)"}));
        // The two rooms added in SetUp are listed under the first root, in the order they were
        // added.
        EXPECT_EQ(rootCaptions(w->RoomTree()), QStringList({"KIV Rooms (2)", "User Rooms (0)"}));
        EXPECT_EQ(childCaptions(w->RoomTree(), 0), QStringList({"Lobby (0)", "Lounge (0)"}));
        EXPECT_EQ(imageOf(childNamed(w->RoomTree(), 0, "Lobby (0)")), 13);
        EXPECT_EQ(imageOf(childNamed(w->RoomTree(), 0, "Lounge (0)")), 14);
        EXPECT_EQ(imageOf(w->RoomTree()->topLevelItem(1)), 9);
    }

    // bob's cam on request only, then public: alice's cam tree follows at her refresh.
    b.Session().SetCamStatus("2");
    ASSERT_TRUE(kivWaitFor([&] { return imageOf(childNamed(a.CamTree(), 2, "bob")) == 19; }));
    EXPECT_EQ(rootCaptions(a.CamTree()), QStringList({"Couples (0)", "Female (0)", "Male (1)"}));
    // HasCam matches captions with their case and counts root captions too: "Male (1)" is true,
    // "Bob" is false.
    EXPECT_TRUE(a.HasCam("bob"));
    EXPECT_TRUE(a.HasCam("Male (1)"));
    EXPECT_FALSE(a.HasCam("alice"));
    EXPECT_FALSE(a.HasCam("Bob"));
    b.Session().SetCamStatus("1");
    ASSERT_TRUE(kivWaitFor([&] { return imageOf(childNamed(a.CamTree(), 2, "bob")) == 5; }));
    b.Session().SetCamStatus("0");
    ASSERT_TRUE(kivWaitFor([&] { return !a.HasCam("bob"); }));
    // The whole exchange must leave alice's error log empty.
    EXPECT_TRUE(a.FErrorLog().isEmpty()) << a.FErrorLog().join('\n').toStdString();
}

TEST_F(TwoMembers, FriendComesOnlineAndGoesWithOneSoundEachTime)
{
    RecordingMain& a = alice.open();
    ASSERT_TRUE(kivWaitFor([&] { return a.windowTitle() == "alice (Online)"; }));
    // bob, not yet logged on, is counted offline at once, and an offline friend plays no sound.
    a.AddFriend("bob");
    ASSERT_EQ(rootCaptions(a.FriendTree()), QStringList({"Offline (1)", "Online (0)"}));
    EXPECT_TRUE(alice.sounds.played.isEmpty());

    RecordingMain& b = bob.open();
    ASSERT_TRUE(kivWaitFor([&] { return shows(a.FriendTree(), {"Offline (0)", "Online (1)"}); }));
    EXPECT_EQ(imageOf(childNamed(a.FriendTree(), 1, "bob")), 5);
    // One sound for the rise in the online count.
    EXPECT_EQ(alice.sounds.played, QStringList({alice.friendSound()}));

    // Further refreshes with bob still online play nothing.
    const qsizetype frames = net.frames().size();
    ASSERT_TRUE(kivWaitFor([&] { return net.frames().size() >= frames + 6; }));
    EXPECT_EQ(alice.sounds.played.size(), 1);

    // bob leaving plays alice's sound a second time; bob's own window plays none.
    b.ActionLogOff->trigger();
    ASSERT_TRUE(kivWaitFor([&] { return shows(a.FriendTree(), {"Offline (1)", "Online (0)"}); }));
    EXPECT_EQ(alice.sounds.played, QStringList({alice.friendSound(), alice.friendSound()}));
    EXPECT_TRUE(bob.sounds.played.isEmpty());
}

TEST_F(TwoMembers, ExpandedRootsSurviveARefreshAndLogOffResetsTheTrees)
{
    RecordingMain& a = alice.open();
    // alice is her own friend, so the friend tree fills from her own listing alone.
    a.AddFriend("alice");
    ASSERT_TRUE(kivWaitFor([&] { return shows(a.FriendTree(), {"Offline (0)", "Online (1)"}); }));
    a.OnTree()->topLevelItem(1)->setExpanded(true);
    a.RoomTree()->topLevelItem(0)->setExpanded(true);
    a.FriendTree()->topLevelItem(1)->setExpanded(true);
    a.OnTree()->setCurrentItem(childNamed(a.OnTree(), 1, "alice"));

    // The next refresh clears the selection, whether or not the trees changed.
    ASSERT_FALSE(a.OnTree()->selectedItems().isEmpty());
    // The selection is set before the refresh runs; waiting for it to go proves a refresh has
    // passed.
    ASSERT_TRUE(kivWaitFor([&] { return a.OnTree()->selectedItems().isEmpty(); }));
    EXPECT_TRUE(a.OnTree()->topLevelItem(1)->isExpanded());
    // Roots left collapsed stay collapsed; only the ones opened above are open again.
    EXPECT_FALSE(a.OnTree()->topLevelItem(2)->isExpanded());
    EXPECT_TRUE(a.RoomTree()->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(a.FriendTree()->topLevelItem(1)->isExpanded());
    EXPECT_FALSE(a.FriendTree()->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(a.OnTree()->selectedItems().isEmpty());

    // Logging off resets every tree: counts of 0, no children, roots collapsed and picture 0 on
    // each.
    a.ActionLogOff->trigger();
    ASSERT_TRUE(kivWaitFor([&] { return a.windowTitle() == "alice (Offline)"; }));
    EXPECT_EQ(rootCaptions(a.OnTree()), QStringList({"Couples (0)", "Female (0)", "Male (0)"}));
    EXPECT_EQ(rootCaptions(a.CamTree()), QStringList({"Couples (0)", "Female (0)", "Male (0)"}));
    EXPECT_EQ(rootCaptions(a.RoomTree()), QStringList({"KIV Rooms (0)", "User Rooms (0)"}));
    EXPECT_EQ(rootCaptions(a.FriendTree()), QStringList({"Offline (0)", "Online (0)"}));
    for (QTreeWidget* tree : {a.OnTree(), a.CamTree(), a.RoomTree(), a.FriendTree()}) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            EXPECT_EQ(tree->topLevelItem(i)->childCount(), 0);
            EXPECT_FALSE(tree->topLevelItem(i)->isExpanded());
            EXPECT_EQ(imageOf(tree->topLevelItem(i)), 0);
        }
    }
    // Logging on again: the first listing counts alice as a friend who came online.
    EXPECT_EQ(alice.sounds.played.size(), 1);
    // Reconnecting counts alice as coming online once more, so a second sound plays.
    a.ActionConnect->trigger();
    ASSERT_TRUE(kivWaitFor([&] { return shows(a.FriendTree(), {"Offline (0)", "Online (1)"}); }));
    EXPECT_EQ(alice.sounds.played.size(), 2);
}

} // namespace
