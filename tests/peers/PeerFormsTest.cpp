// The request dialog and the notice popup, offscreen.
#include "fakes/TestMain.h"
#include "fakes/TestMember.h"
#include "kivversion.h"
#include "ui/main/Popinfo.h"
#include "ui/main/ReqUnit.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Deferred deletions run, so a closed dialog is really gone.
void settle()
{
    // QCoreApplication::processEvents does not run deleteLater requests when no event loop is
    // running, so they are sent explicitly first; without this a dialog that closed itself would
    // still exist and the QPointer checks would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// One row of the request table: the request handed to ShowRequest, and the label text, window
// title, question and sound file name it must produce.
struct RequestCase
{
    const char* name;
    IncomingRequest request;
    QString text;
    QString caption;
    QString question;
    QString sound;
};

// Lets googletest print a failing row by its name rather than as raw bytes.
void PrintTo(const RequestCase& c, std::ostream* os)
{
    *os << c.name;
}

class RequestTable : public ::testing::TestWithParam<RequestCase>
{
protected:
    TestMember member;
};

TEST_P(RequestTable, ShowsTheKindsTextCaptionAndSound)
{
    const RequestCase& c = GetParam();
    QWidget owner;
    // The QPointer turns null once the dialog deletes itself, which the last check relies on;
    // owner is only its parent widget.
    QPointer<TfrmRequest> dlg = new TfrmRequest(member.ctx, &owner);
    // The title before any request is shown is a fixed default; ShowRequest then replaces it with
    // the row's caption.
    EXPECT_EQ(dlg->windowTitle(), "Incoming Request");
    dlg->ShowRequest(c.request);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->isModal());
    EXPECT_EQ(dlg->LabReq->text(), c.text);
    EXPECT_EQ(dlg->windowTitle(), c.caption);
    EXPECT_EQ(dlg->Label1->text(), c.question);
    // Exactly one sound is played per request; only the trailing file name is compared, not the
    // directory before it.
    ASSERT_EQ(member.sounds.played.size(), 1);
    EXPECT_TRUE(member.sounds.played[0].endsWith("/" + c.sound))
        << member.sounds.played[0].toStdString();
    EXPECT_EQ(dlg->FKind(), c.request.kind);

    // Yes hands back exactly what was shown, then the dialog is gone.
    QSignalSpy yes(dlg.data(), &TfrmRequest::requestAccepted);
    // Button1 is Yes. The signal carries the whole request back, and every field is compared with
    // the row, so a kind that loses its address, port or path on accept fails here.
    dlg->Button1->click();
    ASSERT_EQ(yes.size(), 1);
    const auto r = yes[0][0].value<IncomingRequest>();
    EXPECT_EQ(r.kind, c.request.kind);
    EXPECT_EQ(r.user, c.request.user);
    EXPECT_EQ(r.address, c.request.address);
    EXPECT_EQ(r.port, c.request.port);
    EXPECT_EQ(r.path, c.request.path);
    EXPECT_EQ(r.fileKind, c.request.fileKind);
    // Yes closes the dialog through deferred deletion, so it is only gone after settle.
    settle();
    EXPECT_TRUE(dlg.isNull());
}

// Shared by every invitation row; only the cam-view request asks to grant instead.
const QString kAccept = "Would you like to accept this invitation?";

