/*
 * Drives the updater window in-process against an HttpStub server. Each test opens a TupdMain
 * built from an UpdaterSetup, which holds the fake shell and prompts, temporary program and
 * runtime folders, and the fixture's publisher key. The test then waits for the status line to
 * reach success or failure. Widgets are found by object name, and the UpdateDownload child's
 * signals are tapped to sample the bar and labels while data arrives. Installers are shell scripts
 * carrying the publisher's trailer, so a started one proves it ran by writing a marker file.
 */
#include "HttpStub.h"
#include "UpdaterTestUtil.h"

#include "fakes/FreePort.h"
#include "fakes/PromptsScripted.h"
#include "fakes/ShellRecorder.h"
#include "fakes/TestMain.h"
#include "platform/SingleInstance.h"
#include "ui/platform/ShellDesktop.h"
#include "ui/updater/Upmain.h"
#include "updater/Download.h"

#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QLabel>
#include <QLockFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// These are the texts the window shows, compared exactly, spacing and spelling included; any
// change of wording in the window must be matched here.
const QString Connecting = QStringLiteral("Connecting to server for update...");
const QString Complete = QStringLiteral("Download Complete!");
const QString ClickInstall = QStringLiteral("Click \"Install Now\" to apply the update.");
const QString Missing =
    QStringLiteral("The file is missing. Please try to maually download from this address\n");
// This text ends in a line break and a run of spaces, and the tests append the download address
// after it.
const QString Corrupted = QStringLiteral(
    "The file is corrupted or incomplete. Please try to maually download from this address\n"
    "       ");
const QString ByHand = QStringLiteral("Please try to manually download from this address\n");
const QString NoKey = QStringLiteral("No publisher key is configured for this updater, so no "
                                     "installer can be trusted and none is run. ") +
                      ByHand;

// The desktop's shell, watched: what ran, and whether it was runnable when it was started.
class ShellWatched : public ShellDesktop
{
public:
    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        started.append(program);
        // Sampled at the moment of starting: the download is not runnable while it waits in the
        // folder, and must be by the time it is started.
        executableWhenStarted = QFileInfo(program).isExecutable();
        this->arguments = arguments;
        // The real desktop start lets the signed script run and leave its marker.
        return ShellDesktop::startProgram(program, arguments);
    }
    QStringList started;
    QStringList arguments;
    bool executableWhenStarted = false;
};

class UpdaterWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The program folder holds the Updates folder the window writes to; the runtime folder is
        // where every SingleInstance in these tests is made.
        programDir = root.filePath("program");
        runtimeDir = root.filePath("run");
        ASSERT_TRUE(QDir().mkpath(programDir) && QDir().mkpath(runtimeDir));
        publisher = CodeSignature::generateKeyPair();
        keys = {*CodeSignature::publisherKey(publisher.publicKey)};
        ASSERT_TRUE(http.listen());
    }

    // Builds and shows a window for the given arguments. The ceiling and idle time default to the
    // download's own limits. The fixture's ShellRecorder is used unless a test passes its own
    // shell.
    std::unique_ptr<TupdMain> open(const QStringList& arguments, Shell* useShell = nullptr,
                                   qint64 ceiling = UpdateDownload::DefaultCeiling,
                                   int idleMs = UpdateDownload::DefaultIdleMs)
    {
        UpdaterSetup setup;
        setup.downloadCeiling = ceiling;
        setup.downloadIdleMs = idleMs;
        setup.shell = useShell ? useShell : &shell;
        setup.prompts = &prompts;
        setup.programDir = programDir;
        setup.fallbackDir = root.filePath("user/Updates");
        setup.runtimeDir = runtimeDir;
        // keys is copied into the setup here, so a test that changes keys must do so before
        // calling open.
        setup.publisherKeys = keys;
        setup.arguments = arguments;
        auto window = std::make_unique<TupdMain>(setup);
        // Showing the window clears leftover files from its Updates folder.
        window->show();
        return window;
    }

    static QString status(TupdMain& w) { return w.findChild<QLabel*>("StatText")->text(); }
    static QString progress(TupdMain& w) { return w.findChild<QLabel*>("Plab")->text(); }
    static QPushButton* installNow(TupdMain& w) { return w.findChild<QPushButton*>("Button1"); }
    static QProgressBar* bar(TupdMain& w) { return w.findChild<QProgressBar*>("PBar"); }
    static UpdateDownload* download(TupdMain& w)
    {
        return w.findChild<UpdateDownload*>("Download");
    }

    // Waits up to 15 seconds for either end state: the install prompt after success, or any status
    // beginning with the failure prefix.
    static bool waitForEnd(TupdMain& w)
    {
        return kivWaitFor(
            [&] { return status(w) == ClickInstall || status(w).startsWith("Update Failed: "); },
            15000);
    }

    QStringList downloads(TupdMain& w) const
    {
        // Hidden files are listed too, so a leftover partial file would show up here.
        return QDir(w.updatesDir()).entryList(QDir::Files | QDir::Hidden);
    }

    // A shell script that leaves `marker` behind, with the publisher's trailer after its exit.
    QByteArray installer(const QString& marker) const
    {
        // The shell stops at exit 0, so the trailer bytes appended after the script are never read
        // as commands.
        const QByteArray script =
            "#!/bin/sh\necho installed > '" + QFile::encodeName(marker) + "'\nexit 0\n";
        return signedBytes(root.filePath("scratch"), script, publisher.secretKey);
    }

    // A messenger that listens for requests in the test's runtime folder.
    void startMessenger()
    {
        // Takes the messenger's single-instance lock in the runtime folder, as the running
        // messenger would, and counts the close and restore requests it receives.
        messenger = std::make_unique<SingleInstance>("kivcli.exe", "KIV Messenger", runtimeDir);
        ASSERT_TRUE(messenger->acquire());
        QObject::connect(messenger.get(), &SingleInstance::closeRequested, [this] { ++closes; });
        QObject::connect(messenger.get(), &SingleInstance::restoreRequested,
                         [this] { ++restores; });
    }

    // Every request sent before this one has reached the messenger once this returns.
    void flushMessenger()
    {
        // Sends a restore through a second SingleInstance and waits until it is counted. Because
        // requests arrive in the order sent, any close sent earlier has been counted by then.
        const int before = restores;
        ASSERT_TRUE(
            SingleInstance("kivcli.exe", "KIV Messenger", runtimeDir).sendToRunning("restore"));
        ASSERT_TRUE(kivWaitFor([&] { return restores > before; }));
    }

    QTemporaryDir root;
    QString programDir;
    QString runtimeDir;
    CodeSignature::KeyPair publisher;
    QList<CodeSignature::PublisherKey> keys;
    HttpStub http;
    ShellRecorder shell;
    PromptsScripted prompts;
    std::unique_ptr<SingleInstance> messenger;
    int closes = 0;
    int restores = 0;
};

