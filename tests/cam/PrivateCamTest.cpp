// The private cam window: two members on the test network, one inviting the other through
// the server and the other watching after the request dialog's "Yes"; the window's rules in
// the main window; a cam server that cannot listen sends no invitation.

#include "CamWindowsSupport.h"

#include "core/RegDataUnit.h"
#include "core/protocol/CamCodes.h"
#include "fakes/TestMain.h"
#include "ui/main/ReqUnit.h"
#include "ui/media/PrivateCam.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>
#include <QTcpServer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class PrivateCams : public TwoMemberNet<CamMember>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TwoMemberNet::SetUp());
        camPort = FreePort();
        TReg(alice.ctx).WriteString("Server", "CamListenPort", QString::number(camPort));
    }

    TfrmPrivateCam* PrivateCam(TfrmMain& main)
    {
        return qobject_cast<TfrmPrivateCam*>(main.FindForm("frmPrivateCam"));
    }

    // The window with its device on demand and its own tick stopped: the test ticks.
    TfrmPrivateCam* Prepared(TfrmMain& main)
    {
        TfrmPrivateCam* cam = PrivateCam(main);
        if (!cam)
            return nullptr;
        cam->CamTime.stop();
        if (SyntheticGrabber* device = Synthetic(cam))
            device->SetPace(SyntheticGrabber::Pace::OnDemand);
        return cam;
    }

    static QTreeWidgetItem* NodeOf(QTreeWidget* tree, const QString& user)
    {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
                if (tree->topLevelItem(i)->child(j)->text(0) == user)
                    return tree->topLevelItem(i)->child(j);
        return nullptr;
    }

    TfrmPubCamView* Viewer(TfrmMain& main)
    {
        return qobject_cast<TfrmPubCamView*>(main.FindFormStartingWith("frmPubCamView"));
    }

    quint16 camPort = 0;
};

TEST_F(PrivateCams, InvitedMemberSaysYesAndWatches)
{
    // bob first: alice's listing at logon shows him.
    TfrmMain& b = bob.logOn(net);
    TfrmMain& a = alice.logOn(net);
    // "Invite bob to view Private Cam" from the Actions menu, bob selected in the Online tree.
    ASSERT_TRUE(kivWaitFor([&] { return NodeOf(a.OnTree(), "bob") != nullptr; }));
    a.PageControl1()->setCurrentWidget(a.OnTree());
    a.UpdateOnlineActions();
    EXPECT_FALSE(a.ActionPrivateCam->isEnabled());
    NodeOf(a.OnTree(), "bob")->setSelected(true);
    a.UpdateOnlineActions();
    EXPECT_EQ(a.ActionPrivateCam->text(), "Invite bob to view Private Cam");
    const qsizetype mark = net.frames().size();
    a.ActionPrivateCam->trigger();
    TfrmPrivateCam* cam = Prepared(a);
    ASSERT_NE(cam, nullptr);
    EXPECT_TRUE(cam->isVisible());
    EXPECT_EQ(cam->windowTitle(), "My Cam (Private)");
    EXPECT_EQ(cam->Server().ServerPort(), camPort);
    EXPECT_TRUE(cam->Server().Invitees().Contains("bob"));
    const auto invite = net.waitForFrame(SRV_CAM_INVITE, 5000, mark);
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->raw, "  1060<bob{p}" + QByteArray::number(camPort) + "{p}{pe>");

    ASSERT_TRUE(kivWaitFor([&] { return b.FindForm("frmRequest") != nullptr; }));
    auto* request = qobject_cast<TfrmRequest*>(b.FindForm("frmRequest"));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->FKind(), rkPrivateCamInvitation);
    request->Button1Click();
    TfrmPubCamView* view = Viewer(b);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "alice Cam");
    ASSERT_TRUE(kivWaitFor([&] { return view->StatusText() == "Waiting for images"; }));
    EXPECT_EQ(cam->Server().ViewerNames(), QStringList{"bob"});

    // Each tick's picture reaches the viewer, which asks for the next one itself.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Tick(cam)) << "tick " << i;
        ASSERT_TRUE(kivWaitFor([&] {
            return view->StatusText().startsWith("Last Image ") &&
                   cam->Server().Clients().value(0) && cam->Server().Clients()[0]->FWantsImage;
        })) << "tick "
            << i;
    }
    EXPECT_FALSE(view->Image->pixmap().isNull());
    EXPECT_EQ(view->Image->pixmap().size(), QSize(160, 120));
    EXPECT_TRUE(cam->StatusText().startsWith("Last Image Sent: "));

    // The viewer list, and "Disconnect" from it.
    cam->RefreshViewerList();
    ASSERT_EQ(cam->ListView->topLevelItemCount(), 1);
    cam->ListView->topLevelItem(0)->setSelected(true);
    cam->PopListPopup();
    EXPECT_EQ(cam->Disconnect1->text(), "Disconnect bob");
    EXPECT_TRUE(cam->Disconnect1->isEnabled());
    cam->Disconnect1Click();
    ASSERT_TRUE(kivWaitFor([&] { return view->StatusText() == "Cam Closed..."; }));
    EXPECT_EQ(cam->Server().CountViewers(), 0);

    // Closing the window ends the server.
    cam->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(PrivateCam(a), nullptr);
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::AnyIPv4, camPort));
}