// Rows are named by their name field. Image and Package differ only in the last request field, 0
// or 1; AnyOtherFileKind with 7 gets the same text as 1. Chat and cam kinds play message.wav, file
// invitations transfer.wav.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RequestTable,
    ::testing::Values(RequestCase{"Chat",
                                  {rkChatInvitation, "anna", "10.0.0.7", "3960", {}, 0},
                                  "anna has invited you to join a private chat conversation.",
                                  "anna Chat Invitation",
                                  kAccept,
                                  "message.wav"},
                      RequestCase{"PrivateCam",
                                  {rkPrivateCamInvitation, "anna", "10.0.0.7", "3961", {}, 0},
                                  "anna has invited you to view their private cam.",
                                  "anna Cam Invitation",
                                  kAccept,
                                  "message.wav"},
                      RequestCase{"Image",
                                  {rkFileInvitation, "anna", "10.0.0.7", "3960", "/p/a.jpg", 0},
                                  "anna has invited you to receive an image file.",
                                  "anna Transfer Invitation",
                                  kAccept,
                                  "transfer.wav"},
                      RequestCase{"Package",
                                  {rkFileInvitation, "anna", "10.0.0.7", "3960", "/p/a.zip", 1},
                                  "anna has invited you to receive a file or group of files.",
                                  "anna Transfer Invitation",
                                  kAccept,
                                  "transfer.wav"},
                      RequestCase{"AnyOtherFileKind",
                                  {rkFileInvitation, "anna", "10.0.0.7", "", "/p/a", 7},
                                  "anna has invited you to receive a file or group of files.",
                                  "anna Transfer Invitation",
                                  kAccept,
                                  "transfer.wav"},
                      RequestCase{"CamViewRequest",
                                  {rkCamViewRequest, "anna", {}, {}, {}, 0},
                                  "anna has requested to view your public cam.",
                                  "anna Cam Request",
                                  "Would you like to grant the request?",
                                  "message.wav"},
                      RequestCase{"PublicCam",
                                  {rkPublicCamInvitation, "anna", {}, {}, {}, 0},
                                  "anna has invited you to view their public cam.",
                                  "anna Cam Invitation",
                                  kAccept,
                                  "message.wav"}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

class RequestDialog : public ::testing::Test
{
protected:
    // Builds a dialog under owner and shows a chat invitation, so it is visible with its timer
    // running.
    TfrmRequest* make()
    {
        auto* dlg = new TfrmRequest(member.ctx, &owner);
        dlg->ShowChatInvitation("anna", "10.0.0.7", "3960");
        return dlg;
    }

    TestMember member;
    QWidget owner;
};

TEST_F(RequestDialog, NoEscapeAndTheTimeOutCloseItStartingNothing)
{
    // Four dialogs side by side show that answering one leaves the others alone; the QPointers
    // tell which were deleted.
    QPointer<TfrmRequest> byNo = make(), byEscape = make(), byTime = make(), answered = make();
    QSignalSpy yesNo(byNo.data(), &TfrmRequest::requestAccepted);
    QSignalSpy yesEscape(byEscape.data(), &TfrmRequest::requestAccepted);
    QSignalSpy yesTime(byTime.data(), &TfrmRequest::requestAccepted);
    QSignalSpy yesAnswered(answered.data(), &TfrmRequest::requestAccepted);

    // Button2 is No; Escape on the next dialog rejects it the same way.
    byNo->Button2->click();
    QTest::keyClick(byEscape.data(), Qt::Key_Escape);
    QTest::keyClick(answered.data(), Qt::Key_Return); // Enter is Yes
    settle();
    EXPECT_TRUE(byNo.isNull());
    EXPECT_TRUE(byEscape.isNull());
    EXPECT_TRUE(answered.isNull());
    EXPECT_EQ(yesAnswered.size(), 1);
    // Answering the others left this one open, its own timer running.
    ASSERT_FALSE(byTime.isNull());
    EXPECT_TRUE(byTime->isVisible());
    // The timer has to be running still, or the forced time-out below would prove nothing.
    ASSERT_TRUE(byTime->Timer1.isActive());

    // The time-out, brought forward, closes it without an answer.
    byTime->Timer1.start(0);
    // Polls until the time-out has closed and deleted the dialog, giving up after 3000 ms.
    EXPECT_TRUE(kivWaitFor(
        [&] {
            settle();
            return byTime.isNull();
        },
        3000));
    // No, Escape and the time-out emit nothing, and no dialog opened a page or a message box.
    EXPECT_EQ(yesNo.size(), 0);
    EXPECT_EQ(yesEscape.size(), 0);
    EXPECT_EQ(yesTime.size(), 0);
    EXPECT_TRUE(member.shell.calls.isEmpty());
    EXPECT_TRUE(member.prompts.asked.isEmpty());
}

TEST_F(RequestDialog, TheQuestionShowsWhole)
{
    QPointer<TfrmRequest> dlg = make();
    const QLabel* question = dlg->findChild<QLabel*>("Label1");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), "Would you like to accept this invitation?");
    // A label narrower than its size hint would cut the question off; it also has to lie wholly
    // inside the dialog.
    EXPECT_GE(question->width(), question->sizeHint().width());
    EXPECT_TRUE(dlg->rect().contains(question->geometry()));
    dlg->close();
}

TEST_F(RequestDialog, TheTimeOutRunsFromCreation)
{
    QPointer<TfrmRequest> dlg = new TfrmRequest(member.ctx, &owner);
    // The timer is already running right after construction, before any Show call, with the
    // interval from the member's timings.
    ASSERT_TRUE(dlg->Timer1.isActive());
    EXPECT_EQ(dlg->Timer1.interval(), member.ctx.timings.requestDialogMs);
    // Lets time pass so that a restart at show time would show as a larger remaining time.
    QTest::qWait(30);
    const int beforeShowing = dlg->Timer1.remainingTime();
    dlg->ShowCamViewRequest("anna");
    // Shown late, it still goes at its creation's time: showing does not restart the timer.
    EXPECT_TRUE(dlg->Timer1.isActive());
    // A restart would set remainingTime back near the full interval, above the value read 30 ms
    // in; not larger means it kept counting.
    EXPECT_LE(dlg->Timer1.remainingTime(), beforeShowing);
    delete dlg;
}