TEST_F(UpdaterWindowTest, DownloadsTheAddressInLowerCase)
{
    const QByteArray body = installer(root.filePath("marker"));
    // The route is the lower-case path and query, so the request only matches if the window lowers
    // the whole typed address, query included.
    http.route("/updates/kivsetup.exe?build=141", {200, "OK", body});
    const QString typed =
        QStringLiteral("HTTP://127.0.0.1:%1/Updates/KivSetup.EXE?Build=141").arg(http.port());
    auto w = open({"--minimized", typed});
    EXPECT_EQ(w->windowTitle(), "KIV Updater");
    EXPECT_EQ(w->size(), QSize(377, 187));
    // Right after showing, the download is under way and Install Now stays disabled until it ends.
    EXPECT_EQ(status(*w), Connecting);
    EXPECT_FALSE(installNow(*w)->isEnabled());

    ASSERT_TRUE(waitForEnd(*w));
    ASSERT_EQ(http.requests.size(), 1);
    EXPECT_EQ(http.requests[0].method, "GET");
    EXPECT_EQ(http.requests[0].target, "/updates/kivsetup.exe?build=141");
    EXPECT_EQ(http.requests[0].headers.value("user-agent"), "Mozilla/3.0 (compatible)");
    EXPECT_EQ(http.requests[0].headers.value("accept"),
              "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    EXPECT_EQ(progress(*w), Complete);
    EXPECT_EQ(status(*w), ClickInstall);
    EXPECT_TRUE(installNow(*w)->isEnabled());

    // The download sits alone in the private folder, not yet runnable.
    const QStringList files = downloads(*w);
    ASSERT_EQ(files.size(), 1);
    // The name begins with upd and ends in .exe; the part between is not checked.
    EXPECT_TRUE(files[0].startsWith("upd") && files[0].endsWith(".exe")) << files[0].toStdString();
    const QString file = QDir(w->updatesDir()).filePath(files[0]);
    EXPECT_EQ(readFile(file), body);
    EXPECT_FALSE(QFileInfo(file).isExecutable());
    EXPECT_EQ(w->updatesDir(), QDir::cleanPath(programDir + "/Updates"));

    // The shown address opens in the browser, for a download by hand.
    auto* link = w->findChild<QLabel*>("LabUrl");
    EXPECT_TRUE(link->isVisible());
    // The link shows the lower-cased address, and a click hands that address to the shell as a
    // URL, not as a program.
    EXPECT_EQ(link->text(), typed.toLower());
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(shell.calls.size(), 1);
    EXPECT_EQ(shell.calls[0].kind, ShellRecorder::Kind::Url);
    EXPECT_EQ(shell.calls[0].target, typed.toLower());
}

TEST_F(UpdaterWindowTest, ArgumentsThatAreNotHttpAreIgnored)
{
    // None of these is an http address, so no download starts and the window keeps its initial
    // texts.
    auto w = open({"ftp://127.0.0.1/kivsetup.exe", "kivsetup.exe", "htt", "-x", ""});
    EXPECT_EQ(status(*w), QString());
    EXPECT_EQ(progress(*w), "Download Progress:");
    EXPECT_FALSE(download(*w)->isActive());
    EXPECT_FALSE(w->findChild<QLabel*>("LabUrl")->isVisible());
    EXPECT_FALSE(installNow(*w)->isEnabled());
}

TEST_F(UpdaterWindowTest, ALaterAddressReplacesAnEarlierOne)
{
    http.route("/first.exe", {200, "OK", "first"});
    http.route("/second.exe", {200, "OK", "second"});
    // The non-address between the two does not clear the first; the last http address wins, and
    // the folder ends with one file holding the second body.
    auto w = open({http.url("/first.exe"), "HttpS-not-an-address", http.url("/second.exe")});
    ASSERT_TRUE(waitForEnd(*w));
    EXPECT_EQ(status(*w), ClickInstall);
    const QStringList files = downloads(*w);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(readFile(QDir(w->updatesDir()).filePath(files[0])), "second");
}

TEST_F(UpdaterWindowTest, FilesOfAnEarlierRunGoWhenTheWindowShows)
{
    const QString updates = programDir + "/Updates";
    ASSERT_TRUE(QDir().mkpath(updates + "/sub"));
    ASSERT_TRUE(writeFile(updates + "/upd1A.exe", "old"));
    ASSERT_TRUE(writeFile(updates + "/sub/keep.txt", "kept"));
    UpdaterSetup setup;
    setup.shell = &shell;
    setup.prompts = &prompts;
    setup.programDir = programDir;
    // Built without arguments or keys; the constructor alone leaves the old file, and show removes
    // it.
    TupdMain w(setup);
    EXPECT_TRUE(QFileInfo::exists(updates + "/upd1A.exe"));
    w.show();
    EXPECT_FALSE(QFileInfo::exists(updates + "/upd1A.exe"));
    // A file in a subfolder is kept while the one directly in Updates goes.
    EXPECT_EQ(readFile(updates + "/sub/keep.txt"), "kept");
}

TEST_F(UpdaterWindowTest, ADownloadOfTheCeilingItselfCompletes)
{
    const QByteArray body = sampleContent(200000);
    // No Content-Length, and 20 pieces of 10000 bytes; the ceiling equals the body size, so
    // reaching it exactly is allowed.
    http.route("/kivsetup.exe", {200, "OK", body, false, 20});
    auto w = open({http.url("/kivsetup.exe")}, nullptr, body.size());
    ASSERT_TRUE(waitForEnd(*w));
    EXPECT_EQ(status(*w), ClickInstall);
    ASSERT_EQ(downloads(*w).size(), 1);
    EXPECT_EQ(readFile(w->updatesDir() + '/' + downloads(*w)[0]), body);
}

TEST_F(UpdaterWindowTest, ACompressedDownloadIsBoundByTheCeilingNotItsCompressedLength)
{
    // 151000 bytes that compress to under a tenth of that, so the compressed length stays under
    // both ceilings while the unpacked length lies between them.
    const QByteArray body = QByteArray(150000, 'k') + sampleContent(1000);
    const QByteArray deflated = qCompress(body).mid(4); // the zlib stream alone
    ASSERT_LT(deflated.size(), body.size() / 10);
    HttpStub::Route route;
    // A raw response, because the route fields cannot add a Content-Encoding header;
    // Content-Length counts the compressed bytes.
    route.raw = "HTTP/1.0 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " +
                QByteArray::number(deflated.size()) + "\r\n\r\n" + deflated;
    http.route("/kivsetup.exe", route);
    struct Case
    {
        const char* name;
        qint64 ceiling;
        QString status;
    };
    const Case cases[] = {
        {"within the ceiling", 200000, ClickInstall},
        {"past the ceiling once unpacked", 100000,
         "Update Failed: The download is larger than the 100000 bytes an installer may have, "
         "and was deleted"},
    };
    // A new window per case; the route stays, and each window is destroyed at the end of its
    // iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = open({http.url("/kivsetup.exe")}, nullptr, c.ceiling);
        qint64 announced = 0;
        QObject::connect(download(*w), &UpdateDownload::headerEnd,
                         [&](qint64 length) { announced = length; });
        ASSERT_TRUE(waitForEnd(*w));
        EXPECT_EQ(status(*w), c.status);
        EXPECT_EQ(announced, -1) << "the compressed length is not the document's";
        if (c.status == ClickInstall) {
            ASSERT_EQ(downloads(*w).size(), 1);
            EXPECT_EQ(readFile(w->updatesDir() + '/' + downloads(*w)[0]), body);
        } else {
            EXPECT_TRUE(downloads(*w).isEmpty());
        }
    }
}

