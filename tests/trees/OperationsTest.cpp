// The main window's operations: the window registry, the profile page and file sizes.

#include "TreesSupport.h"
#include "fakes/TestMain.h"
#include "kivversion.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// One row of the name table: the base name asked for, the object names already held, and the name
// UniqueFormName must hand out.
struct NameCase
{
    const char* base;
    QStringList taken;
    const char* expected;
};

class FormNames : public ::testing::TestWithParam<NameCase>
{
};

// UniqueFormName is called as a static, with no window. Reading the table: the bare base when it
// is free, otherwise the lowest _N not held. Names compare whole and without case, so
// "frmPubCamView" does not hold "frmPubCam" but "FRMPM" holds "frmPM".
TEST_P(FormNames, SecondWindowOfANameGetsTheFirstFreeNumber)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(TfrmMain::UniqueFormName(c.base, c.taken), QString(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, FormNames,
                         ::testing::Values(NameCase{"frmPM", {}, "frmPM"},
                                           NameCase{"frmPM", {"frmPM"}, "frmPM_1"},
                                           NameCase{"frmPM", {"frmPM", "frmPM_1"}, "frmPM_2"},
                                           // A gap left by a closed window is filled first.
                                           NameCase{"frmPM", {"frmPM", "frmPM_2"}, "frmPM_1"},
                                           NameCase{"frmPM", {"frmPM_1"}, "frmPM"},
                                           // Names are told apart without regard to case.
                                           NameCase{"frmPM", {"FRMPM"}, "frmPM_1"},
                                           NameCase{"frmPubCam", {"frmPubCamView"}, "frmPubCam"},
                                           NameCase{"frmChat", {"frmPM", "frmPM_1"}, "frmChat"}));

class Operations : public ::testing::Test
{
protected:
    // A fresh RecordingMain per test over the member's context, so no registered window carries
    // from one test into the next.
    void SetUp() override { w = std::make_unique<RecordingMain>(m.ctx); }

    // A window of another unit, owned by the main window and named as its unit names it.
    QWidget* form(const QString& name)
    {
        // Qt::Window makes it a top-level window while the main window stays its parent and
        // deletes it. AddForm may rename it, as the next test checks.
        auto* f = new QWidget(w.get(), Qt::Window);
        f->setObjectName(name);
        w->AddForm(f);
        return f;
    }

    TreeMember m;
    std::unique_ptr<RecordingMain> w;
};

TEST_F(Operations, FormsAreFoundByNameInScreenOrder)
{
    QWidget* pm1 = form("frmPM");
    QWidget* pm2 = form("frmPM");
    QWidget* pm3 = form("frmPM");
    EXPECT_EQ(pm1->objectName(), "frmPM");
    EXPECT_EQ(pm2->objectName(), "frmPM_1");
    EXPECT_EQ(pm3->objectName(), "frmPM_2");
    // Deleting pm2 takes it out of the registry, as Forms() shows below, so "frmPM_1" is free
    // again and the next window fills that gap.
    delete pm2;
    QWidget* pm4 = form("frmPM");
    EXPECT_EQ(pm4->objectName(), "frmPM_1");
    EXPECT_EQ(w->FindForm("frmPM_1"), pm4);
    EXPECT_EQ(w->FindForm("frmpm"), nullptr) << "the search is exact";
    // With no window activated, the newest window registered comes first.
    EXPECT_EQ(w->Forms(), QList<QWidget*>({pm4, pm3, pm1}));

    QWidget* viewer = form("frmPubCamView");
    EXPECT_EQ(w->FindForm("frmPubCam"), nullptr);
    // FindForm needs the whole name with its case; FindFormStartingWith takes a prefix and returns
    // the first match in Forms() order.
    EXPECT_EQ(w->FindFormStartingWith("frmPubCam"), viewer);
    EXPECT_EQ(w->FindFormStartingWith("frmPM"), pm4);
    // The predicate turns down pm4, so the next frmPM window in order, pm3, is returned.
    EXPECT_EQ(w->FindFormStartingWith("frmPM", [&](QWidget* f) { return f != pm4; }), pm3);

    // The window the member brings to the front comes first.
    pm1->show();
    // Activation arrives through the event loop, so the order is polled rather than checked at
    // once.
    QApplication::setActiveWindow(pm1);
    ASSERT_TRUE(kivWaitFor([&] { return w->Forms().value(0) == pm1; }));
    EXPECT_EQ(w->FindFormStartingWith("frmPM"), pm1);
    EXPECT_EQ(w->Forms(), QList<QWidget*>({pm1, viewer, pm4, pm3}));

    // Another member's windows are its own.
    TreeMember other;
    // A second main window over another member's context keeps its own registry: "frmPM" is not
    // renamed there, and w still finds its own pm1.
    RecordingMain second(other.ctx);
    auto* own = new QWidget(&second, Qt::Window);
    own->setObjectName("frmPM");
    EXPECT_EQ(second.AddForm(own), "frmPM");
    EXPECT_EQ(second.FindForm("frmPM_1"), nullptr);
    EXPECT_EQ(w->FindForm("frmPM"), pm1);
}

TEST_F(Operations, ProfilePageKeepsTheNameAQueryValue)
{
    // Dropping a trailing slash from KIV_WEB_SITE leaves exactly one slash before "cgi-bin",
    // however the site is written.
    QString site = KIV_WEB_SITE;
    if (site.endsWith('/'))
        site.chop(1);
    const QString prefix = site + "/cgi-bin/profiles.exe/user?username=";
    EXPECT_EQ(UserProfileUrl("Bob_99"), prefix + "Bob_99");
    // Each name holds characters that would break a query if copied raw: space, &, =, /, .., ?, #,
    // non-ASCII letters and %. Each must come back as the one username value, decoded equal to the
    // name.
    for (const QString& name :
         QStringList{"a b&c=d", "x/../y?z#top", QString::fromUtf8("J\xc3\xa9r\xc3\xb4me"),
                     QString("100%")}) {
        w->ViewProfile(name);
        ASSERT_FALSE(m.shell.calls.isEmpty());
        // takeLast pops the call, so each pass checks only the call its own ViewProfile made.
        const ShellRecorder::Call call = m.shell.calls.takeLast();
        EXPECT_EQ(call.kind, ShellRecorder::Kind::Url);
        // StrictMode refuses characters a URL may not hold unescaped, so an encoding left undone
        // shows up as isValid() false.
        const QUrl url(call.target, QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << call.target.toStdString();
        EXPECT_TRUE(call.target.startsWith(prefix)) << call.target.toStdString();
        EXPECT_EQ(url.host(), QUrl(KIV_WEB_SITE).host());
        EXPECT_EQ(url.path(), "/cgi-bin/profiles.exe/user");
        EXPECT_FALSE(url.hasFragment());
        const QUrlQuery query(url);
        EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 1);
        EXPECT_EQ(query.queryItemValue("username", QUrl::FullyDecoded), name);
    }
}

TEST_F(Operations, FileSizeIsSixtyFourBitAndZeroForFoldersAndMissingPaths)
{
    // The data directory is joined without a separator, so ctx.dataDir has to end in one.
    const QString big = m.ctx.dataDir + "big.zip";
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sparse: no disk is used.
        ASSERT_TRUE(f.resize(qint64(3) << 30));
    }
    const QString small = m.ctx.dataDir + "small.txt";
    {
        QFile f(small);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello");
    }
    // Cases: the large file, the 5 bytes of "hello", the data directory itself, a "Data" path
    // under it, a missing file and an empty path. All but the first two must give 0.
    const struct
    {
        QString path;
        qint64 size;
    } cases[] = {
        {big, qint64(3) << 30},
        {small, 5},
        {m.ctx.dataDir, 0},
        {m.ctx.dataDir + "Data", 0},
        {m.ctx.dataDir + "missing.bin", 0},
        {QString(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfrmMain::FileSizeOf(c.path), c.size) << c.path.toStdString();
    // Removed so the 3 GiB file does not stay in the data directory after the test.
    QFile::remove(big);
}

TEST_F(Operations, OpenUrlHandsTheTextToTheDesktop)
{
    // The text, percent escape included, must reach the shell exactly as given: one call, neither
    // decoded nor re-encoded.
    w->OpenUrl("mailto:support@example.invalid?subject=Support%20Request");
    ASSERT_EQ(m.shell.calls.size(), 1);
    EXPECT_EQ(m.shell.calls[0].kind, ShellRecorder::Kind::Url);
    EXPECT_EQ(m.shell.calls[0].target, "mailto:support@example.invalid?subject=Support%20Request");
}

} // namespace
