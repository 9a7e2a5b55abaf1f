// The public cam window against the test network's cam server: logon and the first picture,
// pacing by the cam server's replies, viewer counts, the pause, and the member's cam status
// as the main server receives it.

#include "CamWindowsSupport.h"

#include "core/RegDataUnit.h"
#include "core/protocol/CamCodes.h"
#include "core/protocol/Commands.h"
#include "fakes/FreePort.h"
#include "fakes/TestMain.h"

#include <QCheckBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class PublicCam : public ::testing::Test
{
protected:
    void SetUp() override
    {
        net.addAccount("alice", "alice-pw", "1111");
        net.keepLogs();
        ASSERT_TRUE(net.start());
        alice.storeLogon(net, "alice", "alice-pw", "1111");
    }

    // The own cam status alice sent with every refresh from `from` on.
    QStringList StatusSent(qsizetype from)
    {
        QStringList statuses;
        for (qsizetype i = from; i < net.frames().size(); ++i) {
            const NetFrame& f = net.frames()[i];
            if (f.user == "alice" && f.command == SRV_REFRESH)
                statuses << f.paramList.value(1);
        }
        return statuses;
    }

    // Opens the cam and waits until the cam server has answered its logon.
    TfrmPubCam* Broadcast()
    {
        alice.logOn(net);
        TfrmPubCam* cam = alice.startPublicCam();
        EXPECT_NE(cam, nullptr);
        if (cam) {
            EXPECT_TRUE(kivWaitFor([&] { return cam->CamTime.isActive(); }));
        }
        return cam;
    }

    KivNet net;
    CamMember alice;
};

TEST_F(PublicCam, LogsOnAndSendsTheFirstPictureToAViewer)
{
    TfrmPubCam* cam = Broadcast();
    ASSERT_NE(cam, nullptr);
    // 2000 → 2001 with the name; nobody watches yet: 2005 and the tick runs.
    ASSERT_FALSE(net.camServer().frames().isEmpty());
    EXPECT_EQ(net.camServer().frames().first().raw, QByteArray("  2001<alice{p}>"));
    EXPECT_TRUE(LogTexts(cam).contains("Logging on to cam server..."));
    EXPECT_EQ(cam->StatusText(1), "Viewers (0)");
    EXPECT_FALSE(cam->Publisher().FSending);
    EXPECT_TRUE(cam->Publisher().FServerReady);
    EXPECT_EQ(net.camServer().publishers(), QStringList{"alice"});

    // A viewer; the next tick carries no picture (the last reply said "no viewers"), and its
    // answer counts the viewer.
    RawViewer bob("bob", "alice", net.camPort());
    ASSERT_TRUE(kivWaitFor([&] { return bob.Granted(); }));
    qsizetype mark = net.camServer().frames().size();
    ASSERT_TRUE(Tick(cam));
    ASSERT_TRUE(WaitForCamFrame(net, "alice", CAM_NO_IMAGE, mark));
    ASSERT_TRUE(kivWaitFor([&] { return cam->StatusText(1) == "Viewers (1)"; }));
    EXPECT_TRUE(LogTexts(cam).contains("Currently (1) viewers."));
    EXPECT_EQ(cam->StatusText(0), "Not Sending");

    // Now a picture, exactly the window's JPEG, reaches the viewer who asked.
    mark = net.camServer().frames().size();
    ASSERT_TRUE(Tick(cam));
    ASSERT_TRUE(WaitForCamFrame(net, "alice", CAM_IMAGE, mark));
    ASSERT_TRUE(bob.WaitForPictures(1));
    EXPECT_EQ(bob.pictures.first(), cam->Pipeline().Jpeg());
    EXPECT_EQ(DecodeCamJpeg(bob.pictures.first()).size(), QSize(160, 120));
    EXPECT_TRUE(cam->StatusText(0).startsWith("Last Image Sent: "))
        << cam->StatusText(0).toStdString();
    EXPECT_EQ(cam->Publisher().ImgCount, 1);
    EXPECT_TRUE(cam->Publisher().ImgTime.isActive());
    EXPECT_TRUE(alice.errors().isEmpty()) << alice.errors().join('\n').toStdString();
}

TEST_F(PublicCam, SendsNoPictureWhileTheCamServerIsSilent)
{
    TfrmPubCam* cam = Broadcast();
    ASSERT_NE(cam, nullptr);
    RawViewer bob("bob", "alice", net.camPort());
    ASSERT_TRUE(kivWaitFor([&] { return bob.Granted(); }));
    ASSERT_TRUE(Tick(cam)); // 2006, answered with 2002
    ASSERT_TRUE(kivWaitFor([&] { return cam->Publisher().FSending; }));

    net.camServer().setSilent(true);
    const qsizetype mark = net.camServer().frames().size();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Tick(cam));
    ASSERT_TRUE(kivWaitFor([&] { return CamCodesFrom(net, "alice", mark).size() == 4; }));
    // One picture on the answer that came, then a no-picture tick at every tick.
    EXPECT_EQ(CamCodesFrom(net, "alice", mark),
              QList<int>({CAM_IMAGE, CAM_NO_IMAGE, CAM_NO_IMAGE, CAM_NO_IMAGE}));

    // The next answer lets the next picture go.
    net.camServer().setSilent(false);
    const qsizetype again = net.camServer().frames().size();
    ASSERT_TRUE(Tick(cam)); // 2006, answered
    ASSERT_TRUE(kivWaitFor([&] { return cam->Publisher().FServerReady; }));
    ASSERT_TRUE(Tick(cam));
    ASSERT_TRUE(kivWaitFor([&] { return CamCodesFrom(net, "alice", again).size() == 2; }));
    EXPECT_EQ(CamCodesFrom(net, "alice", again), QList<int>({CAM_NO_IMAGE, CAM_IMAGE}));
}