TEST_F(UpdaterWindowTest, ProgressCountsAgainstTheAnnouncedLength)
{
    const QByteArray body = sampleContent(100000);
    // Content-Length 100000 sent in 5 pieces of 20000, so docData fires several times before the
    // end.
    http.route("/kivsetup.exe", {200, "OK", body, true, 5});
    auto w = open({http.url("/kivsetup.exe")});
    QStringList texts;
    QList<int> maxima;
    QString statusAtBegin;
    QObject::connect(download(*w), &UpdateDownload::docBegin, [&] { statusAtBegin = status(*w); });
    QObject::connect(download(*w), &UpdateDownload::docData, [&] {
        texts.append(progress(*w));
        maxima.append(bar(*w)->maximum());
    });
    ASSERT_TRUE(waitForEnd(*w));
    // The status at docBegin names the file taken from the address, with two spaces after the
    // comma.
    EXPECT_EQ(statusAtBegin, "Connected,  downloading kivsetup.exe");
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.back(), "Download Progress: 100000 of 100000 bytes");
    // At every docData the bar's maximum is the announced length, not the bytes received so far.
    EXPECT_EQ(maxima, QList<int>(maxima.size(), 100000));
    EXPECT_EQ(progress(*w), Complete);
    EXPECT_EQ(bar(*w)->value(), 100000); // full
}

