// The cam viewer window: two members on the test network, one publishing and one watching
// through the main window's operations; a private cam source of the test's own; save mode,
// the resize table and the texts of connections that fail.

#include "CamWindowsSupport.h"

#include "core/RegDataUnit.h"
#include "core/protocol/CamCodes.h"
#include "fakes/FreePort.h"
#include "fakes/ScreenPixels.h"
#include "fakes/TestMain.h"
#include "media/CamJpeg.h"
#include "ui/main/ReqUnit.h"
#include "ui/media/CamWidgets.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The window's client area is the picture's size and its frame, as tall and centred on the
// picture; only its caption may make it wider.
void ExpectClient(const TfrmPubCamView* view, QSize client, int step = 0)
{
    EXPECT_EQ(view->height(), client.height()) << "step " << step;
    EXPECT_GE(view->width(), client.width()) << "step " << step;
    EXPECT_NEAR(view->Image->x() + view->Image->width() / 2, view->width() / 2, 4)
        << "step " << step;
}

class CamViewers : public TwoMemberNet<CamMember>
{
protected:
    TfrmPubCamView* Viewer(TfrmMain& main)
    {
        return qobject_cast<TfrmPubCamView*>(main.FindFormStartingWith("frmPubCamView"));
    }
};

TEST_F(CamViewers, MemberWatchesAnotherMembersPublicCam)
{
    alice.logOn(net);
    TfrmPubCam* cam = alice.startPublicCam();
    ASSERT_NE(cam, nullptr);
    ASSERT_TRUE(kivWaitFor([&] { return cam->CamTime.isActive(); }));
    // bob logs on later: his listing shows alice's cam.
    TfrmMain& b = bob.logOn(net);
    ASSERT_TRUE(kivWaitFor([&] { return b.HasCam("alice"); }));
    b.PageControl1()->setCurrentWidget(b.CamTree());
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < b.CamTree()->topLevelItemCount() && !node; ++i)
        for (int j = 0; j < b.CamTree()->topLevelItem(i)->childCount(); ++j)
            if (b.CamTree()->topLevelItem(i)->child(j)->text(0) == "alice")
                node = b.CamTree()->topLevelItem(i)->child(j);
    ASSERT_NE(node, nullptr);
    b.CamTree()->setCurrentItem(node);
    b.CamTreeDblClick();

    TfrmPubCamView* view = Viewer(b);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "alice Cam");
    ASSERT_TRUE(kivWaitFor([&] { return view->StatusText() == "Waiting for images"; }));
    ASSERT_TRUE(kivWaitFor([&] { return net.camServer().viewerCount("alice") == 1; }));

    // alice's ticks: the first learns of the viewer, a later one sends the picture.
    ASSERT_TRUE(TickUntil(cam, [&] { return view->StatusText().startsWith("Last Image "); }));
    const QPixmap shown = view->Image->pixmap();
    EXPECT_EQ(shown.size(), QSize(160, 120));
    ExpectClient(view, QSize(170, 149));

    // A large picture resizes the window to it.
    cam->LargeImage1Click();
    ASSERT_TRUE(TickUntil(cam, [&] { return view->Image->pixmap().width() == 240; }));
    EXPECT_EQ(view->size(), QSize(250, 209));
    EXPECT_EQ(view->FNaturalWidth, 240);
    EXPECT_TRUE(bob.errors().isEmpty()) << bob.errors().join('\n').toStdString();

    // One viewer at a time from the lists, said once however many requests come while it is
    // said; the same viewer without the rule.
    bob.prompts.onPrompt = [&](const PromptsScripted::Record&) { b.ViewPublicCam("alice"); };
    b.ViewPublicCam("alice");
    bob.prompts.onPrompt = nullptr;
    ASSERT_EQ(bob.prompts.asked.size(), 1);
    EXPECT_EQ(bob.prompts.asked[0].caption, "One Cam at a time...");
    EXPECT_EQ(bob.prompts.asked[0].text, "You can only view one cam at a time.");
    EXPECT_EQ(bob.prompts.asked[0].icon, Prompts::Icon::Information);
    b.OpenCamView("alice");
    int viewers = 0;
    for (QWidget* f : b.Forms())
        viewers += f->objectName().startsWith("frmPubCamView");
    EXPECT_EQ(viewers, 2);
    EXPECT_NE(b.FindForm("frmPubCamView_1"), nullptr);

    // alice ends the broadcast: the viewers' links end.
    cam->close();
    ASSERT_TRUE(kivWaitFor([&] { return view->StatusText() == "Cam Closed..."; }));
    EXPECT_TRUE(view->Image->pixmap().isNull());
}