TEST_F(PublicCam, ViewerCountsInThePanelAndTheLog)
{
    TfrmPubCam* cam = Broadcast();
    ASSERT_NE(cam, nullptr);
    std::vector<std::unique_ptr<RawViewer>> viewers;
    for (const char* name : {"bob", "carol", "dave"})
        viewers.push_back(std::make_unique<RawViewer>(name, "alice", net.camPort()));
    ASSERT_TRUE(kivWaitFor([&] { return net.camServer().viewerCount("alice") == 3; }));
    ASSERT_TRUE(Tick(cam));
    ASSERT_TRUE(kivWaitFor([&] { return cam->StatusText(1) == "Viewers (3)"; }));
    EXPECT_EQ(LogTexts(cam).count("Currently (3) viewers."), 1);

    // The same count again changes no text.
    ASSERT_TRUE(Tick(cam));
    ASSERT_TRUE(kivWaitFor([&] { return cam->Publisher().FServerReady; }));
    EXPECT_EQ(LogTexts(cam).count("Currently (3) viewers."), 1);

    // All gone: "no viewers", and the ticks send no picture.
    viewers.clear();
    ASSERT_TRUE(kivWaitFor([&] { return net.camServer().viewerCount("alice") == 0; }));
    ASSERT_TRUE(Tick(cam));
    ASSERT_TRUE(kivWaitFor([&] { return cam->StatusText(1) == "Viewers (0)"; }));
    EXPECT_TRUE(LogTexts(cam).contains("Currently (0) viewers."));
    EXPECT_FALSE(cam->Publisher().FSending);
    ASSERT_TRUE(Tick(cam));
    EXPECT_EQ(cam->StatusText(0), "Not Sending");
}

TEST_F(PublicCam, PauseSendsThePauseCodesEvenBeforeTheFirstPicture)
{
    alice.logOn(net);
    alice.window->ActionStartPublicCamExecute();
    auto* cam = qobject_cast<TfrmPubCam*>(alice.window->FindForm("frmPubCam"));
    ASSERT_NE(cam, nullptr);
    SyntheticGrabber* device = Synthetic(cam);
    device->SetPace(SyntheticGrabber::Pace::OnDemand);
    cam->CheckPause->setChecked(true);
    cam->CheckPauseClick();
    ASSERT_TRUE(kivWaitFor([&] { return cam->CamTime.isActive() && device->CapturePending(); }));
    RawViewer bob("bob", "alice", net.camPort());
    ASSERT_TRUE(kivWaitFor([&] { return bob.Granted(); }));

    // The first frame of all arrives paused: nothing was ever compressed.
    const qsizetype mark = net.camServer().frames().size();
    device->DeliverFrame(true);
    ASSERT_TRUE(kivWaitFor([&] { return !device->CapturePending(); }));
    EXPECT_FALSE(cam->Pipeline().HasJpeg());
    ASSERT_TRUE(WaitForCamFrame(net, "alice", CAM_PAUSED, mark));
    ASSERT_TRUE(kivWaitFor([&] { return bob.lines.contains("  2105<>"); }));
    EXPECT_EQ(cam->StatusText(0), "Cam is paused...");
    EXPECT_TRUE(LogTexts(cam).contains("Cam is Paused"));
    EXPECT_TRUE(net.camServer().isPaused("alice"));

    // Running again: the pause did not use up the cam server's answer.
    cam->CheckPause->setChecked(false);
    cam->CheckPauseClick();
    EXPECT_TRUE(LogTexts(cam).contains("Cam is running again"));
    ASSERT_TRUE(Tick(cam)); // 2006: the last answer said "no viewers"
    ASSERT_TRUE(kivWaitFor([&] { return cam->Publisher().FSending; }));
    ASSERT_TRUE(Tick(cam));
    // The request bob made at his grant is still pending: the picture comes unasked.
    ASSERT_TRUE(bob.WaitForPictures(1));
    EXPECT_FALSE(net.camServer().isPaused("alice"));
}

TEST_F(PublicCam, FailedCaptureSendsNothing)
{
    TfrmPubCam* cam = Broadcast();
    ASSERT_NE(cam, nullptr);
    const qsizetype mark = net.camServer().frames().size();
    ASSERT_TRUE(Tick(cam, false));
    ASSERT_TRUE(Tick(cam));
    ASSERT_TRUE(kivWaitFor([&] { return !CamCodesFrom(net, "alice", mark).isEmpty(); }));
    QTest::qWait(50);
    EXPECT_EQ(CamCodesFrom(net, "alice", mark), QList<int>({CAM_NO_IMAGE}));
}

