// Construction of the main window: folders, error log, settings, look and message policy.

#include "UiTestSupport.h"
#include "fakes/TestMain.h"
#include "ui/main/MainWidgets.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Collects the top-level captions in order; each root carries its child count, as in "Female (0)".
QStringList rootCaptions(const QTreeWidget* tree)
{
    QStringList captions;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        captions << tree->topLevelItem(i)->text(0);
    return captions;
}

// An ASSERT in a void helper returns only from the helper, so the calling test goes on after a
// failed open.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(MainStart, FirstStartMakesFoldersAndShowsTheOfflineWindow)
{
    UiMember m;
    m.setString("User", "UserName", "alice");
    auto w = m.makeWindow();

    // Every data subfolder is made during construction, before any show.
    for (const char* folder : {"Data", "Icons", "Files", "Images", "Sounds", "Themes", "SnapShot"})
        EXPECT_TRUE(QFileInfo(m.dataPath(folder)).isDir()) << folder;
    // Cams is not created, even though FCamsDir points at it.
    EXPECT_FALSE(QFileInfo::exists(m.dataPath("Cams")));
    EXPECT_EQ(w->FCamsDir, m.ctx.dataDir + "Cams/");
    EXPECT_EQ(w->FAppDir, m.ctx.programDir);
    // A clean start logs nothing, so it writes no log file either.
    EXPECT_TRUE(w->FErrorLog().isEmpty()) << w->FErrorLog().join('\n').toStdString();
    // The log file comes into being only when an entry is written.
    EXPECT_FALSE(QFileInfo::exists(w->FErrorLogFile));

    EXPECT_EQ(w->windowTitle(), "KIV Messenger (Offline)");
    // Width is fixed at 248, since the maximum width equals it, while the height is bounded only
    // from below, by 407.
    EXPECT_EQ(w->width(), 248);
    EXPECT_EQ(w->minimumHeight(), 407);
    EXPECT_EQ(w->maximumWidth(), 248);
    EXPECT_EQ(w->PMain->caption(), "Logon as alice");
    EXPECT_EQ(w->PMain->colour(), QColor(0xBE, 0xCE, 0xE4)) << "the readable offline look";
    // The logo loads from the program folder; the fault cases below show it null when the file is
    // missing or damaged.
    EXPECT_FALSE(w->ImgUrl->pixmap().isNull());
    // isVisibleTo is measured against the window because the window itself is not shown yet.
    EXPECT_FALSE(w->PLists->isVisibleTo(w.get()));
    EXPECT_EQ(w->StatusText(0), "Offline");
    EXPECT_EQ(w->FStatusImage, 38);
    // Both light values seen in these tests, offline and online, have images.
    EXPECT_FALSE(w->TreeImage(38).isNull());
    EXPECT_FALSE(w->TreeImage(18).isNull());
    EXPECT_TRUE(w->ActionConnect->isEnabled());
    EXPECT_FALSE(w->ActionLogOff->isEnabled());
    EXPECT_EQ(rootCaptions(w->OnTree()), QStringList({"Couples (0)", "Female (0)", "Male (0)"}));
    EXPECT_EQ(rootCaptions(w->RoomTree()), QStringList({"KIV Rooms (0)", "User Rooms (0)"}));
    EXPECT_EQ(rootCaptions(w->FriendTree()), QStringList({"Offline (0)", "Online (0)"}));
}

TEST(MainStart, ErrorLogAppendsAcrossRunsEarlierLinesFirst)
{
    UiMember m;
    // A line from an earlier run with a CRLF ending shows that the log is appended to and not
    // truncated.
    writeFile(m.dataPath("errorlog.txt"), "1/1/20 10:00:00: from an earlier run\r\n");
    {
        auto w = m.makeWindow();
        w->LogError("first");
        w->LogError("second\nline");
    }
    auto w = m.makeWindow();
    w->LogError("third");

    const QStringList file = m.errorLogFile();
    // The earlier line plus three entries: the newline inside "second\nline" became a space and
    // not a second line.
    ASSERT_EQ(file.size(), 4);
    // errorLogFile splits on newlines, so each line keeps the carriage return of its CRLF ending.
    for (const QString& line : file)
        EXPECT_TRUE(line.endsWith('\r')) << line.toStdString();
    EXPECT_TRUE(file[0].startsWith("1/1/20 10:00:00: from an earlier run"));
    EXPECT_TRUE(file[1].endsWith(": first\r"));
    EXPECT_TRUE(file[2].endsWith(": second line\r")) << "one entry stays one line";
    EXPECT_TRUE(file[3].endsWith(": third\r"));
    // The second window read the earlier file back into memory, so its log holds all four entries.
    EXPECT_EQ(w->FErrorLog().size(), 4);
    // The in-memory entry has no CR; only the file line ends with one.
    EXPECT_EQ(w->FErrorLog().last() + '\r', file[3]);
}

