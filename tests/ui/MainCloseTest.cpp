// The close rules, the tray and restoring, and two members side by side.

#include "UiTestSupport.h"
#include "fakes/TestMain.h"
#include "ui/main/MainWidgets.h"

#include <QAction>

#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace {

// Fixture giving each test a fresh UiMember whose settings name the user "alice" and whose server
// refuses connections, so every window starts from a failed connect.
class MainClose : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The setting is in place before makeWindow runs, and the titles checked below, such as
        // "alice (Offline)", come from it.
        m.setString("User", "UserName", "alice");
        // With nothing listening, the start-up connect ends in the "Server connection closed"
        // status that shownWindow waits for.
        m.setRefusingServer();
    }

    // Shown, and past its start-up connect (which fails: nothing listens).
    std::unique_ptr<TfrmMain> shownWindow(bool trayAvailable)
    {
        auto w = m.makeWindow();
        // The tray flag decides what the close box does: with a tray the window hides, and without
        // one it minimises, as the tests below show.
        w->SetTrayAvailable(trayAvailable);
        w->show();
        // Waiting for the closed status keeps the failed connect from changing the title or status
        // text during a test's own checks.
        kivWaitFor([&] { return w->StatusText(0) == "Server connection closed"; });
        return w;
    }

    // Holds the fake registry, context and recorders that the windows are made from and that the
    // tests read back.
    UiMember m;
};

} // namespace

TEST_F(MainClose, CloseBoxHidesToTheTrayAndSavesNothing)
{
    auto w = shownWindow(true);
    // Counts emissions of closedForReal; a hide to the tray must leave the count at zero.
    QSignalSpy ended(w.get(), &TfrmMain::closedForReal);
    // The count is taken after the show, so only writes caused by the close are compared.
    const int writes = m.registry.writes;

    // close() returns false because the close is refused and the window goes to the tray instead.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isHidden());
    EXPECT_TRUE(w->TrayIconShown());
    EXPECT_EQ(m.registry.writes, writes);
    EXPECT_EQ(ended.count(), 0);

    // Double-clicking the icon brings the window back with the offline look and removes it.
    w->TrayActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->TrayIconShown());
    EXPECT_EQ(w->windowTitle(), "alice (Offline)");
    EXPECT_EQ(w->StatusText(0), "Offline...");
    EXPECT_EQ(w->StatusText(1), "");
    EXPECT_EQ(w->FStatusImage, 38);

    // A double-click while it shows puts it back in the tray.
    w->TrayActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(w->isHidden());
    EXPECT_TRUE(w->TrayIconShown());
    w->TrayActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(w->isHidden()) << "a single click does nothing";
}

TEST_F(MainClose, MinimisingPutsTheWindowInTheTray)
{
    auto w = shownWindow(true);
    w->showMinimized();
    // The hide follows the minimise later rather than at once, so the test waits for it.
    ASSERT_TRUE(kivWaitFor([&] { return w->isHidden(); }));
    EXPECT_TRUE(w->TrayIconShown());
    w->TrayActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(w->isVisible());
    // Restoring from the tray clears the minimised state as well as making the window visible.
    EXPECT_FALSE(w->isMinimized());
    EXPECT_FALSE(w->TrayIconShown());
}

