// The window's title, status text and light, log-on commands and lists follow the session's
// state on the test network: through a refused logon, restores from the tray, a Log On that
// passes and a Log Off.

#include "UiTestSupport.h"
#include "fakes/TestMain.h"
#include "fakes/TwoMemberNet.h"
#include "ui/main/MainWidgets.h"

#include <QAction>
#include <gtest/gtest.h>

namespace {

struct Look
{
    QString title, status;
    int light;
    bool logOn, logOff, lists;
    bool operator==(const Look&) const = default;
};

void PrintTo(const Look& l, std::ostream* os)
{
    *os << l.title.toStdString() << " | " << l.status.toStdString() << " | " << l.light << " | "
        << l.logOn << l.logOff << l.lists;
}

Look LookOf(TfrmMain& w)
{
    return {w.windowTitle(),
            w.StatusText(0),
            w.FStatusImage,
            w.ActionConnect->isEnabled(),
            w.ActionLogOff->isEnabled(),
            w.PLists->isVisible()};
}

// Into the tray and back.
Look Restored(TfrmMain& w)
{
    w.AppEventsMinimize();
    EXPECT_FALSE(w.isVisible());
    w.AppEventsRestore();
    return LookOf(w);
}

TEST(MainWindowState, FollowsTheSessionThroughRefusedRestoredAndPassedLogons)
{
    KivNet net;
    net.addAccount("alice", "alice-pw", "1111");
    ASSERT_TRUE(net.start());
    NetMember<> m;
    m.storeLogon(net, "alice", "wrong", "1111");
    m.window = std::make_unique<TfrmMain>(m.ctx);
    TfrmMain& w = *m.window;
    w.SetTrayAvailable(true);

    const Look refused{"alice (Offline)", "Logon refused", 38, true, true, false};
    const Look loggedOn{"alice (Online)", "Logged On...", 18, false, true, true};
    const Look closed{"alice (Offline)", "Server connection closed", 38, true, false, false};

    w.show();
    ASSERT_TRUE(kivWaitFor([&] { return w.Session().State() == SessionState::Refused; }));
    EXPECT_EQ(m.prompts.asked.back().caption, "Server Message");
    EXPECT_EQ(LookOf(w), refused);
    EXPECT_EQ(Restored(w), refused) << "the connection is open, the member is not on";

    // Log On with the corrected password starts again and passes.
    w.Settings().FPassword = "alice-pw";
    w.ActionConnect->trigger();
    ASSERT_TRUE(kivWaitFor([&] { return net.onlineUsers().contains("alice"); }));
    ASSERT_TRUE(kivWaitFor([&] { return w.Session().State() == SessionState::LoggedOn; }));
    EXPECT_EQ(LookOf(w), loggedOn);
    EXPECT_EQ(Restored(w), loggedOn);

    w.ActionLogOff->trigger();
    ASSERT_TRUE(kivWaitFor([&] { return w.Session().State() == SessionState::Offline; }));
    EXPECT_EQ(LookOf(w), closed);
    Look restored = closed;
    restored.status = "Offline...";
    EXPECT_EQ(Restored(w), restored);
}

} // namespace