TEST_F(PrivateCams, CamServerThatCannotListenSendsNoInvitation)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::AnyIPv4, camPort));
    TfrmMain& a = alice.logOn(net);
    bob.logOn(net);
    const qsizetype mark = net.frames().size();
    a.InviteToPrivateCam("bob");
    TfrmPrivateCam* cam = Prepared(a);
    ASSERT_NE(cam, nullptr);
    EXPECT_FALSE(cam->IsServing());
    const QString text = PrivateCamServer::ListenFailedText(QString::number(camPort));
    EXPECT_EQ(cam->StatusText(), text);
    EXPECT_TRUE(LogTexts(cam).contains(text));
    EXPECT_TRUE(AnyLine(alice.errors(), "Starting Cam Server: Winsock Error 10048"));
    // A command sent later arrives; the invitation never went before it.
    a.InviteToPublicCam("bob");
    ASSERT_TRUE(net.waitForFrame(SRV_PUBCAM_INVITE, 5000, mark));
    for (qsizetype i = mark; i < net.frames().size(); ++i)
        EXPECT_NE(net.frames()[i].command, SRV_CAM_INVITE);
}

// A cam listen port changed in the preferences moves a private cam that does not serve; one that
// serves keeps its port until it closes, and its invitations carry that port.
TEST_F(PrivateCams, ChangedCamPortMovesOnlyACamThatDoesNotServe)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::AnyIPv4, camPort));
    TfrmMain& a = alice.logOn(net);
    bob.logOn(net);
    a.InviteToPrivateCam("bob");
    TfrmPrivateCam* cam = Prepared(a);
    ASSERT_NE(cam, nullptr);
    ASSERT_FALSE(cam->IsServing());

    const quint16 second = FreePort();
    TReg(alice.ctx).WriteString("Server", "CamListenPort", QString::number(second));
    a.ReloadSettings();
    ASSERT_TRUE(cam->IsServing());
    EXPECT_EQ(cam->Server().ServerPort(), second);

    const quint16 third = FreePort();
    TReg(alice.ctx).WriteString("Server", "CamListenPort", QString::number(third));
    a.ReloadSettings();
    EXPECT_EQ(cam->Server().ServerPort(), second) << "a cam that serves keeps its port";
    const qsizetype mark = net.frames().size();
    a.InviteToPrivateCam("bob");
    const auto invite = net.waitForFrame(SRV_CAM_INVITE, 5000, mark);
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->raw, "  1060<bob{p}" + QByteArray::number(second) + "{p}{pe>");
}

TEST_F(PrivateCams, OneCamWindowAtATimeAndTheWizardWaits)
{
    TfrmMain& a = alice.logOn(net);
    a.ActionStartPrivateCamExecute();
    TfrmPrivateCam* cam = Prepared(a);
    ASSERT_NE(cam, nullptr);
    EXPECT_TRUE(cam->IsServing());
    // The quality bar follows the size; the speed bar sets the tick.
    EXPECT_EQ(cam->TrackQuality->value(), 4);
    EXPECT_EQ(cam->Video().JPEGQuality(), 50);
    cam->SpeedBar->setValue(0);
    EXPECT_EQ(cam->CamTime.interval(), 333);
    cam->LargeImage1Click();
    EXPECT_EQ(cam->TrackQuality->value(), 1);
    EXPECT_EQ(cam->Video().JPEGQuality(), 30);
    EXPECT_EQ(cam->PageControl->tabText(3), "Viewers");

    // Pressed again: the same window. The public one and the wizard refuse.
    a.ActionStartPrivateCamExecute();
    EXPECT_EQ(PrivateCam(a), cam);
    a.ActionStartPublicCamExecute();
    EXPECT_EQ(a.FindForm("frmPubCam"), nullptr);
    ASSERT_FALSE(alice.prompts.asked.isEmpty());
    EXPECT_EQ(alice.prompts.asked.last().caption, "Close Private Cam");
    a.ActionCamWizExecute();
    EXPECT_EQ(alice.prompts.asked.last().caption, "Close Cam First");
    EXPECT_EQ(a.FindForm("frmCamWiz"), nullptr);
    cam->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // With the public cam open the private one refuses.
    TfrmPubCam* pub = alice.startPublicCam();
    ASSERT_NE(pub, nullptr);
    a.ActionStartPrivateCamExecute();
    EXPECT_EQ(PrivateCam(a), nullptr);
    EXPECT_EQ(alice.prompts.asked.last().caption, "Close Public Cam");
    EXPECT_EQ(alice.prompts.asked.last().text,
              "You already have the Public cam window open, please close that window first.");
}

TEST(PrivateCamBeforeSetUp, RunsTheWizardInstead)
{
    CamMember member;
    CamMain main(member.ctx);
    ASSERT_FALSE(TReg(member.ctx).HasWebCamKey());
    main.ActionStartPrivateCamExecute();
    EXPECT_EQ(main.wizardRuns, 1);
    EXPECT_EQ(main.FindForm("frmPrivateCam"), nullptr);
    QWidget* wizard = main.FindForm("frmCamWiz");
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->isModal());
    // An invitation opens no window and sends nothing without a cam server.
    main.InviteToPrivateCam("bob");
    EXPECT_EQ(main.FindForm("frmPrivateCam"), nullptr);
    wizard->close();
}

} // namespace