TEST_F(UpdaterWindowTest, WithoutALengthTheBarIsBusy)
{
    http.route("/kivsetup.exe", {200, "OK", sampleContent(30000), false, 3});
    auto w = open({http.url("/kivsetup.exe")});
    bool busy = true;
    QString last;
    QObject::connect(download(*w), &UpdateDownload::docData, [&] {
        // A QProgressBar with minimum and maximum both 0 is in its busy state; busy stays true
        // only if every docData saw that.
        busy = busy && bar(*w)->minimum() == 0 && bar(*w)->maximum() == 0;
        last = progress(*w);
    });
    ASSERT_TRUE(waitForEnd(*w));
    EXPECT_TRUE(busy);
    EXPECT_EQ(last, "Download Progress: 30000 bytes");
    EXPECT_EQ(progress(*w), Complete);
    // Once the download ends, the bar leaves the busy state and shows full.
    EXPECT_GT(bar(*w)->maximum(), 0); // no longer busy, and full
    EXPECT_EQ(bar(*w)->value(), bar(*w)->maximum());
}

TEST_F(UpdaterWindowTest, InstallNowClosesTheMessengerAndRunsTheSignedInstaller)
{
    // With a messenger running, Install Now sends it a close request as well as starting the
    // installer.
    startMessenger();
    const QString marker = root.filePath("marker");
    http.route("/kivsetup.exe", {200, "OK", installer(marker)});
    ShellWatched desktop;
    auto w = open({http.url("/kivsetup.exe")}, &desktop);
    ASSERT_TRUE(waitForEnd(*w));
    ASSERT_EQ(status(*w), ClickInstall);

    QTest::mouseClick(installNow(*w), Qt::LeftButton);
    EXPECT_TRUE(prompts.asked.isEmpty());
    ASSERT_EQ(desktop.started.size(), 1);
    // The installer runs from the Updates folder, with no arguments, and the window hides.
    EXPECT_EQ(QFileInfo(desktop.started[0]).path(), w->updatesDir());
    EXPECT_TRUE(desktop.arguments.isEmpty());
    EXPECT_TRUE(desktop.executableWhenStarted);
    EXPECT_FALSE(w->isVisible());
    // The close request reaches the messenger asynchronously, hence the wait; the script runs as
    // its own process and may take longer.
    EXPECT_TRUE(kivWaitFor([&] { return closes == 1; }));
    EXPECT_TRUE(kivWaitFor([&] { return readFile(marker) == "installed\n"; }, 10000));
}

TEST_F(UpdaterWindowTest, WithNoMessengerRunningTheInstallerStartsAtOnce)
{
    struct LockCase
    {
        const char* name;
        QByteArray lockFile; // empty: no lock file at all
    };
    // A messenger that crashed leaves its lock behind, naming a process that is gone.
    const LockCase cases[] = {
        {"no lock", {}},
        {"stale lock", "999999999\nkiv\n" + QHostInfo::localHostName().toUtf8() + "\n"},
    };
    http.route("/kivsetup.exe", {200, "OK", installer(root.filePath("marker"))});
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString lockPath =
            SingleInstance("kivcli.exe", "KIV Messenger", runtimeDir).lockPath();
        // The stale lock gives this machine's host name, so it can be judged from here as
        // belonging to a process that is gone.
        if (!c.lockFile.isEmpty()) {
            ASSERT_TRUE(writeFile(lockPath, c.lockFile));
        }
        // The recorder is cleared per case; prompts are not, so no prompt may appear in either
        // case.
        shell.calls.clear();
        auto w = open({http.url("/kivsetup.exe")});
        ASSERT_TRUE(waitForEnd(*w));
        QTest::mouseClick(installNow(*w), Qt::LeftButton);
        // With no messenger to close, the installer starts at once through the recorder as a
        // Program call.
        ASSERT_EQ(shell.calls.size(), 1);
        EXPECT_EQ(shell.calls[0].kind, ShellRecorder::Kind::Program);
        EXPECT_EQ(QFileInfo(shell.calls[0].target).path(), w->updatesDir());
        EXPECT_TRUE(QFileInfo(shell.calls[0].target).isExecutable());
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(prompts.asked.isEmpty());
    }
}