TEST_F(RequestDialog, TheProfileButtonOpensThePageAndKeepsTheDialog)
{
    QPointer<TfrmRequest> dlg = new TfrmRequest(member.ctx, &owner);
    // The name holds an underscore, a space and an ampersand, to check how each is written into
    // the profile address.
    dlg->ShowPublicCamInvitation("ann_a 2&b");
    EXPECT_EQ(dlg->SpeedButton1->toolTip(), "View User Profile");
    dlg->SpeedButton1->click();
    ASSERT_EQ(member.shell.calls.size(), 1);
    EXPECT_EQ(member.shell.calls[0].kind, ShellRecorder::Kind::Url);
    // Trailing slashes are stripped from the site so the expected address has exactly one slash
    // before cgi-bin; in the query the space becomes %20 and the ampersand %26, while the
    // underscore stays as it is.
    QString site = KIV_WEB_SITE;
    while (site.endsWith('/'))
        site.chop(1);
    EXPECT_EQ(member.shell.calls[0].target,
              site + "/cgi-bin/profiles.exe/user?username=ann_a%202%26b");
    settle();
    // Opening the profile does not close the dialog, and with a working shell no box is shown.
    ASSERT_FALSE(dlg.isNull());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(member.prompts.asked.isEmpty());

    // Without a browser the box shows the page's address; the dialog stays.
    member.shell.result = false;
    dlg->SpeedButton1->click();
    ASSERT_EQ(member.prompts.asked.size(), 1);
    EXPECT_EQ(member.prompts.asked[0].caption, "Cannot Open");
    // The box text holds the same address that was recorded on the first call.
    EXPECT_TRUE(member.prompts.asked[0].text.contains(member.shell.calls[0].target));
    settle();
    ASSERT_FALSE(dlg.isNull());
    EXPECT_TRUE(dlg->isVisible());
    delete dlg;
}

