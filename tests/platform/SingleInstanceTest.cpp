/*
 * Tests SingleInstance: one copy per folder holds a lock file and serves a local socket. Later
 * copies fail to acquire and can send the running copy "restore" and "close", which arrive as
 * signals. Each test builds instances through make, so all share one lock path and channel in the
 * temporary folder. Also covered: folders others can write to, a lock that is a link, cleaned
 * names, oversized input, and what a crashed copy leaves.
 */
#include "platform/SingleInstance.h"
#include "fakes/TestMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SingleInstanceTest : public ::testing::Test
{
protected:
    // Same program, application name and folder each time, so the instances compete for one lock.
    std::unique_ptr<SingleInstance> make()
    {
        return std::make_unique<SingleInstance>("kivcli.exe", "KIV Messenger", dir.path());
    }
    QTemporaryDir dir;
};

TEST_F(SingleInstanceTest, OnlyTheFirstCopyRuns)
{
    auto first = make();
    auto second = make();
    // With nobody serving the channel, the send fails within the given timeout.
    EXPECT_FALSE(second->sendToRunning("restore", 500)) << "nobody runs yet";
    ASSERT_TRUE(first->acquire());
    EXPECT_FALSE(second->acquire());
    EXPECT_TRUE(first->lockPath().startsWith(dir.path()));
    EXPECT_TRUE(first->channelName().startsWith(dir.path()));
    // Past the folder and its separator, the channel's own name has no spaces, though the
    // application name has one.
    EXPECT_FALSE(first->channelName().mid(dir.path().size() + 1).contains(' '));

    // Destroying the holder frees the lock for the second instance.
    first.reset();
    EXPECT_TRUE(second->acquire()) << "the lock is free once the first copy is gone";
}

// The lock file names its holder, whatever an earlier holder left there, longer or shorter.
TEST_F(SingleInstanceTest, LockFileNamesTheHolderOnly)
{
    // Expected content: process id, application name and host name, one per line.
    const QByteArray note = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                            QCoreApplication::applicationName().toUtf8() + '\n' +
                            QSysInfo::machineHostName().toUtf8() + '\n';
    // Earlier contents longer, shorter and empty: the lock must end up holding the note alone,
    // with nothing of the earlier text after it.
    for (const QByteArray& earlier : {QByteArray(300, 'x'), QByteArray("1\n"), QByteArray()}) {
        QFile lock(dir.filePath("kivcli.exe.lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(earlier);
        lock.close();
        auto holder = make();
        ASSERT_TRUE(holder->acquire());
        ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
        EXPECT_EQ(lock.readAll(), note) << earlier.size();
    }
}

// Another user could hold the lock, answer on the channel or put a link where the lock goes
// in a folder others may write to: such a folder is refused, and a lock that is a link is
// never followed.
TEST_F(SingleInstanceTest, OnlyAPrivateFolderAndAPlainLockAreUsed)
{
    // Every permission bit set: anyone may write to the folder.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    {
        auto shared = make();
        EXPECT_FALSE(shared->acquire());
        EXPECT_FALSE(shared->error().isEmpty());
        // The refusal comes before the lock file is made.
        EXPECT_FALSE(QFile::exists(shared->lockPath()));
        // A refused folder does not count as a lock held by another copy.
        EXPECT_FALSE(shared->lockHeldElsewhere());
    }
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner));
    const QString victim = dir.filePath("victim.txt");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    auto linked = make();
    // A symbolic link at the lock path that points to an ordinary file.
    ASSERT_TRUE(QFile::link(victim, linked->lockPath()));
    EXPECT_FALSE(linked->acquire());
    EXPECT_FALSE(linked->error().isEmpty());
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // acquire neither wrote through the link nor emptied the file it points to.
    EXPECT_EQ(file.readAll(), "keep");

    // A private folder that does not exist yet is made for the user alone.
    SingleInstance fresh("kivcli.exe", "KIV Messenger", dir.filePath("made/here"));
    ASSERT_TRUE(fresh.acquire()) << fresh.error().toStdString();
    // The group and other bits of the new folder are all clear.
    EXPECT_EQ(QFileInfo(dir.filePath("made/here")).permissions() & 0x0077, 0);
}