TEST_F(UpdaterWindowTest, AMessengerThatCannotBeAskedKeepsTheUpdaterWaiting)
{
    // The lock is held but nobody listens: the request cannot be delivered.
    QLockFile held(SingleInstance("kivcli.exe", "KIV Messenger", runtimeDir).lockPath());
    // tryLock(0) must take the lock at once; held keeps it until the test ends.
    ASSERT_TRUE(held.tryLock(0));
    http.route("/kivsetup.exe", {200, "OK", installer(root.filePath("marker"))});
    auto w = open({http.url("/kivsetup.exe")});
    ASSERT_TRUE(waitForEnd(*w));
    // Pressed twice: each press starts nothing and asks nothing, and leaves the window shown and
    // the button enabled for another try.
    for (int press = 0; press < 2; ++press) {
        QTest::mouseClick(installNow(*w), Qt::LeftButton);
        EXPECT_TRUE(shell.calls.isEmpty());
        EXPECT_TRUE(prompts.asked.isEmpty());
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(installNow(*w)->isEnabled());
    }
}

TEST_F(UpdaterWindowTest, AFileThatFailsTheCheckIsRefusedAndTheMessengerLeftAlone)
{
    struct BadFile
    {
        const char* name;
        QByteArray body;
    };
    const QByteArray good = installer(root.filePath("marker"));
    // Byte 12 lies inside the script, before the trailer.
    QByteArray changed = good;
    changed[12] = 'X';
    // Signed by a key that is never configured, over the good file less its last 80 bytes.
    const QByteArray strangers = signedBytes(root.filePath("scratch"), good.chopped(80),
                                             CodeSignature::generateKeyPair().secretKey);
    const BadFile cases[] = {
        {"unsigned", good.chopped(CodeSignature::TrailerBytes)},
        {"byte changed", changed},
        {"signed by another key", strangers},
        {"trailer cut short", good.chopped(3)},
        {"error page served as a document", "<html><body>404 Not Found</body></html>"},
    };
    // One messenger serves all cases, so closes counts across them and must stay 0 throughout.
    startMessenger();
    int n = 0;
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = QStringLiteral("/bad%1.exe").arg(++n);
        http.route(target.toLatin1(), {200, "OK", c.body});
        prompts.asked.clear();
        auto w = open({http.url(target)});
        ASSERT_TRUE(waitForEnd(*w));
        // The signature is not checked during the download: every bad file first reaches the ready
        // state, and the refusal comes on Install Now.
        ASSERT_EQ(status(*w), ClickInstall);
        const QString file = QDir(w->updatesDir()).filePath(downloads(*w).value(0));

        QTest::mouseClick(installNow(*w), Qt::LeftButton);
        ASSERT_EQ(prompts.asked.size(), 1);
        EXPECT_EQ(prompts.asked[0].caption, "File Error");
        // Each refusal shows the corrupted-file text followed by the address that was downloaded,
        // with the window as the box's parent.
        EXPECT_EQ(prompts.asked[0].text, Corrupted + http.url(target));
        EXPECT_EQ(prompts.asked[0].icon, Prompts::Icon::Error);
        EXPECT_EQ(prompts.asked[0].parent, w.get());
        EXPECT_TRUE(shell.calls.isEmpty());
        EXPECT_FALSE(w->isVisible());
        // The refused file is deleted and the folder left empty.
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_TRUE(downloads(*w).isEmpty());
        // Lets any close request that was sent reach the messenger before closes is read.
        flushMessenger();
        EXPECT_EQ(closes, 0);
    }
    EXPECT_FALSE(QFileInfo::exists(root.filePath("marker")));
}

