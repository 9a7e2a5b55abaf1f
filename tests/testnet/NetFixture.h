#pragma once

#include "RawClient.h"
#include "core/protocol/Commands.h"
#include "testnet/KivNet.h"

#include <gtest/gtest.h>

#include <memory>

// A running test network with three accounts (carol holds the operator right).
class NetFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        net.setLatestBuild(150);
        net.setUpdateAddress(QStringLiteral("http://127.0.0.1:8080/kivsetup.exe"));
        net.addAccount(QStringLiteral("alice"), QStringLiteral("pw-a"), QStringLiteral("A1"));
        net.addAccount(QStringLiteral("bob"), QStringLiteral("pw-b"), QStringLiteral("B2"));
        net.addAccount(QStringLiteral("carol"), QStringLiteral("pw-c"), QStringLiteral("C3"), true);
        net.keepLogs();
        ASSERT_TRUE(net.start());
    }

    // A member logged on with the fixture's password; fails the test otherwise.
    std::unique_ptr<RawClient> member(const QString& name, const QString& rating = "0",
                                      const QString& gender = "0")
    {
        static const QHash<QString, std::pair<QString, QString>> secrets{
            {"alice", {"pw-a", "A1"}}, {"bob", {"pw-b", "B2"}}, {"carol", {"pw-c", "C3"}}};
        auto client = std::make_unique<RawClient>();
        const auto [password, auth] = secrets.value(name);
        const QByteArray answer = client->logOn(net.port(), name, password, auth, rating, gender);
        EXPECT_TRUE(answer.startsWith("  1002<"))
            << name.toStdString() << ": " << answer.constData();
        return client;
    }

    // A private message as its addressee receives it, to mark a point in a member's stream:
    // the server handles one sender's frames in order, so what the addressee reads before the
    // marker is everything the earlier frames produced.
    static void sendMarker(RawClient& from, const QString& to)
    {
        from.send(SRV_PM_SEND, {to, QString(), "marker", "f"});
    }
    static bool isMarker(const QByteArray& line) { return line.contains("{p}marker{p}"); }

    KivNet net;
};
