// The private cam inside a private chat, end to end: members on the test network with their
// own main windows and listeners, the inviter's private cam on the synthetic device; the
// invitation on the chat link, the partner's in-chat viewer served by the inviter's cam server,
// a viewer from another address refused, the declines, the ends of a view; and the cam panel
// of one window with its sizes, its menu and its frame.

#include "../peerchat/PeerChatSupport.h"
#include "CamWindowsSupport.h"

#include "core/RegDataUnit.h"
#include "fakes/PChatHostIdle.h"
#include "fakes/TestMain.h"
#include "media/CamMod.h"
#include "ui/media/PrivateCam.h"

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A chat member whose cam is set up (the WebCam key exists) on a cam listen port of its own;
// the capture tick never fires by itself.
struct CamChatMember : PeerMember
{
    CamChatMember() { ctx.timings.camTickMs = 3600000; }
    void storeCam()
    {
        camPort = FreePort();
        TReg reg(ctx);
        reg.WriteBool("WebCam", "MustRequest", false);
        reg.WriteString("Server", "CamListenPort", QString::number(camPort));
    }
    TfrmPrivateCam* PrivateCam() const
    {
        return qobject_cast<TfrmPrivateCam*>(window->FindForm("frmPrivateCam"));
    }
    quint16 camPort = 0;
};

class ChatCams : public TwoMemberNet<CamChatMember>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TwoMemberNet::SetUp());
        alice.storeCam();
        bob.storeCam();
        alice.logOn(net);
        bob.logOn(net);
        std::tie(toBob, toAlice) = OpenChat(alice, bob);
        ASSERT_TRUE(toBob && toAlice);
    }

    void TearDown() override
    {
        for (CamChatMember* m : {&alice, &bob}) {
            QStringList errors = m->errors();
            errors.removeIf([&](const QString& line) {
                return std::any_of(expectedErrors.begin(), expectedErrors.end(),
                                   [&](const QString& part) { return line.contains(part); });
            });
            EXPECT_TRUE(errors.isEmpty())
                << m->name.toStdString() << ": " << errors.join('\n').toStdString();
        }
    }

    // Alice's "Webcam": her private cam opens, ticked by the test; true once bob's panel asks.
    bool InviteBob()
    {
        toBob->ActionCam->trigger();
        TfrmPrivateCam* cam = alice.PrivateCam();
        if (!cam)
            return false;
        cam->CamTime.stop();
        if (SyntheticGrabber* device = Synthetic(cam))
            device->SetPace(SyntheticGrabber::Pace::OnDemand);
        return kivWaitFor([&] { return toAlice->PReq->isVisible(); });
    }

    // The invitation, bob's Accept, and alice's first picture in bob's panel.
    bool BobWatches()
    {
        if (!InviteBob())
            return false;
        toAlice->ButAccept->click();
        TfrmPrivateCam* cam = alice.PrivateCam();
        if (!kivWaitFor([&] { return toAlice->LabCamInfo->text() == "Waiting for images"; }))
            return false;
        return Tick(cam) && kivWaitFor([&] {
                   return !toAlice->CamImage->pixmap().isNull() &&
                          toAlice->LabCamInfo->text().startsWith("Received: ");
               });
    }

    QStringList expectedErrors;  // error log lines a test provokes
    QPointer<TfrmPChat> toBob;   // alice's window
    QPointer<TfrmPChat> toAlice; // bob's window
};

