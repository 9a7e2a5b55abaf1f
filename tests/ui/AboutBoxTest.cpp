// The About box: its version line, its banner and the operator shortcuts that work only while
// it is the active window.

#include "ui/main/AboutBox.h"
#include "UiTestSupport.h"
#include "fakes/TestMain.h"
#include "kivversion.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr Qt::KeyboardModifiers kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;

struct HostRecorder : AboutHost
{
    void OpenUrl(const QString& url) override { calls << "url " + url; }
    void BootUser(const QString& user) override { calls << "boot " + user; }
    void ReloadServer() override { calls << "reload"; }
    void OpenCamView(const QString& user) override { calls << "cam " + user; }
    QStringList calls;
};

// The main window with the cam viewer's opening seen, not made.
struct CamMain : TfrmMain
{
    using TfrmMain::TfrmMain;
    void OpenCamView(const QString& user) override { cams << user; }
    QStringList cams;
};

TEST(AboutBox, VersionLineKeepsItsSpacing)
{
    EXPECT_EQ(TfrmAbout::VersionLine({1, 0, 2, 32}), "Version: 1.0  Release 2  Build (32)");
    EXPECT_EQ(TfrmAbout::VersionLine({65535, 65535, 65535, 65535}),
              "Version: 65535.65535  Release 65535  Build (65535)");
    const FileVersion v = TfrmAbout::ProgramVersion();
    EXPECT_EQ(QStringLiteral("%1.%2.%3.%4").arg(v.major).arg(v.minor).arg(v.release).arg(v.build),
              KIV_VERSION_TEXT);
}

TEST(AboutBox, OpensWithOrWithoutTheBannerAndTheBannerOpensTheSite)
{
    TestMember m; // an empty program folder: no "logo.jpg"
    HostRecorder host;
    QPointer<TfrmAbout> box = new TfrmAbout(m.ctx, host);
    box->show();
    EXPECT_EQ(box->windowTitle(), "About KIV Messenger");
    EXPECT_EQ(box->size(), QSize(256, 160));
    EXPECT_TRUE(box->Image1->pixmap().isNull());
    EXPECT_EQ(box->Label2->text(), TfrmAbout::VersionLine(TfrmAbout::ProgramVersion()));
    QTest::mouseClick(box->Image1, Qt::LeftButton);
    EXPECT_EQ(host.calls, QStringList{"url " KIV_WEB_SITE});
    box->Button1->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull()) << "it frees itself when closed";

    QImage logo(300, 50, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(m.ctx.programDir + "logo.jpg"));
    TfrmAbout withLogo(m.ctx, host);
    ASSERT_FALSE(withLogo.Image1->pixmap().isNull());
    EXPECT_LE(withLogo.Image1->pixmap().width(), withLogo.Image1->width()) << "fits the banner";
}

class AboutShortcuts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        m.setString("User", "UserName", "alice");
        m.setString("Server", "IP", "127.0.0.1");
        m.setString("Server", "Port", QString::number(server.serverPort()));
        w = std::make_unique<CamMain>(m.ctx);
        w->show();
        ASSERT_TRUE(kivWaitFor([&] { return server.hasPendingConnections(); }));
        peer = server.nextPendingConnection();
        ASSERT_TRUE(kivWaitFor([&] { return w->ServerConnected(); }));
        // The main window's own activation must not arrive after the box's.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }

    TfrmAbout* activeBox()
    {
        TfrmAbout* box = w->ActionAboutExecute();
        box->activateWindow();
        EXPECT_TRUE(kivWaitFor([&] { return QApplication::activeWindow() == box; }));
        return box;
    }
    // What the server has received so far.
    QByteArray received()
    {
        kivWaitFor([&] { return peer->bytesAvailable() > 0; }, 2000);
        return peer->readAll();
    }

    QTcpServer server;
    UiMember m;
    std::unique_ptr<CamMain> w;
    QTcpSocket* peer = nullptr;
};

TEST_F(AboutShortcuts, EachSendsItsFrameWhileTheBoxIsActive)
{
    TfrmAbout* box = activeBox();
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);

    QTest::keyClick(box, Qt::Key_A, kCtrlAlt);
    EXPECT_EQ(received(), "  1500<{pe>\r\n");

    m.prompts.inputs.enqueue(QString("bob"));
    QTest::keyClick(box, Qt::Key_B, kCtrlAlt);
    ASSERT_EQ(m.prompts.count(PromptsScripted::Kind::Input), 1);
    EXPECT_EQ(m.prompts.asked.last().caption, "User");
    EXPECT_EQ(m.prompts.asked.last().text, "User:");
    EXPECT_TRUE(m.prompts.asked.last().initial.isEmpty());
    EXPECT_EQ(received(), "  1501<bob{p}{pe>\r\n");

    // An empty answer or Cancel sends nothing; neither does a name no member can have.
    m.prompts.inputs.enqueue(QString());
    QTest::keyClick(box, Qt::Key_B, kCtrlAlt);
    QTest::keyClick(box, Qt::Key_B, kCtrlAlt);
    m.prompts.inputs.enqueue(QString("bob{p}{pe>"));
    QTest::keyClick(box, Qt::Key_B, kCtrlAlt);
    EXPECT_EQ(m.prompts.count(PromptsScripted::Kind::Input), 4);

    // Ctrl+Alt+C opens a viewer for any name, also while one is open.
    m.prompts.inputs.enqueue(QString("carol"));
    m.prompts.inputs.enqueue(QString("dave"));
    QTest::keyClick(box, Qt::Key_C, kCtrlAlt);
    QTest::keyClick(box, Qt::Key_C, kCtrlAlt);
    EXPECT_EQ(w->cams, (QStringList{"carol", "dave"}));

    QTest::keyClick(box, Qt::Key_A, kCtrlAlt);
    EXPECT_EQ(received(), "  1500<{pe>\r\n") << "nothing went out between";
    box->close();
}

TEST_F(AboutShortcuts, NothingWithoutTheBoxNorOffline)
{
    // The main window in front: the keys do nothing.
    for (Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_C})
        QTest::keyClick(w.get(), key, kCtrlAlt);
    EXPECT_TRUE(m.prompts.asked.isEmpty());
    EXPECT_TRUE(w->cams.isEmpty());

    // Offline the box sends nothing and says nothing.
    w->ActionLogOff->trigger();
    ASSERT_TRUE(kivWaitFor([&] { return !w->ServerConnected(); }));
    TfrmAbout* box = activeBox();
    m.prompts.inputs.enqueue(QString("bob"));
    QTest::keyClick(box, Qt::Key_A, kCtrlAlt);
    QTest::keyClick(box, Qt::Key_B, kCtrlAlt);
    EXPECT_EQ(m.prompts.count(PromptsScripted::Kind::Message), 0);
    box->close();

    // Logged on again, the first thing the server gets is what is sent then.
    w->ActionConnect->trigger();
    ASSERT_TRUE(kivWaitFor([&] { return server.hasPendingConnections(); }));
    peer = server.nextPendingConnection();
    ASSERT_TRUE(kivWaitFor([&] { return w->ServerConnected(); }));
    box = activeBox();
    QTest::keyClick(box, Qt::Key_A, kCtrlAlt);
    EXPECT_EQ(received(), "  1500<{pe>\r\n");
    box->close();
}

} // namespace