TEST_F(CamViewers, NotBroadcastingClosesTheLink)
{
    TfrmMain& b = bob.logOn(net);
    b.ViewPublicCam("alice");
    TfrmPubCamView* view = Viewer(b);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(kivWaitFor([&] { return view->StatusText() == "User is not broadcasting"; }));
    EXPECT_FALSE(view->Link().Socket().isConnected());
    EXPECT_TRUE(view->isVisible());
    // An empty name opens nothing.
    view->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    b.ViewPublicCam("");
    EXPECT_EQ(Viewer(b), nullptr);
}

// The request dialog's "Yes": a public cam invitation opens the viewer; a request to view
// the member's own cam is granted through the server.
TEST_F(CamViewers, RequestDialogYesViewsAndGrants)
{
    TfrmMain& a = alice.logOn(net);
    TfrmMain& b = bob.logOn(net);
    a.InviteToPublicCam("bob");
    ASSERT_TRUE(kivWaitFor([&] { return b.FindForm("frmRequest") != nullptr; }));
    auto* invitation = qobject_cast<TfrmRequest*>(b.FindForm("frmRequest"));
    ASSERT_NE(invitation, nullptr);
    EXPECT_EQ(invitation->FKind(), rkPublicCamInvitation);
    invitation->Button1Click();
    TfrmPubCamView* view = Viewer(b);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "alice Cam");
    EXPECT_EQ(view->Link().Port(), net.camPort());

    // bob asks to view alice's request-only cam; alice grants; bob's viewer opens again.
    view->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bob.prompts.messages.enqueue(Prompts::Answer::Yes);
    b.RequestCamView("alice");
    ASSERT_TRUE(kivWaitFor([&] { return a.FindForm("frmRequest") != nullptr; }));
    auto* request = qobject_cast<TfrmRequest*>(a.FindForm("frmRequest"));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->FKind(), rkCamViewRequest);
    const qsizetype mark = net.frames().size();
    request->Button1Click();
    const auto grant = net.waitForFrame(SRV_CAM_VIEW_GRANT, 5000, mark);
    ASSERT_TRUE(grant);
    EXPECT_EQ(grant->raw, QByteArray("  1064<bob{p}{pe>"));
    ASSERT_TRUE(kivWaitFor([&] { return Viewer(b) != nullptr; }));
}

// --- A private cam source of the test's own ---------------------------------------------------

class PrivateViewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m.ctx.programDir = TestMember::realProgramDir();
        main = std::make_unique<CamMain>(m.ctx);
    }

    TfrmPubCamView* Open()
    {
        main->AcceptCamInvitation("alice", "127.0.0.1", QString::number(source.Port()));
        auto* view = qobject_cast<TfrmPubCamView*>(main->FindFormStartingWith("frmPubCamView"));
        EXPECT_NE(view, nullptr);
        return view;
    }

    TestMember m;
    std::unique_ptr<CamMain> main;
    TestCamSource source;
};

TEST_F(PrivateViewer, AsksGrantedWaitsPausedAndSkips)
{
    TfrmPubCamView* view = Open();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(source.WaitForLines(1));
    // The member's name is empty here: the settings hold none.
    EXPECT_EQ(source.lines[0], "  2100<{p}alice{p}>");
    EXPECT_EQ(view->StatusText(), "Requesting access...");
    source.SendFrame(CAM_VIEW_GRANTED);
    ASSERT_TRUE(source.WaitForLines(2));
    EXPECT_EQ(source.lines[1], "  2103<>");
    ASSERT_TRUE(kivWaitFor([&] { return view->StatusText() == "Waiting for images"; }));

    // Paused: nothing asked; the picture after the pause comes unasked and is answered.
    source.SendFrame(CAM_VIEW_PAUSED);
    ASSERT_TRUE(kivWaitFor([&] { return view->StatusText() == "Cam is paused..."; }));
    source.SendPicture(TestJpeg(QSize(160, 120)));
    ASSERT_TRUE(source.WaitForLines(3));
    EXPECT_EQ(source.lines.size(), 3);
    EXPECT_EQ(source.lines[2], "  2103<>");
    ASSERT_TRUE(kivWaitFor([&] { return view->StatusText().startsWith("Last Image "); }));

    // Skipped: asked again at once. Unknown: a status, nothing sent.
    source.SendFrame(CAM_VIEW_SKIPPED);
    ASSERT_TRUE(source.WaitForLines(4));
    EXPECT_EQ(source.lines[3], "  2103<>");
    source.Send("  hello>\r\n");
    ASSERT_TRUE(kivWaitFor([&] { return view->StatusText() == "Skipped Image"; }));

    // A picture that does not decode clears the picture; the next is asked for all the same.
    source.SendPicture(QByteArray(64, 'x'));
    ASSERT_TRUE(source.WaitForLines(5));
    ASSERT_TRUE(kivWaitFor([&] { return view->StatusText() == "Invalid Image"; }));
    EXPECT_TRUE(view->Image->pixmap().isNull());

    // A count that is no picture size ends the link with a log line.
    source.SendFrame(CAM_VIEW_IMAGE, "0");
    ASSERT_TRUE(kivWaitFor([&] { return view->StatusText() == "Error creating file..."; }));
    EXPECT_FALSE(view->Link().Socket().isConnected());
    EXPECT_TRUE(AnyLine(main->FErrorLog(), "Invalid Cam Image Size: 0"));
}

