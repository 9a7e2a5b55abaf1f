// The built Kiv program as real processes: one running copy, and the "close" of the updater.

#include "core/RegDataUnit.h"
#include "fakes/TestMain.h"
#include "platform/RegistryFile.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// One copy's folders, all under a temporary directory.
struct Copy
{
    // Both folders are named under `root/name` but are not created here. The program makes them
    // itself, so a copy that made nothing leaves neither folder behind.
    explicit Copy(const QString& root, const QString& name)
        : config(root + '/' + name + "/config"), data(root + '/' + name + "/data")
    {
    }
    QString config, data;
};

class StartupProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test fails rather than skips when the built program cannot be found. `runtime` is
        // shared by every copy in one test, which is how a second copy and the updater find the
        // first one's channel.
        const QString programDir = qEnvironmentVariable("KIV_PROGRAM_DIR");
        ASSERT_FALSE(programDir.isEmpty()) << "KIV_PROGRAM_DIR is not set";
        kiv = QDir(programDir).filePath("Kiv");
        ASSERT_TRUE(QFileInfo(kiv).isExecutable()) << kiv.toStdString();
        ASSERT_TRUE(root.isValid());
        runtime = root.filePath("runtime");
    }

    void TearDown() override
    {
        // Each process made by start() is in `started`. Any that is still running is killed and
        // waited for, for up to 5 seconds, so that none outlives its temporary folders.
        for (QProcess* p : started) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
    }

    QProcess* start(const Copy& copy)
    {
        auto* p = new QProcess;
        started << p;
        // Each copy gets its own config and data folders but the shared runtime folder.
        // `offscreen` lets it run without a display, and the removed variable is kept from
        // reaching the copy from the test's environment.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KIV_CONFIG_DIR", copy.config);
        env.insert("KIV_RUNTIME_DIR", runtime);
        env.insert("KIV_DATA_DIR", copy.data);
        env.remove("KIV_BENCH_EXIT_ON_PAINT");
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(kiv, {});
        // A failed start is recorded, but the process is still returned and stays in `started`.
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }

    // Up: its folders are made and its channel listens.
    bool waitUntilRunning(const Copy& copy)
    {
        // The probe uses the same two names and runtime folder as the updater below, so
        // channelName() is the path the running copy listens on. The copy counts as up only when
        // both that path and its SnapShot folder exist, checked for up to 15 seconds.
        SingleInstance probe("kivcli.exe", "KIV Messenger", runtime);
        return kivWaitFor(
            [&] {
                return QFileInfo(copy.data + "/SnapShot").isDir() &&
                       QFileInfo::exists(probe.channelName());
            },
            15000);
    }

    static bool finished(QProcess* p, int timeoutMs = 15000)
    {
        // A timeout gives false, and the process is left for TearDown to kill.
        return kivWaitFor([&] { return p->state() == QProcess::NotRunning; }, timeoutMs);
    }

    QTemporaryDir root;
    QString kiv, runtime;
    QList<QProcess*> started;
};

} // namespace

TEST_F(StartupProcess, SecondCopyRestoresTheFirstAndEndsHavingMadeNothing)
{
    const Copy first(root.path(), "first"), second(root.path(), "second");
    QProcess* a = start(first);
    ASSERT_TRUE(waitUntilRunning(first));

    QProcess* b = start(second);
    ASSERT_TRUE(finished(b));
    EXPECT_EQ(b->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(b->exitCode(), 0) << "0 only when the running copy took the restore";
    EXPECT_FALSE(QFileInfo::exists(second.data));
    EXPECT_FALSE(QFileInfo::exists(second.config));
    EXPECT_EQ(a->state(), QProcess::Running);
}

// The network and sound libraries are loaded with the first connection or sound: a first
// start, which shows the logon wizard and connects nowhere yet, has neither.
TEST_F(StartupProcess, FirstStartLoadsNeitherQtNetworkNorQtMultimedia)
{
    const Copy copy(root.path(), "new");
    QProcess* p = start(copy);
    ASSERT_TRUE(waitUntilRunning(copy));
    // /proc/<pid>/maps lists every shared library mapped into the process. The Widgets check shows
    // the read saw the program's libraries, so the two absences mean something.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(p->processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libQt6Widgets.so"));
    EXPECT_FALSE(mapped.contains("libQt6Network.so"));
    EXPECT_FALSE(mapped.contains("libQt6Multimedia.so"));
}

// A desktop session often hands down a soft limit of 1024 open files: the program takes the
// whole hard limit at start.
TEST_F(StartupProcess, TakesTheWholeAllowanceOfOpenFiles)
{
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
    // The test lowers its own soft limit to 256 before starting the copy, because the child
    // inherits it. If the hard limit is 256 or below, a raise could not be told apart.
    if (own.rlim_max <= 256)
        GTEST_SKIP() << "the hard limit leaves nothing to raise";
    rlimit low = own;
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const Copy copy(root.path(), "member");
    QProcess* p = start(copy);
    // This restores the test's own limit once the copy has started with 256. prlimit then reads
    // the child's current soft limit, which must equal the full hard limit.
    setrlimit(RLIMIT_NOFILE, &own);
    ASSERT_TRUE(waitUntilRunning(copy));
    rlimit theirs{};
    ASSERT_EQ(prlimit(pid_t(p->processId()), RLIMIT_NOFILE, nullptr, &theirs), 0);
    EXPECT_EQ(theirs.rlim_cur, own.rlim_max);
}

TEST_F(StartupProcess, CloseFromTheUpdaterEndsTheRunningCopyWithItsSettingsSaved)
{
    const Copy copy(root.path(), "member");
    {
        // The registry is seeded in its own block, so the object is gone before the program opens
        // the file.
        RegistryFile seed(copy.config + "/registry.json");
        seed.setValue(TReg::KeyPath("Server"), "Port", Registry::Value::ofString("19961"));
        // A MsgStatus of 7 lies outside 0..2; the saved file must show 0 instead.
        seed.setValue(TReg::KeyPath("General"), "MsgStatus", Registry::Value::ofInteger(7));
    }
    QProcess* p = start(copy);
    ASSERT_TRUE(waitUntilRunning(copy));

    SingleInstance updater("kivcli.exe", "KIV Messenger", runtime);
    ASSERT_TRUE(updater.sendToRunning("close"));
    ASSERT_TRUE(finished(p));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);

    const RegistryFile saved(copy.config + "/registry.json");
    const auto port = saved.value(TReg::KeyPath("Server"), "Port");
    ASSERT_TRUE(port);
    EXPECT_EQ(port->text, "19961");
    const auto status = saved.value(TReg::KeyPath("General"), "MsgStatus");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->number, 0) << "a policy outside 0..2 is saved as the one in force";
    // Neither value was seeded, so their presence shows that the program wrote its own settings as
    // it closed.
    EXPECT_TRUE(saved.value(TReg::KeyPath("frmMain"), "Height"));
    EXPECT_TRUE(saved.value(TReg::KeyPath("Server"), "CamListenPort"));
}

// No widgets run in the test process itself, so a core application is enough.
KIV_TEST_MAIN(QCoreApplication)