TEST_F(MainClose, WithoutATrayTheCloseBoxMinimisesAndNeverHides)
{
    auto w = shownWindow(false);
    // Without a tray the close is still refused, but the window is minimised rather than hidden.
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(w->isHidden());
    EXPECT_TRUE(w->isMinimized());
    EXPECT_FALSE(w->TrayIconShown());
    // AppEventsRestore brings back a minimised window as well as one hidden in the tray.
    w->AppEventsRestore();
    EXPECT_FALSE(w->isMinimized());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(MainClose, RealCloseSavesSettingsAndPlacementAndClosesOwnWindowsOnly)
{
    // QuickClose set to 1 makes the close box close for real instead of hiding to the tray.
    m.registry.setValue(TReg::KeyPath("General"), "QuickClose", Registry::Value::ofInteger(1));
    m.setString("Server", "CamIP", "cams.example");
    auto w = shownWindow(true);
    w->move(33, 44);
    // A top-level window parented to the main window; the real close must close it too.
    auto* own = new QWidget(w.get(), Qt::Window);
    own->show();
    // A parentless window that the real close must leave open.
    QWidget stranger;
    stranger.show();
    QSignalSpy ended(w.get(), &TfrmMain::closedForReal);

    EXPECT_TRUE(w->close());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(own->isVisible());
    EXPECT_TRUE(stranger.isVisible());
    EXPECT_FALSE(w->TrayIconShown());
    ASSERT_TRUE(m.stored("Server", "CamIP"));
    EXPECT_EQ(m.stored("Server", "CamIP")->text, "cams.example");
    ASSERT_TRUE(m.stored("Server", "ListenPort"));
    // ListenPort was never set by this test, yet a value is stored: the real close writes its
    // current settings, not only the changed ones.
    EXPECT_EQ(m.stored("Server", "ListenPort")->text, "3960");
    ASSERT_TRUE(m.stored("General", "PMType"));
    ASSERT_TRUE(m.stored("frmMain", "Left"));
    EXPECT_EQ(m.stored("frmMain", "Left")->number, 33);
    EXPECT_EQ(m.stored("frmMain", "Top")->number, 44);
    // Height is compared with the live height, since the test set none.
    EXPECT_EQ(m.stored("frmMain", "Height")->number, w->height());

    // Closed is closed: nothing more reaches the log.
    w->LogError("after the close");
    EXPECT_FALSE(anyContains(w->FErrorLog(), "after the close"));
}

TEST_F(MainClose, ShutdownFromTheTrayIsARealClose)
{
    auto w = shownWindow(true);
    // QuickClose is not set here, so this first close only hides to the tray.
    w->close();
    ASSERT_TRUE(w->isHidden());
    QSignalSpy ended(w.get(), &TfrmMain::closedForReal);
    // Exit closes for real even while the close box only hides, and it sets FQuickClose on the
    // way.
    w->ActionExit->trigger();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(w->Settings().FQuickClose);
    // The fixture never set Port, so finding it stored shows that the settings were saved.
    EXPECT_TRUE(m.stored("Server", "Port"));
    EXPECT_FALSE(w->TrayIconShown());
}

TEST_F(MainClose, EndOfTheDesktopSessionClosesWithoutSaving)
{
    auto w = shownWindow(true);
    QSignalSpy ended(w.get(), &TfrmMain::closedForReal);
    const int writes = m.registry.writes;
    // After QueryEndSession the next close is real but writes nothing to the registry.
    w->QueryEndSession();
    EXPECT_TRUE(w->close());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(m.registry.writes, writes);
}

TEST_F(MainClose, CancelledEndOfTheDesktopSessionLeavesTheCloseRules)
{
    // A short end-session time makes a pending end lapse quickly when no close follows it.
    m.ctx.timings.endSessionMs = 20;
    m.registry.setValue(TReg::KeyPath("General"), "QuickClose", Registry::Value::ofInteger(1));
    auto w = shownWindow(true);
    QSignalSpy ended(w.get(), &TfrmMain::closedForReal);
    w->QueryEndSession();
    // The desktop never closes us: it cancelled.
    ASSERT_TRUE(kivWaitFor([&] { return !w->SessionEnding(); }));
    const int writes = m.registry.writes;
    EXPECT_TRUE(w->close());
    EXPECT_EQ(ended.count(), 1);
    // QuickClose makes this close real, and with the session end lapsed it saves like any real
    // close.
    EXPECT_GT(m.registry.writes, writes) << "a real close saves again";

    // Restoring the window ends a pending session end at once.
    auto again = shownWindow(true);
    again->QueryEndSession();
    // Restoring is taken as the desktop having cancelled, so SessionEnding clears without waiting
    // for the time to pass.
    again->AppEventsRestore();
    EXPECT_FALSE(again->SessionEnding());
}

TEST(MainMembers, TwoWindowsWithTwoContextsKeepApart)
{
    // Each member has its own registry, context and log file, so the two windows share no state.
    UiMember a, b;
    a.setString("User", "UserName", "alice");
    a.setInteger("General", "MsgStatus", 2);
    // Only alice has QuickClose, so only her close box closes for real.
    a.registry.setValue(TReg::KeyPath("General"), "QuickClose", Registry::Value::ofInteger(1));
    b.setString("User", "UserName", "bob");
    b.setInteger("General", "MsgStatus", 1);
    a.setRefusingServer();
    b.setRefusingServer();
    auto wa = a.makeWindow();
    auto wb = b.makeWindow();
    wa->SetTrayAvailable(true);
    wb->SetTrayAvailable(true);
    wa->show();
    wb->show();

    EXPECT_EQ(wa->PMain->caption(), "Logon as alice");
    EXPECT_EQ(wb->PMain->caption(), "Logon as bob");
    EXPECT_TRUE(wa->ActionMsg2->isChecked());
    EXPECT_TRUE(wb->ActionMsg1->isChecked());
    // Bob's policy change must not reach Alice's menu: each window has its own action group.
    wb->ActionMsg0->trigger();
    EXPECT_TRUE(wa->ActionMsg2->isChecked());

    wa->LogError("only alice");
    EXPECT_TRUE(anyContains(a.errorLogFile(), "only alice"));
    EXPECT_FALSE(anyContains(b.errorLogFile(), "only alice"));

    // Alice's real close saves into her settings and leaves Bob's window open and unsaved.
    const int bobWrites = b.registry.writes;
    EXPECT_TRUE(wa->close());
    EXPECT_TRUE(a.stored("General", "MsgStatus"));
    EXPECT_TRUE(wb->isVisible());
    EXPECT_EQ(b.registry.writes, bobWrites);
    // Bob has no QuickClose, so his close is refused and his window goes to the tray.
    EXPECT_FALSE(wb->close()) << "Bob's close box still only minimises";
    EXPECT_TRUE(wb->TrayIconShown());
}