// A source that fails resets the connection: that is a lost connection, not a closed cam.
TEST_F(PrivateViewer, AResetByTheSourceIsALostConnection)
{
    TfrmPubCamView* view = Open();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(source.WaitForLines(1));
    source.SendFrame(CAM_VIEW_GRANTED);
    ASSERT_TRUE(kivWaitFor([&] { return view->StatusText() == "Waiting for images"; }));
    source.SendPicture(TestJpeg(QSize(160, 120)));
    ASSERT_TRUE(kivWaitFor([&] { return !view->Image->pixmap().isNull(); }));

    source.ResetViewer();
    EXPECT_TRUE(kivWaitFor([&] { return view->StatusText() == "Cam Connection lost..."; }))
        << view->StatusText().toStdString();
    EXPECT_TRUE(view->Image->pixmap().isNull());
    EXPECT_FALSE(view->Link().Socket().isConnected());
}

// What the screen shows of the picture once it is cleared: the red of the last picture must
// not stay, whether the link ends or a picture does not decode.
struct ClearCase
{
    const char* name;
    std::function<void(TestCamSource&)> end;
    const char* status;
};

void PrintTo(const ClearCase& c, std::ostream* os)
{
    *os << c.name;
}

class ViewerClears : public PrivateViewer, public ::testing::WithParamInterface<ClearCase>
{
};

int RedPixels(const QImage& shown)
{
    int red = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
        }
    return red;
}

TEST_P(ViewerClears, NoStalePictureStaysOnTheScreen)
{
    TfrmPubCamView* view = Open();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(source.WaitForLines(1));
    source.SendFrame(CAM_VIEW_GRANTED);
    ASSERT_TRUE(kivWaitFor([&] { return view->StatusText() == "Waiting for images"; }));
    source.SendPicture(TestJpeg(QSize(160, 120), qRgb(220, 20, 20)));
    ASSERT_TRUE(kivWaitFor([&] { return !view->Image->pixmap().isNull(); }));
    LetPaintsRun();
    const QImage before = OnScreen(view->Image);
    ASSERT_GT(RedPixels(before), before.width() * before.height() / 2) << "the picture shows";

    GetParam().end(source);
    ASSERT_TRUE(kivWaitFor([&] { return view->StatusText() == GetParam().status; }))
        << view->StatusText().toStdString();
    LetPaintsRun();
    const QImage after = OnScreen(view->Image);
    EXPECT_EQ(RedPixels(after), 0);
    // The picture's black ground shows where the picture was.
    EXPECT_EQ(after.pixelColor(after.width() / 2, after.height() / 2), QColor(Qt::black));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ViewerClears,
    ::testing::Values(
        ClearCase{"Closed", [](TestCamSource& s) { s.CloseViewer(); }, "Cam Closed..."},
        ClearCase{"Lost", [](TestCamSource& s) { s.ResetViewer(); }, "Cam Connection lost..."},
        ClearCase{"InvalidImage", [](TestCamSource& s) { s.SendPicture(QByteArray(64, 'x')); },
                  "Invalid Image"}),
    [](const auto& info) { return std::string(info.param.name); });