// Refused for a cause other than the content: the box names that cause, and what was
// downloaded goes.
TEST_F(UpdaterWindowTest, ARefusalForAnotherCauseSaysThatCause)
{
    enum class Change
    {
        None,
        CutShort,
        Removed
    };
    struct OtherCause
    {
        const char* name;
        bool signedByPublisher;
        bool keyConfigured;
        Change change;
        QString text; // before the address
    };
    const QByteArray good = installer(root.filePath("marker"));
    // Without a key the no-key text is shown, whether the file is signed or not. A file shorter
    // than announced is still reported as incomplete, even without a key.
    const OtherCause cases[] = {
        {"no publisher key, the publisher's installer", true, false, Change::None, NoKey},
        {"no publisher key, an unsigned file", false, false, Change::None, NoKey},
        {"no publisher key, a file cut short", true, false, Change::CutShort,
         QStringLiteral("The download is incomplete: %1 of the %2 bytes announced arrived. ")
                 .arg(good.size() - 100)
                 .arg(good.size()) +
             ByHand},
        {"a file cut short after it came", true, true, Change::CutShort,
         QStringLiteral("The download is incomplete: %1 of the %2 bytes announced arrived. ")
                 .arg(good.size() - 100)
                 .arg(good.size()) +
             ByHand},
        {"a file gone after it came", true, true, Change::Removed, Missing},
    };
    startMessenger();
    int n = 0;
    for (const OtherCause& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = QStringLiteral("/other%1.exe").arg(++n);
        // The unsigned body is the good file less its last 80 bytes, served with a Content-Length
        // of its own size.
        http.route(target.toLatin1(), {200, "OK", c.signedByPublisher ? good : good.chopped(80)});
        keys = c.keyConfigured ? QList{*CodeSignature::publisherKey(publisher.publicKey)}
                               : QList<CodeSignature::PublisherKey>{};
        prompts.asked.clear();
        auto w = open({http.url(target)});
        ASSERT_TRUE(waitForEnd(*w));
        ASSERT_EQ(status(*w), ClickInstall);
        const QString file = QDir(w->updatesDir()).filePath(downloads(*w).value(0));
        QFile downloaded(file);
        if (c.change == Change::CutShort) {
            // Shortened by 100 bytes after the download, against the announced good.size(). The
            // text then reads good.size() - 100 of good.size() bytes.
            ASSERT_TRUE(downloaded.resize(downloaded.size() - 100));
        } else if (c.change == Change::Removed) {
            // Removed after the download, which gives the missing-file text instead.
            ASSERT_TRUE(downloaded.remove());
        }

        QTest::mouseClick(installNow(*w), Qt::LeftButton);
        ASSERT_EQ(prompts.asked.size(), 1);
        EXPECT_EQ(prompts.asked[0].caption, "File Error");
        EXPECT_EQ(prompts.asked[0].text, c.text + http.url(target));
        EXPECT_EQ(prompts.asked[0].icon, Prompts::Icon::Error);
        EXPECT_EQ(prompts.asked[0].parent, w.get());
        EXPECT_TRUE(shell.calls.isEmpty());
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(downloads(*w).isEmpty());
        flushMessenger();
        EXPECT_EQ(closes, 0);
    }
    EXPECT_FALSE(QFileInfo::exists(root.filePath("marker")));
}

