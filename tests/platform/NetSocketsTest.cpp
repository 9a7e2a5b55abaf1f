#include "platform/net/NetSockets.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(NetAddress, ReadsAndWritesBothFamilies)
{
    struct Case
    {
        const char* text;
        const char* written; // nullptr: not an address
    };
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
        EXPECT_EQ(b.isSameHost(a), c.same) << c.b << " / " << c.a;
    }
    // Equality is of the written address: the mapped form is another way of writing it.
    EXPECT_NE(NetAddress(QStringLiteral("10.0.0.7")),
              NetAddress(QStringLiteral("::ffff:10.0.0.7")));
}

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
    NetBackend* net = LoadNetBackend();
    ASSERT_NE(net, nullptr) << NetBackendError().toStdString();
    EXPECT_TRUE(NetBackendError().isEmpty());
    EXPECT_TRUE(Mapped().contains("libkivnetqt.so"));
    EXPECT_TRUE(Mapped().contains("libQt6Network.so"));
    EXPECT_EQ(LoadNetBackend(), net) << "loaded once, kept";
}

} // namespace