// The own cam status as the main server receives it: "2" with "request only" once the cam
// link is up, "1" when the box is cleared, "0" once when the window closes.
TEST_F(PublicCam, RequestOnlyStatusOnTheWireFollowsTheLink)
{
    TReg(alice.ctx).WriteBool("WebCam", "MustRequest", true);
    alice.logOn(net);
    const qsizetype mark = net.frames().size();
    TfrmPubCam* cam = alice.startPublicCam();
    ASSERT_NE(cam, nullptr);
    EXPECT_TRUE(cam->CheckRequestOnly->isChecked());
    ASSERT_TRUE(kivWaitFor([&] { return net.camStatus("alice") == "2"; }));
    EXPECT_EQ(StatusSent(mark), QStringList{"2"});
    const auto refresh = net.waitForFrame(
        [](const NetFrame& f) { return f.user == "alice" && f.command == SRV_REFRESH; }, 5000,
        mark);
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->raw, QByteArray("  1011<0{p}2{p}{pe>"));

    cam->CheckRequestOnly->click();
    ASSERT_TRUE(kivWaitFor([&] { return net.camStatus("alice") == "1"; }));
    EXPECT_EQ(StatusSent(mark), QStringList({"2", "1"}));

    cam->close();
    ASSERT_TRUE(kivWaitFor([&] { return net.camStatus("alice") == "0"; }));
    QTest::qWait(50);
    EXPECT_EQ(StatusSent(mark), QStringList({"2", "1", "0"}));
    EXPECT_EQ(alice.window->Session().FCamStatus, "0");
    EXPECT_EQ(alice.window->FindForm("frmPubCam"), nullptr);
}

TEST_F(PublicCam, NoStatusForACamThatDoesNotBroadcast)
{
    // Nothing listens at the cam server's port: the link never comes up.
    const quint16 port = FreePort();
    TReg reg(alice.ctx);
    reg.WriteString("Server", "CamPort", QString::number(port));
    reg.WriteBool("WebCam", "MustRequest", true);
    alice.logOn(net);
    const qsizetype mark = net.frames().size();
    alice.window->ActionStartPublicCamExecute();
    auto* cam = qobject_cast<TfrmPubCam*>(alice.window->FindForm("frmPubCam"));
    ASSERT_NE(cam, nullptr);
    ASSERT_TRUE(kivWaitFor([&] { return cam->StatusText(0) == "Cam Connection Closed..."; }));
    EXPECT_TRUE(LogTexts(cam).contains("Winsock Error 10061 : Connection refused"))
        << LogTexts(cam).join('\n').toStdString();
    EXPECT_EQ(alice.sounds.beeps, 1);

    // Toggling "request only" on a closed link tells the server nothing.
    cam->CheckRequestOnly->click();
    cam->CheckRequestOnly->click();
    QTest::qWait(100);
    EXPECT_FALSE(StatusSent(mark).contains("1"));
    EXPECT_FALSE(StatusSent(mark).contains("2"));
    EXPECT_EQ(net.camStatus("alice"), "0");
}

// A cam server that answers with something else ends the broadcast.
TEST_F(PublicCam, UnexpectedCodeClosesTheLink)
{
    QTcpServer fake;
    ASSERT_TRUE(fake.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&fake, &QTcpServer::newConnection, &fake, [&fake] {
        QTcpSocket* s = fake.nextPendingConnection();
        s->write("  2000<>\r\n  2005<>\r\n");
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            if (s->readAll().contains("2006"))
                s->write("  2104<12>\r\n");
        });
    });
    TReg(alice.ctx).WriteString("Server", "CamPort", QString::number(fake.serverPort()));
    alice.logOn(net);
    const qsizetype mark = net.frames().size();
    alice.window->ActionStartPublicCamExecute();
    auto* cam = qobject_cast<TfrmPubCam*>(alice.window->FindForm("frmPubCam"));
    ASSERT_NE(cam, nullptr);
    SyntheticGrabber* device = Synthetic(cam);
    device->SetPace(SyntheticGrabber::Pace::OnDemand);
    ASSERT_TRUE(kivWaitFor([&] { return cam->CamTime.isActive() && device->CapturePending(); }));
    ASSERT_TRUE(kivWaitFor([&] { return net.camStatus("alice") == "1"; }));
    device->DeliverFrame(true);
    ASSERT_TRUE(kivWaitFor([&] { return !cam->Publisher().IsConnected(); }));
    EXPECT_FALSE(cam->CamTime.isActive());
    ASSERT_TRUE(kivWaitFor([&] { return net.camStatus("alice") == "0"; }));
    EXPECT_EQ(StatusSent(mark), QStringList({"1", "0"}));
    EXPECT_TRUE(cam->isVisible()); // the window stays and does not reconnect
}

} // namespace
