// The window's look follows the server connection; the log-on panel and Log Off drive it.

#include "UiTestSupport.h"
#include "fakes/ScreenPixels.h"
#include "fakes/TestMain.h"
#include "ui/main/MainWidgets.h"

#include <QAction>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Counts the events of one type that reach an object.
struct EventCounter : QObject
{
    EventCounter(QObject* target, QEvent::Type type) : type(type)
    {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == type;
        return false;
    }
    QEvent::Type type;
    int count = 0;
};

} // namespace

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

    // Restoring from the tray while connected says so; this server never greets, so the member
    // is connected but not logged on.
    w->close();
    ASSERT_TRUE(w->isHidden());
    w->AppEventsRestore();
    EXPECT_EQ(w->StatusText(0), "Connected to server...");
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

// Turning "on top" on or off in the preferences keeps the window as it is on the screen: never
// hidden and shown again, and every later change drawn.
TEST(MainSessionLook, StayOnTopChangedWhileShownKeepsDrawing)
{
    UiMember m;
    // A port that is no port: the show's connect gives up at once.
    m.setString("User", "UserName", "alice");
    m.setString("Server", "Port", "0");
    auto w = m.makeWindow();
    w->show();
    ASSERT_TRUE(kivWaitFor([&] { return anyContains(w->FErrorLog(), "Connecting:"); }));
    w->ShowSessionState(SessionState::LoggedOn);
    LetPaintsRun();
    const WId native = w->winId();
    EventCounter hides(w.get(), QEvent::Hide);

    for (const bool onTop : {true, false, true}) {
        SCOPED_TRACE(onTop ? "on top" : "not on top");
        m.setInteger("General", "KIVTop", onTop ? 1 : 0);
        w->ReloadSettings();
        EXPECT_EQ(hides.count, 0) << "the window was taken off the screen";
        EXPECT_EQ(w->winId(), native);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), onTop);
        EXPECT_EQ(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);

        // A click on another tab shows that tab, on the screen as the widgets paint it.
        QTabWidget* tabs = w->PageControl1();
        const int next = (tabs->currentIndex() + 1) % tabs->count();
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                          tabs->tabBar()->tabRect(next).center());
        LetPaintsRun();
        EXPECT_EQ(tabs->currentIndex(), next);
        for (QWidget* part : {static_cast<QWidget*>(tabs), static_cast<QWidget*>(w->Stat)}) {
            const QImage painted = part->grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(DifferentPixels(OnScreen(part), painted), 0)
                << part->objectName().toStdString();
        }
    }
}
