/*
 * Tests NetAddress parsing, printing and same-host comparison. It also tests that the network
 * backend module is loaded lazily, that the open-file soft limit is raised, and how
 * LoadProgramModule reports a failed load. The backend test reads /proc/self/maps to see which
 * shared libraries are mapped before and after the first load. The module test runs out of
 * descriptors inside a limited scope to force a load failure that can be retried.
 */
#include "platform/net/NetSockets.h"

#include "fakes/OpenFileLimit.h"
#include "platform/net/OpenFiles.h"
#include "platform/net/ProgramModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

TEST(NetAddress, ReadsAndWritesBothFamilies)
{
    struct Case
    {
        const char* text;
        const char* written; // nullptr: not an address
    };
    // Surrounding spaces are trimmed, IPv6 is written in compressed lower case, a zone suffix is
    // accepted only on IPv6, and text that is not an address gives a null address that prints as
    // empty.
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {" 10.0.0.7 ", "10.0.0.7"},
        {"::1", "::1"},
        {"::FFFF:10.0.0.7", "::ffff:10.0.0.7"},
        {"fe80::1%eth0", "fe80::1%eth0"},
        {"2001:db8:0:0:0:0:0:1", "2001:db8::1"},
        {"", nullptr},
        {"10.0.0", nullptr},
        {"10.0.0.256", nullptr},
        {"10.0.0.7%eth0", nullptr},
        {"kiv.net", nullptr},
        {"1:2:3:4:5:6:7:8:9", nullptr},
    };
    for (const Case& c : cases) {
        const NetAddress address{QString::fromLatin1(c.text)};
        EXPECT_EQ(address.isNull(), c.written == nullptr) << c.text;
        EXPECT_EQ(address.toString(), QString::fromLatin1(c.written)) << c.text;
    }
    EXPECT_EQ(NetAddress::LocalHost().toString(), "127.0.0.1");
    EXPECT_EQ(NetAddress::AnyIPv4().toString(), "0.0.0.0");
    // An address parsed from text equals the one from LocalHost, so equality compares the address
    // values.
    EXPECT_EQ(NetAddress(QStringLiteral("127.0.0.1")), NetAddress::LocalHost());
}

TEST(NetAddress, OneHostInEitherFamily)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool same;
    };
    // IPv4 matches its mapped and compatible IPv6 forms, loopback and any-address match across the
    // two families, two null addresses match, and a null never matches a real address.
    const Case cases[] = {
        {"10.0.0.7", "10.0.0.7", true},
        {"10.0.0.7", "::ffff:10.0.0.7", true},
        {"10.0.0.7", "::10.0.0.7", true},
        {"127.0.0.1", "::1", true},
        {"0.0.0.0", "::", true},
        {"10.0.0.7", "10.0.0.8", false},
        {"10.0.0.7", "::ffff:10.0.0.8", false},
        {"10.0.0.7", "1::ffff:10.0.0.7", false},
        {"::1", "::2", false},
        {"2001:db8::1", "2001:db8::1", true},
        {"2001:db8::1", "2001:db8::2", false},
        {"10.0.0.7", "", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        const NetAddress a{QString::fromLatin1(c.a)}, b{QString::fromLatin1(c.b)};
        EXPECT_EQ(a.isSameHost(b), c.same) << c.a << " / " << c.b;
        // Both orders are checked, so the relation must be symmetric.
        EXPECT_EQ(b.isSameHost(a), c.same) << c.b << " / " << c.a;
    }
    // Equality is of the written address: the mapped form is another way of writing it.
    EXPECT_NE(NetAddress(QStringLiteral("10.0.0.7")),
              NetAddress(QStringLiteral("::ffff:10.0.0.7")));
}

// Returns the process memory map, or an empty array if it cannot be read, in which case the test
// below stops at its first assertion.
QByteArray Mapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// This binary links no Qt Network: only the module brings it, once it is asked for.
TEST(NetBackend, ComesWithQtNetworkOnFirstUse)
{
    ASSERT_FALSE(Mapped().isEmpty());
    EXPECT_FALSE(Mapped().contains("libQt6Network.so"));
    // The first call loads libkivnetqt.so, which brings in Qt Network; on failure, NetBackendError
    // holds the reason.
    NetBackend* net = LoadNetBackend();
    ASSERT_NE(net, nullptr) << NetBackendError().toStdString();
    EXPECT_TRUE(NetBackendError().isEmpty());
    EXPECT_TRUE(Mapped().contains("libkivnetqt.so"));
    EXPECT_TRUE(Mapped().contains("libQt6Network.so"));
    EXPECT_EQ(LoadNetBackend(), net) << "loaded once, kept";
}

} // namespace

namespace {

TEST(OpenFiles, TheSoftLimitIsRaisedToTheHardOne)
{
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    // The soft limit is set to the open descriptors plus 64, capped at the hard limit; for
    // example, with 20 open and a hard limit of 4096 the soft limit becomes 84, and the raise must
    // return 4096.
    low.rlim_cur = std::min<rlim_t>(old.rlim_max, rlim_t(OpenDescriptors() + 64));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    EXPECT_EQ(RaiseOpenFileLimit(), quint64(old.rlim_max));
    rlimit now{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, old.rlim_max);
    // The original limits are restored so later tests run as before.
    setrlimit(RLIMIT_NOFILE, &old);
}

// A module that does not load says why in the error log as well; when it lacked a descriptor,
// the caller may try again.
TEST(ProgramModule, AFailedLoadIsLoggedWithItsCause)
{
    QStringList logged;
    // The log hook is global and captures this test's local list, so it is reset to empty at the
    // end.
    SetProgramModuleLog([&](const QString& line) { logged << line; });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath("libkivnetcopy.so");
    ASSERT_TRUE(QFile::copy(ProgramModuleFile("libkivnetqt.so"), copy));
    // The copy is named by its path relative to the folder of the real module.
    const QDir plugins(QFileInfo(ProgramModuleFile("libkivnetqt.so")).absolutePath());

    QString error;
    bool retry = true;
    // A missing file is not a lack of descriptors, so retry is cleared, and the logged line is the
    // returned error with the label in front.
    EXPECT_EQ(LoadProgramModule("../nothing-here.so", KivNetBackend_iid, "no test", &error, &retry),
              nullptr);
    EXPECT_FALSE(retry);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith("no test: cannot load \"")) << logged[0].toStdString();
    EXPECT_EQ(logged[0], "no test: " + error);

    {
        std::vector<int> held;
        const OpenFileLimit limit(0);
        // Descriptors are held until open fails, so loading the copy cannot get a descriptor of
        // its own.
        for (int fd; (fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0;)
            held.push_back(fd);
        EXPECT_EQ(LoadProgramModule(plugins.relativeFilePath(copy), KivNetBackend_iid, "no test",
                                    &error, &retry),
                  nullptr);
        for (int fd : held)
            ::close(fd);
    }
    // Running out of descriptors sets retry, and the second log line carries the system's "Too
    // many open files" text.
    EXPECT_TRUE(retry);
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[1].contains("Too many open files")) << logged[1].toStdString();
    SetProgramModuleLog({});
}

} // namespace