TEST_F(SingleInstanceTest, NamesBecomePlainFileNames)
{
    // Only letters, digits, '.', '_' and '-' stay: the rest could leave the folder or be
    // refused by the file system.
    SingleInstance odd("a/b\\c:d..e", QString::fromUtf8("Ñame 1\n"), dir.path());
    // Separators and ':' become '_', and the dots stay, even two in a row; in the application
    // name, 'Ñ', the space and the newline each become '_'.
    EXPECT_EQ(odd.lockPath(), dir.filePath("a_b_c_d..e.lock"));
    EXPECT_EQ(odd.channelName(), dir.filePath("a_b_c_d..e-_ame_1_.sock"));
    EXPECT_EQ(make()->lockPath(), dir.filePath("kivcli.exe.lock"));
    EXPECT_EQ(make()->channelName(), dir.filePath("kivcli.exe-KIV_Messenger.sock"));
}

TEST_F(SingleInstanceTest, RunningCopyTakesRestoreAndClose)
{
    auto running = make();
    ASSERT_TRUE(running->acquire());
    int restores = 0;
    int closes = 0;
    QObject::connect(running.get(), &SingleInstance::restoreRequested, [&] { ++restores; });
    QObject::connect(running.get(), &SingleInstance::closeRequested, [&] { ++closes; });

    auto later = make();
    EXPECT_TRUE(later->sendToRunning("restore"));
    EXPECT_TRUE(later->sendToRunning("dance")) << "unknown commands are taken and ignored";
    EXPECT_TRUE(later->sendToRunning("close"));
    ASSERT_TRUE(kivWaitFor([&] { return restores == 1 && closes == 1; }));
    // A further wait of 100 brings no extra signal, so each command fired once.
    EXPECT_FALSE(kivWaitFor([&] { return restores + closes > 2; }, 100));
}

TEST_F(SingleInstanceTest, OverlongInputIsDropped)
{
    auto running = make();
    ASSERT_TRUE(running->acquire());
    int restores = 0;
    QObject::connect(running.get(), &SingleInstance::restoreRequested, [&] { ++restores; });

    QLocalSocket flood;
    flood.connectToServer(running->channelName());
    ASSERT_TRUE(flood.waitForConnected(1000));
    // 4096 bytes with no command in them; the running copy drops the connection.
    flood.write(QByteArray(4096, 'x'));
    flood.flush();
    EXPECT_TRUE(kivWaitFor([&] { return flood.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(make()->sendToRunning("restore")) << "the channel still serves others";
    EXPECT_TRUE(kivWaitFor([&] { return restores == 1; }));
}

TEST_F(SingleInstanceTest, LockFileLeftByACrashedCopyDoesNotKeepTheNextOut)
{
    {
        QFile left(make()->lockPath());
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        // Contents a gone holder could have left; while no one holds the lock, the file alone
        // keeps nobody out.
        left.write("999999999\nKiv\nsomewhere\n");
    }
    auto observer = make();
    EXPECT_FALSE(observer->lockHeldElsewhere()) << "a file alone is no running copy";
    auto running = make();
    ASSERT_TRUE(running->acquire());
    // Once the lock is held, the observer sees it as held elsewhere and cannot take it.
    EXPECT_TRUE(observer->lockHeldElsewhere());
    EXPECT_FALSE(observer->acquire());
    running.reset();
    EXPECT_FALSE(observer->lockHeldElsewhere());
    EXPECT_TRUE(observer->acquire());
}

TEST_F(SingleInstanceTest, SocketLeftByACrashedCopyIsReplaced)
{
    {
        // A plain empty file where the socket goes; acquire must replace it to serve the channel.
        QFile stale(make()->channelName());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    auto running = make();
    ASSERT_TRUE(running->acquire());
    int restores = 0;
    QObject::connect(running.get(), &SingleInstance::restoreRequested, [&] { ++restores; });
    EXPECT_TRUE(make()->sendToRunning("restore"));
    EXPECT_TRUE(kivWaitFor([&] { return restores == 1; }));
    const QString channel = running->channelName();
    running.reset();
    EXPECT_FALSE(QFile::exists(channel)) << "the copy that ends takes its socket with it";
    EXPECT_FALSE(make()->sendToRunning("restore", 500));
}

} // namespace
