// The window's look follows the server connection; the log-on panel and Log Off drive it.

#include "UiTestSupport.h"
#include "fakes/TestMain.h"
#include "ui/main/MainWidgets.h"

#include <QAction>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

TEST(MainSessionLook, ConnectedAndClosedLooks)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    UiMember m;
    m.setServer("alice", server.serverPort());
    m.setInteger("General", "OpenTab", 2);
    auto w = m.makeWindow();
    w->SetTrayAvailable(true);

    // Showing the window connects: the online look.
    w->show();
    ASSERT_TRUE(kivWaitFor([&] { return w->windowTitle() == "alice (Online)"; }));
    EXPECT_EQ(w->PageControl1()->currentIndex(), 2);
    EXPECT_TRUE(w->PLists->isVisible());
    EXPECT_FALSE(w->ActionConnect->isEnabled());
    EXPECT_TRUE(w->ActionLogOff->isEnabled());
    EXPECT_EQ(w->FStatusImage, 18);
    EXPECT_EQ(w->PMain->cursor().shape(), Qt::ArrowCursor);
    ASSERT_TRUE(kivWaitFor([&] { return server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();

    // Restoring from the tray while online says so.
    w->close();
    ASSERT_TRUE(w->isHidden());
    w->AppEventsRestore();
    EXPECT_EQ(w->StatusText(0), "Logged On...");
    EXPECT_EQ(w->windowTitle(), "alice (Online)");

    // The server ends the connection: the offline look, the trees back to their roots.
    w->OnTree()->topLevelItem(0)->addChild(new QTreeWidgetItem(QStringList("bob")));
    peer->close();
    ASSERT_TRUE(kivWaitFor([&] { return w->windowTitle() == "alice (Offline)"; }));
    EXPECT_FALSE(w->PLists->isVisible());
    EXPECT_TRUE(w->ActionConnect->isEnabled());
    EXPECT_FALSE(w->ActionLogOff->isEnabled());
    EXPECT_EQ(w->PMain->colour(), QColor(0xBE, 0xCE, 0xE4));
    EXPECT_EQ(w->PMain->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(w->OnTree()->topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(w->FStatusImage, 38);

    // A click on the log-on panel logs on again; Log Off ends it.
    QTest::mouseClick(w->PMain, Qt::LeftButton);
    ASSERT_TRUE(kivWaitFor([&] { return w->windowTitle() == "alice (Online)"; }));
    w->ActionLogOff->trigger();
    ASSERT_TRUE(kivWaitFor([&] { return w->windowTitle() == "alice (Offline)"; }));
    EXPECT_TRUE(w->Session().FNoAutoReconnect);
}

TEST(MainSessionLook, BannerClickOpensTheWebSite)
{
    UiMember m;
    auto w = m.makeWindow();
    w->show();
    QTest::mouseClick(w->ImgUrl, Qt::LeftButton);
    ASSERT_EQ(m.shell.calls.size(), 1);
    EXPECT_EQ(m.shell.calls[0].kind, ShellRecorder::Kind::Url);
    EXPECT_TRUE(m.shell.calls[0].target.startsWith("http"));
}