TEST_F(ChatCams, PartnerWatchesTheMembersCamInsideTheChat)
{
    ASSERT_TRUE(InviteBob());
    TfrmPrivateCam* cam = alice.PrivateCam();
    ASSERT_NE(cam, nullptr);
    EXPECT_TRUE(cam->IsServing());
    EXPECT_TRUE(cam->Server().Invitees().Contains("bob"));
    EXPECT_EQ(ViewLines(toBob).last(), "An invitation to view your private cam was sent to bob.");
    EXPECT_EQ(toAlice->LabReq->text(),
              "alice has invited you to view thier cam. Would you like to accept?");
    EXPECT_EQ(toAlice->FCamPort, QString::number(alice.camPort));
    EXPECT_EQ(toAlice->FCamAddr, "127.0.0.1");
    EXPECT_FALSE(toAlice->PCam->isVisible());

    toAlice->ButAccept->click();
    EXPECT_FALSE(toAlice->PReq->isVisible());
    EXPECT_TRUE(toAlice->PCam->isVisible());
    EXPECT_EQ(toAlice->PCam->width(), 170);
    ASSERT_TRUE(kivWaitFor([&] { return toAlice->LabCamInfo->text() == "Waiting for images"; }));
    EXPECT_EQ(cam->Server().ViewerNames(), QStringList{"bob"});

    // Each picture arrives in the chat's cam picture; bob's viewer asks for the next itself.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Tick(cam)) << "tick " << i;
        ASSERT_TRUE(kivWaitFor([&] {
            return toAlice->LabCamInfo->text().startsWith("Received: ") &&
                   cam->Server().Clients().value(0) && cam->Server().Clients()[0]->FWantsImage;
        })) << "tick "
            << i;
    }
    ASSERT_FALSE(toAlice->CamImage->pixmap().isNull());
    EXPECT_EQ(toAlice->CamImage->pixmap().size(), QSize(160, 120));
    EXPECT_EQ(toAlice->CamImage->size(), QSize(160, 120));

    // A click on the picture asks nothing.
    const qsizetype asked = bob.prompts.asked.size();
    QTest::mouseClick(toAlice->CamImage, Qt::LeftButton);
    EXPECT_EQ(bob.prompts.asked.size(), asked);

    // A second invitation accepted replaces the view: one viewer at alice's server again.
    TCamView* first = toAlice->CamView();
    toBob->ActionCam->trigger();
    ASSERT_TRUE(kivWaitFor([&] { return toAlice->PReq->isVisible(); }));
    toAlice->ButAccept->click();
    EXPECT_NE(toAlice->CamView(), first);
    ASSERT_TRUE(kivWaitFor([&] {
        return toAlice->LabCamInfo->text() == "Waiting for images" &&
               cam->Server().CountViewers() == 1;
    }));
    EXPECT_TRUE(toAlice->PCam->isVisible());
}

// A cam nobody can reach is not offered: alice's cam listen port is taken, her cam window
// says why, and bob is sent nothing.
TEST_F(ChatCams, CamThatCannotListenSendsNoInvitation)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::AnyIPv4, alice.camPort));
    expectedErrors << "Starting Cam Server: Winsock Error 10048";
    const QStringList before = ViewLines(toBob);
    toBob->ActionCam->trigger();
    TfrmPrivateCam* cam = alice.PrivateCam();
    ASSERT_NE(cam, nullptr);
    EXPECT_FALSE(cam->IsServing());
    EXPECT_EQ(cam->StatusText(),
              PrivateCamServer::ListenFailedText(QString::number(alice.camPort)));
    EXPECT_EQ(ViewLines(toBob), before) << "nothing said to have been sent";
    EXPECT_FALSE(cam->Server().Invitees().Contains("bob"));
    // A text sent later arrives; no invitation went before it.
    toBob->SendText("after");
    ASSERT_TRUE(kivWaitFor([&] { return ViewLines(toAlice).contains("alice: after"); }));
    EXPECT_FALSE(toAlice->PReq->isVisible());
    EXPECT_TRUE(toAlice->FCamPort.isEmpty());
}