// Faults that used to end the start-up: each is logged, takes its default, and the window
// is made.
struct StartFault
{
    // Passed to the instantiation's name generator, so it becomes the test's name suffix.
    const char* name;
    // Plants the fault in the member before the window is constructed.
    std::function<void(UiMember&)> arrange;
    // Text that some entry of the error log must contain.
    const char* logged;
    // Checks the default the window fell back to.
    std::function<void(TfrmMain&)> check;
};

class MainStartFaults : public ::testing::TestWithParam<StartFault>
{
};

TEST_P(MainStartFaults, StartsAndLogs)
{
    const StartFault& fault = GetParam();
    UiMember m;
    // The fault has to exist before makeWindow, because the window reads it while it is being
    // made.
    fault.arrange(m);
    auto w = m.makeWindow();
    EXPECT_TRUE(anyContains(w->FErrorLog(), fault.logged))
        << w->FErrorLog().join('\n').toStdString();
    fault.check(*w);
    // The window is whole: it shows and takes a real close.
    w->show();
    // CloseForReal rather than close(), since the close box may only hide the window.
    w->CloseForReal();
    EXPECT_FALSE(w->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MainStartFaults,
    ::testing::Values(
        StartFault{"MissingLogo",
                   [](UiMember& m) { m.ctx.programDir = m.dir.filePath("empty") + '/'; },
                   "logo.jpg", [](TfrmMain& w) { EXPECT_TRUE(w.ImgUrl->pixmap().isNull()); }},
        StartFault{"DamagedLogo",
                   [](UiMember& m) {
                       // A logo.jpg whose bytes are not an image, so loading it fails.
                       m.ctx.programDir = m.dir.filePath("program") + '/';
                       writeFile(m.ctx.programDir + "logo.jpg", "not a picture");
                   },
                   "logo.jpg", [](TfrmMain& w) { EXPECT_TRUE(w.ImgUrl->pixmap().isNull()); }},
        StartFault{"UnreadableErrorLog",
                   [](UiMember& m) { QDir().mkpath(m.dataPath("errorlog.txt")); }, "errorlog.txt",
                   [](TfrmMain& w) {
                       w.LogError("kept in memory");
                       EXPECT_TRUE(w.FErrorLog().last().endsWith("kept in memory"));
                   }},
        StartFault{"IntegerStoredAsString",
                   [](UiMember& m) { m.setString("General", "MsgStatus", "two"); }, "MsgStatus",
                   [](TfrmMain& w) {
                       // A string where an integer is read makes MsgStatus fall back to 0, with
                       // the first policy item checked.
                       EXPECT_EQ(w.Settings().FMsgStatus, 0);
                       EXPECT_TRUE(w.ActionMsg0->isChecked());
                   }},
        StartFault{"StringStoredAsInteger",
                   [](UiMember& m) { m.setInteger("User", "UserName", 5); }, "UserName",
                   [](TfrmMain& w) { EXPECT_EQ(w.PMain->caption(), "Logon as "); }},
        StartFault{"PlacementStoredAsString",
                   [](UiMember& m) { m.setString("frmMain", "Height", "tall"); }, "frmMain",
                   [](TfrmMain& w) { EXPECT_EQ(w.height(), 407); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainStart, MessagePolicyMenuMatchesTheStoredStatus)
{
    // Each case holds the stored value, the policy the settings take and the text of the checked
    // item; the out-of-range values 7 and -1 fall back to policy 0.
    const struct
    {
        int stored;
        int policy;
        const char* checked;
    } cases[] = {{0, 0, "Accept all Private Messages"},
                 {1, 1, "Accept only Private Messages from Friends"},
                 {2, 2, "Accept NO Private Messages"},
                 {7, 0, "Accept all Private Messages"},
                 {-1, 0, "Accept all Private Messages"}};
    for (const auto& c : cases) {
        // A fresh member for each case, so no setting carries over to the next.
        UiMember m;
        m.setInteger("General", "MsgStatus", c.stored);
        auto w = m.makeWindow();
        // One action is always checked, even when the stored value is out of range.
        ASSERT_NE(w->MsgGroup->checkedAction(), nullptr) << c.stored;
        EXPECT_EQ(w->MsgGroup->checkedAction()->text(), c.checked) << c.stored;
        EXPECT_EQ(w->Settings().FMsgStatus, c.policy) << c.stored;
    }
}

TEST(MainStart, ChoosingAPolicyChecksOnlyThatOneAndIsSavedAtTheRealClose)
{
    UiMember m;
    auto w = m.makeWindow();
    // Triggering an action unchecks the others because the group is exclusive.
    w->ActionMsg2->trigger();
    EXPECT_EQ(w->Settings().FMsgStatus, 2);
    EXPECT_FALSE(w->ActionMsg0->isChecked());
    w->ActionMsg1->trigger();
    EXPECT_EQ(w->Settings().FMsgStatus, 1);
    EXPECT_FALSE(w->ActionMsg2->isChecked());
    // The choice lives only in memory until the real close writes it out.
    w->CloseForReal();
    ASSERT_TRUE(m.stored("General", "MsgStatus"));
    EXPECT_EQ(m.stored("General", "MsgStatus")->number, 1);
}

TEST(MainStart, StoredPlacementAndStayOnTopApply)
{
    UiMember m;
    m.setInteger("frmMain", "Left", 40);
    m.setInteger("frmMain", "Top", 30);
    m.setInteger("frmMain", "Height", 500);
    // KIVTop set to 1 turns on the stay-on-top flag at construction.
    m.registry.setValue(TReg::KeyPath("General"), "KIVTop", Registry::Value::ofInteger(1));
    auto w = m.makeWindow();
    EXPECT_EQ(w->pos(), QPoint(40, 30));
    EXPECT_EQ(w->height(), 500);
    // The width stays 248 whatever the stored height or position.
    EXPECT_EQ(w->width(), 248);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
}

// The tab control is made when first used, hidden until then; whenever that is, it opens on
// the tab the settings named when the window was first shown. Each tree is made once, when its
// page is first shown or it is first asked for, as its tab's page.
TEST(MainStart, ListsAreMadeOnFirstUseOnTheTabOfTheFirstShow)
{
    // When the tab control is first used: before the show, after it, or after a later change to
    // OpenTab.
    enum When
    {
        BeforeShow,
        AfterShow,
        AfterSettingChanged
    };
    for (const When when : {BeforeShow, AfterShow, AfterSettingChanged}) {
        UiMember m;
        m.setString("User", "UserName", "alice");
        m.setString("Server", "Port", "none"); // the show's connect stops at once, logged
        m.setInteger("General", "OpenTab", 2);
        auto w = m.makeWindow();
        // No tree exists until the lists are first used.
        EXPECT_TRUE(w->findChildren<QTreeWidget*>().isEmpty()) << when;
        if (when == BeforeShow) {
            // Used before the show, the control opens on tab 0 and makes that tab's tree; the show
            // then moves it to OpenTab.
            EXPECT_EQ(w->PageControl1()->currentIndex(), 0) << when;
        }
        w->show();
        // Port "none" stops the connect at once and logs "Connecting:"; waiting for that keeps it
        // from changing the look later.
        ASSERT_TRUE(kivWaitFor([&] { return anyContains(w->FErrorLog(), "Connecting:"); }));
        if (when == AfterSettingChanged) {
            // Changing FOpenTab after the show must not move the tab: only the value at the first
            // show counts.
            w->Settings().FOpenTab = 1; // the preferences: for the next start
        }
        EXPECT_EQ(w->PageControl1()->currentIndex(), 2) << when;
        EXPECT_EQ(w->PageControl1()->currentWidget(), w->RoomTree()) << when;
        EXPECT_EQ(rootCaptions(w->RoomTree()), QStringList({"KIV Rooms (0)", "User Rooms (0)"}));
        // Before the show the lists opened on the first tab, and made its tree then.
        EXPECT_EQ(w->findChildren<QTreeWidget*>().size(), when == BeforeShow ? 2 : 1) << when;
        // Asking for each tree makes any not yet made; tab i must hold the i-th tree in this list.
        QTreeWidget* const trees[] = {w->OnTree(), w->CamTree(), w->RoomTree(), w->FriendTree()};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(w->PageControl1()->widget(i), trees[i]) << when << " tab " << i;
        }
        // Asking again returns the same tree, so no duplicate is made.
        EXPECT_EQ(w->CamTree(), trees[1]) << when;
        EXPECT_EQ(w->findChildren<QTreeWidget*>().size(), 4) << "made once";
        EXPECT_EQ(w->PageControl1()->currentIndex(), 2) << when;
        // PLists stays hidden because the member is offline here.
        EXPECT_FALSE(w->PLists->isVisible());
    }
}