TEST_F(UpdaterWindowTest, ADownloadThatFailsSaysWhyAndNeverCompletes)
{
    // The port from FreePort is expected to have no listener, so the connection is refused.
    const quint16 deadPort = FreePort();
    http.route("/broken.exe", {500, "Internal Server Error", "<html>oops</html>"});
    // Announces 9000 bytes but sends 5000 in 2 pieces, then closes.
    http.route("/cut.exe", {200, "OK", sampleContent(5000), true, 2, 9000});
    // A server past the bound, announced or not.
    http.route("/huge.exe", {200, "OK", sampleContent(64), true, 1, qint64(1) << 40});
    // 300000 bytes without a length in 30 pieces of 10000: the 200000 ceiling is passed at the
    // twenty-first piece.
    http.route("/endless.exe", {200, "OK", sampleContent(300000), false, 30});
    // Exactly 200000 bytes, which the 199999 ceiling of its case refuses for one byte over.
    http.route("/justfits.exe", {200, "OK", sampleContent(200000), false, 20});
    // Stopped halfway with the connection open; a chunk longer than it says, then the close,
    // which can leave the reply waiting for an end that never comes.
    http.route("/stalled.exe", {200, "OK", sampleContent(5000), true, 2, -1, true});
    HttpStub::Route badChunk;
    // Sent verbatim as HTTP/1.1 with chunked transfer encoding, and then the stub closes.
    badChunk.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nhello\r\n0\r\n\r\n";
    http.route("/badchunk.exe", badChunk);
    // The stalled route sends only its first 2500 of 5000 announced bytes and keeps the connection
    // open; the case's idle time of 2000 ms gives the 2 seconds in this text.
    const QString stalled = "Update Failed: The server sent nothing for 2 seconds";
    struct FailCase
    {
        const char* name;
        QString url;
        QString status; // exact text, or only its start when it ends in ": "
        qint64 ceiling = 200000;
        int idleMs = UpdateDownload::DefaultIdleMs;
    };
    // The unrouted /missing.exe gets the stub's default 404. For the huge route, 1 << 40 is the
    // 1099511627776 in the expected text, refused from the header alone.
    const FailCase cases[] = {
        {"connection refused", QStringLiteral("http://127.0.0.1:%1/kivsetup.exe").arg(deadPort),
         "Update Failed: "},
        {"not found", http.url("/missing.exe"), "Update Failed: 404 Not Found"},
        {"server error", http.url("/broken.exe"), "Update Failed: 500 Internal Server Error"},
        {"connection lost before the announced end", http.url("/cut.exe"), "Update Failed: "},
        {"other scheme", "httpx://127.0.0.1/kivsetup.exe",
         "Update Failed: Unsupported protocol \"httpx\""},
        {"announced past the ceiling", http.url("/huge.exe"),
         "Update Failed: The download announces 1099511627776 bytes, more than the 200000 an "
         "installer may have"},
        {"sent past the ceiling", http.url("/endless.exe"),
         "Update Failed: The download is larger than the 200000 bytes an installer may have, "
         "and was deleted"},
        {"past the real ceiling", http.url("/justfits.exe"),
         "Update Failed: The download is larger than the 199999 bytes an installer may have, "
         "and was deleted",
         199999},
        {"a server that stops sending", http.url("/stalled.exe"), stalled, 200000, 2000},
        // Whether the reply sees the close first or waits for the end depends on how the bytes
        // arrive; either way the download fails.
        {"a body that never ends", http.url("/badchunk.exe"), "Update Failed: ", 200000, 2000},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.asked.clear();
        auto w = open({c.url}, nullptr, c.ceiling, c.idleMs);
        int ends = 0;
        // docEnd marks a complete document; no failure may emit it.
        QObject::connect(download(*w), &UpdateDownload::docEnd, [&] { ++ends; });
        ASSERT_TRUE(waitForEnd(*w));
        // For a prefix, some reason must follow it, so a bare failure prefix does not pass.
        if (c.status.endsWith(": ")) {
            EXPECT_TRUE(status(*w).startsWith(c.status) && status(*w).size() > c.status.size())
                << status(*w).toStdString();
        } else {
            EXPECT_EQ(status(*w), c.status);
        }
        EXPECT_NE(progress(*w), Complete);
        EXPECT_EQ(ends, 0);
        EXPECT_TRUE(downloads(*w).isEmpty());

        // "Install Now" then says why again and points to the address for a download by hand.
        const QString reason = status(*w).mid(QStringLiteral("Update Failed: ").size());
        ASSERT_TRUE(installNow(*w)->isEnabled());
        QTest::mouseClick(installNow(*w), Qt::LeftButton);
        ASSERT_EQ(prompts.asked.size(), 1);
        EXPECT_EQ(prompts.asked[0].text,
                  QStringLiteral("The download failed (%1). ").arg(reason) + ByHand + c.url);
        EXPECT_EQ(prompts.asked[0].caption, "File Error");
        EXPECT_TRUE(shell.calls.isEmpty());
        EXPECT_FALSE(w->isVisible());
    }
}

} // namespace