// Alice's cam server lets bob in only from the address of alice's chat link to him: a
// connection from elsewhere that gives his name is refused and leaves his invitation intact.
TEST_F(ChatCams, AViewerFromAnotherAddressIsRefused)
{
    ASSERT_TRUE(InviteBob());
    TfrmPrivateCam* cam = alice.PrivateCam();
    ASSERT_NE(cam, nullptr);

    QTcpSocket stranger;
    ASSERT_TRUE(stranger.bind(QHostAddress("127.0.0.2"), 0));
    stranger.connectToHost(QHostAddress::LocalHost, alice.camPort);
    QByteArray heard;
    QObject::connect(&stranger, &QTcpSocket::readyRead, [&] {
        heard += stranger.readAll();
        if (heard == "  2000<>\r\n")
            stranger.write("  2100<bob{p}alice{p}>\r\n");
    });
    ASSERT_TRUE(kivWaitFor([&] { return stranger.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(heard, "  2000<>\r\n") << "no grant";
    EXPECT_TRUE(cam->Server().Invitees().Contains("bob"));
    EXPECT_FALSE(cam->Server().Invitees().Held("bob"));

    // Bob himself, from the chat link's address, is let in.
    toAlice->ButAccept->click();
    ASSERT_TRUE(kivWaitFor([&] { return toAlice->LabCamInfo->text() == "Waiting for images"; }));
    EXPECT_TRUE(cam->Server().Invitees().Held("bob"));
}

// A viewer by hand on alice's cam listen port from the chat link's address: the lines it
// heard; it sends its view request after the greeting.
struct HandViewer
{
    HandViewer(const QByteArray& request, quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this, request] {
            heard += socket.readAll();
            if (heard == "  2000<>\r\n")
                socket.write(request);
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool Granted() const { return heard.contains("  2101<>\r\n"); }
    bool Closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }

    QTcpSocket socket;
    QByteArray heard;
};

// Bob's invitation holds for as long as alice's cam is open: one connection of his at a time,
// and he comes back once it has ended, also under a name with more after a comma.
TEST_F(ChatCams, TheInvitedPartnerComesBackAfterTheViewEnded)
{
    ASSERT_TRUE(BobWatches());
    TfrmPrivateCam* cam = alice.PrivateCam();
    HandViewer twice("  2100<bob{p}alice{p}>\r\n", alice.camPort);
    ASSERT_TRUE(kivWaitFor([&] { return twice.Closed(); }));
    EXPECT_FALSE(twice.Granted()) << "one connection at a time";

    toAlice->ActionCloseCam->trigger();
    ASSERT_TRUE(kivWaitFor([&] { return cam->Server().CountViewers() == 0; }));
    HandViewer comma("  2100<bob,extra{p}alice{p}>\r\n", alice.camPort);
    ASSERT_TRUE(kivWaitFor([&] { return comma.Granted(); })) << comma.heard.toStdString();
    EXPECT_EQ(cam->Server().ViewerNames(), QStringList{"bob"});
    comma.socket.disconnectFromHost();
    ASSERT_TRUE(kivWaitFor([&] { return cam->Server().CountViewers() == 0; }));

    // Bob's own viewer again, without a new invitation.
    toAlice->StartCamView("alice", toAlice->FCamAddr, toAlice->FCamPort);
    ASSERT_TRUE(kivWaitFor([&] { return toAlice->LabCamInfo->text() == "Waiting for images"; }));
    ASSERT_TRUE(Tick(cam));
    ASSERT_TRUE(kivWaitFor([&] { return toAlice->LabCamInfo->text().startsWith("Received: "); }));
}

// Bob declines by the button, then lets an invitation time out: the same answer both times.
TEST_F(ChatCams, DeclinedByTheButtonAndByTheTimeOut)
{
    for (const bool timeOut : {false, true}) {
        SCOPED_TRACE(timeOut ? "time-out" : "button");
        const qsizetype before = ViewLines(toBob).size();
        ASSERT_TRUE(InviteBob());
        EXPECT_TRUE(toAlice->TimeReq->isActive());
        EXPECT_EQ(toAlice->TimeReq->interval(), 15000);
        if (timeOut)
            toAlice->TimeReq->setInterval(1); // the 15 s have passed
        else
            toAlice->ButDecline->click();
        ASSERT_TRUE(kivWaitFor([&] { return !toAlice->PReq->isVisible(); }));
        EXPECT_FALSE(toAlice->TimeReq->isActive());
        EXPECT_EQ(ViewLines(toAlice).last(), "Cam request has been declined.");
        ASSERT_TRUE(kivWaitFor([&] { return ViewLines(toBob).size() == before + 2; }));
        EXPECT_EQ(ViewLines(toBob).mid(before),
                  (QStringList{"An invitation to view your private cam was sent to bob.",
                               "bob has declined your cam invitation."}));
        EXPECT_EQ(toAlice->CamView(), nullptr);
        EXPECT_FALSE(toAlice->PCam->isVisible());
        EXPECT_EQ(alice.PrivateCam()->Server().CountViewers(), 0);
    }
}

// However a view ends, the panel hides, the viewer goes and alice's server loses it.
struct EndCase
{
    const char* name;
    std::function<void(CamChatMember& alice, TfrmPChat* toAlice)> end;
};

class ChatCamEnds : public ChatCams, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(ChatCamEnds, HideThePanelAndReleaseTheViewer)
{
    ASSERT_TRUE(BobWatches());
    TfrmPrivateCam* cam = alice.PrivateCam();
    ASSERT_EQ(cam->Server().CountViewers(), 1);
    QPointer<TCamView> view = toAlice->CamView();
    toAlice->PopCamPopup();
    EXPECT_TRUE(toAlice->ActionCloseCam->isEnabled());

    GetParam().end(alice, toAlice);
    EXPECT_EQ(toAlice->CamView(), nullptr);
    EXPECT_FALSE(toAlice->PCam->isVisible());
    EXPECT_FALSE(toAlice->ActionCloseCam->isEnabled());
    // The viewer goes once its own event has returned.
    Settle();
    EXPECT_TRUE(view.isNull());
    if (TfrmPrivateCam* still = alice.PrivateCam()) {
        EXPECT_TRUE(kivWaitFor([&] { return still->Server().CountViewers() == 0; }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ChatCamEnds,
    ::testing::Values(EndCase{"CloseCam",
                              [](CamChatMember&, TfrmPChat* w) { w->ActionCloseCam->trigger(); }},
                      EndCase{"ChatClosed", [](CamChatMember&, TfrmPChat* w) { w->close(); }},
                      // The viewer's link ends from the other side: it ends the view itself.
                      EndCase{"CamClosed",
                              [](CamChatMember& alice, TfrmPChat* w) {
                                  alice.PrivateCam()->close();
                                  ASSERT_TRUE(kivWaitFor([&] { return w->CamView() == nullptr; }));
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The cam panel of one window ---------------------------------------------------------------

struct SizeCase
{
    const char* name;
    QAction* TfrmPChat::*action;
    int panelWidth;
    QSize container;
    QSize picture;
};

class CamPanelSizes : public ::testing::TestWithParam<SizeCase>
{
protected:
    static void Layout()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    TestMember m;
    PChatHostIdle host;
};

TEST_P(CamPanelSizes, SizeThePanelAndMarkTheMenu)
{
    const SizeCase& c = GetParam();
    TfrmPChat w(m.ctx, host, "bob");
    w.FPartner = "alice";
    w.show();
    // Hidden at first, whatever the size; the menu marks medium.
    EXPECT_FALSE(w.PCam->isVisible());
    EXPECT_TRUE(w.ActionCamMed->isChecked());
    EXPECT_FALSE(w.ActionCloseCam->isEnabled());

    (w.*c.action)->trigger();
    Layout();
    EXPECT_TRUE(w.PCam->isVisible());
    EXPECT_EQ(w.PCam->width(), c.panelWidth);
    EXPECT_EQ(w.PCamCont->size(), c.container);
    EXPECT_EQ(w.PCamCont->pos(), QPoint(5, 5));
    EXPECT_EQ(w.CamImage->geometry(), QRect(QPoint(0, 0), c.picture));
    EXPECT_EQ(w.LabCamInfo->geometry(), QRect(0, c.picture.height(), c.picture.width(), 17));
    // The marks follow the picture's width, not the last item chosen.
    (c.action == &TfrmPChat::ActionCamSm ? w.ActionCamLrg : w.ActionCamSm)->setChecked(true);
    w.PopCamPopup();
    EXPECT_TRUE((w.*c.action)->isChecked());
    EXPECT_FALSE(w.ActionCloseCam->isEnabled()) << "no viewer";

    // Other sizes change nothing; 0 hides the panel.
    w.SetCamPanelSize(4);
    EXPECT_TRUE(w.PCam->isVisible());
    EXPECT_EQ(w.PCam->width(), c.panelWidth);
    w.SetCamPanelSize(0);
    EXPECT_FALSE(w.PCam->isVisible());
    EXPECT_EQ(w.PCam->width(), c.panelWidth);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CamPanelSizes,
    ::testing::Values(SizeCase{"Small", &TfrmPChat::ActionCamSm, 130, {120, 107}, {120, 90}},
                      SizeCase{"Medium", &TfrmPChat::ActionCamMed, 170, {160, 137}, {160, 120}},
                      SizeCase{"Large", &TfrmPChat::ActionCamLrg, 250, {240, 197}, {240, 180}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CamPanelSizes, TheFrameIsDrawnInsetByTwo)
{
    TfrmPChat w(m.ctx, host, "bob");
    w.show();
    w.SetCamPanelSize(2);
    Layout();
    const QImage frame = w.PbCam->grab().toImage();
    const QColor line(0x00, 0x61, 0x96); // $00966100
    const QColor fill(0xBE, 0xCE, 0xE4); // $00E4CEBE
    const int midY = frame.height() / 2;
    const int midX = frame.width() / 2;
    EXPECT_EQ(frame.pixelColor(2, midY), line);
    EXPECT_EQ(frame.pixelColor(frame.width() - 3, midY), line);
    EXPECT_EQ(frame.pixelColor(midX, frame.height() - 3), line);
    EXPECT_EQ(frame.pixelColor(3, frame.height() - 10), fill);
    EXPECT_NE(frame.pixelColor(1, midY), line) << "outside the frame";
}

} // namespace