TEST_F(RequestDialog, StaysAWindowOfItsOwnWhileTheOwnerIsHidden)
{
    owner.show();
    QPointer<TfrmRequest> dlg = make();
    owner.hide();
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_NE(dlg->windowHandle(), nullptr);
    // With no transient parent, hiding the owner does not hide the dialog, yet it is still the
    // owner's child widget and is deleted with it.
    EXPECT_EQ(dlg->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(dlg->parentWidget(), &owner) << "closed with the owner's windows";
    EXPECT_EQ(dlg->size(), QSize(323, 131));
    delete dlg;
}

// --- Notice popup -------------------------------------------------------------------------

struct CornerCase
{
    const char* name;
    QRect workArea;
    QPoint topLeft;
};

void PrintTo(const CornerCase& c, std::ostream* os)
{
    *os << c.name;
}

class CornerTable : public ::testing::TestWithParam<CornerCase>
{
};

TEST_P(CornerTable, SitsInTheWorkAreasBottomRightCorner)
{
    const CornerCase& c = GetParam();
    // The corner is the work area's right and bottom edges minus the 200 by 80 notice: in the
    // top-panel row, y 40 plus height 1040 ends at 1080, so the top is 1000; on the second screen,
    // x 1920 plus 1280 ends at 3200, so the left is 3000.
    const QPoint p = TfrmPopInfo::ScreenCornerPos(c.workArea);
    EXPECT_EQ(p, c.topLeft);
    // The whole notice has to fit inside the area, not only its corner.
    EXPECT_TRUE(c.workArea.contains(QRect(p, QSize(200, 80))));
}

INSTANTIATE_TEST_SUITE_P(
    Popup, CornerTable,
    ::testing::Values(CornerCase{"PanelAtTheBottom", {0, 0, 1920, 1040}, {1720, 960}},
                      CornerCase{"PanelAtTheTop", {0, 40, 1920, 1040}, {1720, 1000}},
                      CornerCase{"PanelOnTheLeft", {64, 0, 1856, 1080}, {1720, 1000}},
                      CornerCase{"SecondScreen", {1920, 0, 1280, 1024}, {3000, 944}}),
    [](const ::testing::TestParamInfo<CornerCase>& info) { return std::string(info.param.name); });

TEST(PopupPlacement, RightAboveTheMainWindowAndNeverOffTheWorkArea)
{
    const QRect area(0, 0, 1920, 1040);
    // The expected point sits 20 px right of the window's left edge and the notice's own 80 px
    // height above its top: 300 plus 20 and 400 minus 80 give 320, 320.
    EXPECT_EQ(TfrmPopInfo::NearMainWindowPos(QRect(300, 400, 250, 500), area), QPoint(320, 320));
    // A main window at the top edge or the right edge keeps the notice on the screen.
    EXPECT_EQ(TfrmPopInfo::NearMainWindowPos(QRect(300, 30, 250, 500), area), QPoint(320, 0));
    // At y 30 the notice would start at minus 50 and is moved down to 0; at x 1900 it would start
    // at 1920 and is moved left to 1920 minus 200, which is 1720.
    EXPECT_EQ(TfrmPopInfo::NearMainWindowPos(QRect(1900, 400, 250, 500), area), QPoint(1720, 320));
}

class Popup : public ::testing::Test
{
protected:
    TestMember member;
};

TEST_F(Popup, ShowsTheTextAndClosesByItselfOrByAClickOnTheText)
{
    // A short display time lets the self-closing path finish within the wait below.
    member.ctx.timings.popupMs = 80;
    QPointer<TfrmPopInfo> timed = TfrmPopInfo::PopInfo(member.ctx, nullptr,
                                                       "A private chat "
                                                       "invitation was sent to anna");
    EXPECT_TRUE(timed->isVisible());
    EXPECT_EQ(timed->LabInfo->text(), "A private chat invitation was sent to anna");
    // Fixed notice size, the same 200 by 80 that the placement tests assume.
    EXPECT_EQ(timed->size(), QSize(200, 80));
    EXPECT_TRUE(kivWaitFor(
        [&] {
            settle();
            return timed.isNull();
        },
        3000));

    // A long display time keeps the second notice from closing by itself while the clicks are
    // tested.
    member.ctx.timings.popupMs = 60000;
    QPointer<TfrmPopInfo> clicked = TfrmPopInfo::PopInfo(member.ctx, nullptr, "x");
    // A click at 2, 2 lands on the panel margin, outside the text label.
    QTest::mouseClick(clicked->Panel1, Qt::LeftButton, {}, QPoint(2, 2));
    settle();
    ASSERT_FALSE(clicked.isNull()) << "the margin around the text does not close it";
    QTest::mouseClick(clicked->LabInfo, Qt::LeftButton);
    settle();
    EXPECT_TRUE(clicked.isNull());
}

TEST_F(Popup, AtTheCornerWhileTheMainWindowIsHiddenElseAboveIt)
{
    QWidget mainWindow;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The main window was never shown, so the notice goes to the primary screen's corner.
    QPointer<TfrmPopInfo> hidden = TfrmPopInfo::PopInfo(member.ctx, &mainWindow, "a");
    EXPECT_EQ(hidden->pos(), TfrmPopInfo::ScreenCornerPos(area));

    mainWindow.setGeometry(200, 300, 300, 200);
    mainWindow.show();
    QPointer<TfrmPopInfo> shown = TfrmPopInfo::PopInfo(member.ctx, &mainWindow, "b");
    // Once the main window is visible, the position follows its frame geometry, title bar
    // included.
    EXPECT_EQ(shown->pos(), TfrmPopInfo::NearMainWindowPos(mainWindow.frameGeometry(), area));
    EXPECT_TRUE(shown->isVisible());
    // A second notice does not close the first.
    EXPECT_TRUE(hidden->isVisible());
}

// A name from the network that looks like markup is shown as it is: read as markup, this one
// would stand a picture from the member's own disk in the label.
const QString MarkupName = QStringLiteral("<img src=\"/nonexistent.png\" width=400 height=300>");

TEST_F(RequestDialog, ShowsTheInvitersNameAsText)
{
    QPointer<TfrmRequest> dlg = new TfrmRequest(member.ctx, &owner);
    dlg->ShowChatInvitation(MarkupName, "10.0.0.7", "3960");
    EXPECT_TRUE(dlg->LabReq->text().startsWith(MarkupName));
    // Read as markup, the 300 px image would make the label at least that tall; as plain text it
    // stays under 100.
    EXPECT_LT(dlg->LabReq->heightForWidth(dlg->LabReq->width()), 100);
    delete dlg.data();
}

TEST_F(Popup, ShowsTheNameAsText)
{
    QPointer<TfrmPopInfo> pop =
        TfrmPopInfo::PopInfo(member.ctx, nullptr, MarkupName + " is not currently in a chat room.");
    // The same height bound as for the dialog label, here with the tag at the start of a longer
    // sentence.
    EXPECT_LT(pop->LabInfo->heightForWidth(pop->LabInfo->width()), 100);
    delete pop.data();
}

} // namespace

// Runs the tests inside a QApplication, which the widgets need.
KIV_TEST_MAIN(QApplication)