// A caption longer than the picture is wide widens the window; the picture keeps its size in
// the middle, and resizing still works from it.
TEST_F(PrivateViewer, WindowIsWideEnoughForItsCaption)
{
    const QString owner = "alice_with_a_rather_long_name";
    main->AcceptCamInvitation(owner, "127.0.0.1", QString::number(source.Port()));
    auto* view = qobject_cast<TfrmPubCamView*>(main->FindFormStartingWith("frmPubCamView"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(source.WaitForLines(1));
    source.SendFrame(CAM_VIEW_GRANTED);
    source.SendPicture(TestJpeg(QSize(160, 120)));
    ASSERT_TRUE(kivWaitFor([&] { return !view->Image->pixmap().isNull(); }));

    QFont caption = view->font();
    caption.setBold(true);
    const int title = QFontMetrics(caption).horizontalAdvance(owner + " Cam");
    EXPECT_GE(view->width(), title + 120) << "room for the caption beside the title bar's icon "
                                             "and buttons";
    EXPECT_EQ(view->height(), 149);
    EXPECT_EQ(view->Image->size(), QSize(160, 120));
    const int left = view->Image->x();
    EXPECT_NEAR(left + 80, view->width() / 2, 4) << "the picture in the middle";

    view->ActionPlusExecute();
    EXPECT_EQ(view->Image->size(), QSize(208, 156));
    view->ActionDefExecute();
    EXPECT_EQ(view->Image->size(), QSize(160, 120));
}

TEST_F(PrivateViewer, SaveModePutsEachPictureInTheOwnersFolder)
{
    TfrmPubCamView* view = Open();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(source.WaitForLines(1));
    source.SendFrame(CAM_VIEW_GRANTED);
    ASSERT_TRUE(source.WaitForLines(2));

    view->ActionSaveExecute();
    ASSERT_TRUE(view->FSaving);
    const QString folder = main->FCamsDir + "alice/";
    EXPECT_EQ(view->FSaveDir, folder);
    const QByteArray first = TestJpeg(QSize(160, 120), qRgb(10, 200, 10));
    const QByteArray second = TestJpeg(QSize(240, 180), qRgb(10, 10, 200));
    source.SendPicture(first);
    source.SendPicture(second);
    ASSERT_TRUE(source.WaitForLines(4));
    ASSERT_TRUE(kivWaitFor([&] { return view->Image->pixmap().width() == 240; }));
    const QStringList files = QDir(folder).entryList({"cam*.jpg"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2);
    QList<QByteArray> saved;
    for (const QString& file : files) {
        QFile f(folder + file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        saved << f.readAll();
    }
    EXPECT_TRUE(saved.contains(first));
    EXPECT_TRUE(saved.contains(second));

    // Off again: the next picture stays in memory, the saved ones stay on disk.
    view->ActionSaveExecute();
    EXPECT_FALSE(view->FSaving);
    source.SendPicture(first);
    ASSERT_TRUE(source.WaitForLines(5));
    ASSERT_TRUE(kivWaitFor([&] { return view->Image->pixmap().width() == 160; }));
    EXPECT_EQ(QDir(folder).entryList({"cam*.jpg"}, QDir::Files).size(), 2);
}

struct OwnerCase
{
    const char* name;
    bool allowed;
};

class SaveFolderOfOwner : public ::testing::TestWithParam<OwnerCase>
{
};

TEST_P(SaveFolderOfOwner, IsOneFolderLevelOrNothing)
{
    TestMember m;
    m.ctx.programDir = TestMember::realProgramDir();
    CamMain main(m.ctx);
    TestCamSource source;
    const QString owner = QString::fromUtf8(GetParam().name);
    // Straight to the window: the main window opens none for an empty name.
    QPointer<TfrmPubCamView> view = new TfrmPubCamView(m.ctx, main);
    view->StartViewing(owner, "127.0.0.1", QString::number(source.Port()));
    view->ActionSaveExecute();
    EXPECT_EQ(view->FSaving, GetParam().allowed) << GetParam().name;
    const QStringList made = QDir(main.FCamsDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (GetParam().allowed) {
        EXPECT_EQ(made, QStringList{owner});
    } else {
        EXPECT_EQ(view->StatusText(), "Image Error...");
        EXPECT_TRUE(made.isEmpty()) << made.join(',').toStdString();
        // Nothing was made beside the Cams folder either.
        EXPECT_FALSE(QDir(main.FCamsDir + "../up").exists());
    }
    delete view.data();
}

INSTANTIATE_TEST_SUITE_P(Names, SaveFolderOfOwner,
                         ::testing::Values(OwnerCase{"alice", true}, OwnerCase{"a b", true},
                                           OwnerCase{"", false}, OwnerCase{".", false},
                                           OwnerCase{"..", false}, OwnerCase{"../up", false},
                                           OwnerCase{"a/b", false}, OwnerCase{"a\\b", false},
                                           OwnerCase{"tab\there", false}));

TEST_F(PrivateViewer, ResizeTable)
{
    TfrmPubCamView* view = Open();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(source.WaitForLines(1));
    source.SendFrame(CAM_VIEW_GRANTED);
    source.SendPicture(TestJpeg(QSize(160, 120)));
    ASSERT_TRUE(kivWaitFor([&] { return !view->Image->pixmap().isNull(); }));
    ASSERT_EQ(view->Image->size(), QSize(160, 120));
    ExpectClient(view, QSize(170, 149));

    struct Step
    {
        void (TfrmPubCamView::*action)();
        QSize picture;
        QSize client;
        bool autoSize;
    };
    const Step steps[] = {
        {&TfrmPubCamView::ActionPlusExecute, {208, 156}, {218, 185}, false},
        {&TfrmPubCamView::ActionPlusExecute, {256, 192}, {266, 221}, false},
        {&TfrmPubCamView::ActionMinusExecute, {208, 156}, {218, 185}, false},
        // 160 is not below 208 - 48: back to the natural size.
        {&TfrmPubCamView::ActionMinusExecute, {160, 120}, {170, 149}, true},
        {&TfrmPubCamView::ActionPlusExecute, {208, 156}, {218, 185}, false},
        {&TfrmPubCamView::ActionDefExecute, {160, 120}, {170, 149}, true},
    };
    int i = 0;
    for (const Step& step : steps) {
        (view->*step.action)();
        EXPECT_EQ(view->Image->size(), step.picture) << "step " << i;
        ExpectClient(view, step.client, i);
        EXPECT_EQ(view->FAutoSize, step.autoSize) << "step " << i;
        ++i;
    }

    // With auto size off a later picture is stretched into the control; the window stays.
    view->ActionPlusExecute();
    const QSize kept = view->size();
    source.SendPicture(TestJpeg(QSize(240, 180)));
    ASSERT_TRUE(kivWaitFor([&] { return view->Image->pixmap().width() == 240; }));
    EXPECT_EQ(view->size(), kept);
    ExpectClient(view, QSize(218, 185));
    EXPECT_EQ(view->FNaturalWidth, 240);
}

struct ErrorCase
{
    int code;
    const char* status;
    bool box; // "No Cam Connection", the window closes
    int beeps;
};

class ViewerErrors : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(ViewerErrors, TextsByWinsockNumber)
{
    TestMember m;
    m.ctx.programDir = TestMember::realProgramDir();
    CamMain main(m.ctx);
    TestCamSource source;
    main.AcceptCamInvitation("alice", "127.0.0.1", QString::number(source.Port()));
    QPointer<TfrmPubCamView> view =
        qobject_cast<TfrmPubCamView*>(main.FindFormStartingWith("frmPubCamView"));
    ASSERT_TRUE(view);
    ASSERT_TRUE(source.WaitForLines(1));
    view->Link().HandleCamError(GetParam().code);
    EXPECT_EQ(view->Link().Status(), GetParam().status);
    EXPECT_EQ(m.sounds.beeps, GetParam().beeps);
    EXPECT_FALSE(view->Link().Socket().isConnected());
    if (GetParam().box) {
        ASSERT_EQ(m.prompts.asked.size(), 1);
        EXPECT_EQ(m.prompts.asked[0].caption, "No Cam Connection");
        EXPECT_EQ(m.prompts.asked[0].text, "Could not create a connection to alice cam.");
        EXPECT_EQ(m.prompts.asked[0].icon, Prompts::Icon::Information);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(view);
    } else {
        EXPECT_TRUE(m.prompts.asked.isEmpty());
        // The failure's text stays after the close.
        EXPECT_EQ(view->StatusText(), GetParam().status);
        EXPECT_TRUE(view->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ViewerErrors,
    ::testing::Values(ErrorCase{0, "Error 0 : Winsock Error", false, 1},
                      ErrorCase{10051, "Could not connect...", true, 0},
                      ErrorCase{10053, "Could not connect...", true, 0},
                      ErrorCase{10060, "Could not connect...", true, 0},
                      ErrorCase{10061, "Error 10061 : Connection refused", false, 1},
                      ErrorCase{10054, "Error 10054 : Connection reset by peer", false, 1}));

// A refused connection, for real: the error text and the beep, never the box.
TEST_F(PrivateViewer, RefusedConnectionHasNoBox)
{
    const QString port = QString::number(FreePort());
    main->AcceptCamInvitation("alice", "127.0.0.1", port);
    auto* view = qobject_cast<TfrmPubCamView*>(main->FindFormStartingWith("frmPubCamView"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(kivWaitFor([&] { return view->StatusText().startsWith("Error 10061"); }));
    QTest::qWait(50);
    EXPECT_EQ(view->StatusText(), "Error 10061 : Connection refused");
    EXPECT_TRUE(m.prompts.asked.isEmpty());
    EXPECT_EQ(m.sounds.beeps, 1);
    EXPECT_TRUE(view->isVisible());
}

} // namespace
