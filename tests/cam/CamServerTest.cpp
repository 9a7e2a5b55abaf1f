// The test network's cam server, spoken to by hand on 127.0.0.1: replies that pace the
// publisher, pictures handed only to viewers that asked, the others told one went by,
// requests that wait for the next picture, the pause, and what it refuses.

#include "testnet/CamServer.h"
#include "core/protocol/CamCodes.h"
#include "fakes/TestMain.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// One connection to the cam server: lines as they come, a picture after 2104 read whole.
class Peer
{
public:
    explicit Peer(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { Read(); });
        socket.connectToHost("127.0.0.1", port);
    }

    void Send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    void Picture(const QByteArray& jpeg)
    {
        Send("  2003<" + QByteArray::number(jpeg.size()) + ">\r\n" + jpeg);
    }
    bool WaitForLine(const QString& line, int timeoutMs = 5000)
    {
        return kivWaitFor([&] { return lines.contains(line); }, timeoutMs);
    }
    bool WaitForLines(int count)
    {
        return kivWaitFor([&] { return lines.size() >= count; });
    }
    bool WaitClosed()
    {
        return kivWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    }

    QStringList lines;
    QList<QByteArray> pictures;
    QTcpSocket socket;

private:
    void Read()
    {
        buffer += socket.readAll();
        while (!buffer.isEmpty()) {
            if (missing > 0) {
                const qsizetype take = std::min<qsizetype>(missing, buffer.size());
                picture += buffer.left(take);
                buffer.remove(0, take);
                if ((missing -= take) == 0)
                    pictures << picture;
                continue;
            }
            const qsizetype end = buffer.indexOf("\r\n");
            if (end < 0)
                return;
            const QByteArray line = buffer.left(end);
            buffer.remove(0, end + 2);
            lines << QString::fromUtf8(line);
            if (line.startsWith("  2104<")) {
                missing = line.mid(7, line.size() - 8).toLongLong();
                picture.clear();
            }
        }
    }

    QByteArray buffer;
    qint64 missing = 0;
    QByteArray picture;
};

class CamServerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.listen(0)); }

    std::unique_ptr<Peer> Publisher(const QString& name)
    {
        auto p = std::make_unique<Peer>(server.port());
        EXPECT_TRUE(p->WaitForLine("  2000<>"));
        p->Send("  2001<" + name.toUtf8() + "{p}>\r\n");
        EXPECT_TRUE(p->WaitForLines(2));
        return p;
    }

    std::unique_ptr<Peer> Viewer(const QString& name, const QString& owner)
    {
        auto v = std::make_unique<Peer>(server.port());
        EXPECT_TRUE(v->WaitForLine("  2000<>"));
        v->Send("  2100<" + name.toUtf8() + "{p}" + owner.toUtf8() + "{p}>\r\n");
        EXPECT_TRUE(v->WaitForLines(2));
        return v;
    }

    // Nothing more arrives within a short while.
    static void Quiet() { QTest::qWait(80); }

    CamServer server;
};

TEST_F(CamServerTest, RepliesPaceThePublisherAndPicturesGoOnlyToViewersThatAsked)
{
    auto alice = Publisher("alice");
    EXPECT_EQ(alice->lines, QStringList({"  2000<>", "  2005<>"}));
    auto bob = Viewer("bob", "alice");
    EXPECT_EQ(bob->lines.last(), "  2101<>");
    EXPECT_EQ(server.viewerCount("alice"), 1);

    // A tick without a picture is answered with the count; the viewer hears nothing.
    alice->Send("  2006<>\r\n");
    ASSERT_TRUE(alice->WaitForLines(3));
    EXPECT_EQ(alice->lines.last(), "  2002<1>");
    Quiet();
    EXPECT_EQ(bob->lines.size(), 2);

    // The picture goes to bob, who asked with his grant; alice gets the count.
    // Bytes that look like lines: only the count tells where the picture ends.
    const QByteArray jpeg("\xFF\xD8 picture \r\n  2106<>\r\n bytes \xFF\xD9");
    alice->Picture(jpeg);
    ASSERT_TRUE(kivWaitFor([&] { return bob->pictures.size() == 1; }));
    EXPECT_EQ(bob->pictures.first(), jpeg);
    EXPECT_EQ(bob->lines.last(), QStringLiteral("  2104<%1>").arg(jpeg.size()));
    ASSERT_TRUE(alice->WaitForLines(4));
    EXPECT_EQ(alice->lines.last(), "  2002<1>");

    // bob has not asked again: the next picture passes him by.
    alice->Picture(jpeg);
    ASSERT_TRUE(bob->WaitForLine("  2106<>"));
    EXPECT_EQ(bob->pictures.size(), 1);

    // His request waits for the next picture: never an answer of its own.
    bob->Send("  2103<>\r\n");
    Quiet();
    EXPECT_EQ(bob->lines.last(), "  2106<>");
    alice->Picture(jpeg);
    ASSERT_TRUE(kivWaitFor([&] { return bob->pictures.size() == 2; }));
    EXPECT_EQ(server.picturesReceived("alice"), 3u);
    EXPECT_EQ(server.picturesDelivered("alice"), 2u);
}

TEST_F(CamServerTest, PauseIsToldToEveryViewerAndNeedsNoReply)
{
    auto alice = Publisher("alice");
    auto bob = Viewer("bob", "alice");
    auto carol = Viewer("carol", "alice");
    alice->Send("  2004<>\r\n");
    ASSERT_TRUE(bob->WaitForLine("  2105<>"));
    ASSERT_TRUE(carol->WaitForLine("  2105<>"));
    EXPECT_TRUE(server.isPaused("alice"));
    Quiet();
    EXPECT_EQ(alice->lines.size(), 2);
    // The pending requests bring the first picture after the pause.
    alice->Picture("\xFF\xD8\xFF\xD9");
    ASSERT_TRUE(
        kivWaitFor([&] { return bob->pictures.size() == 1 && carol->pictures.size() == 1; }));
    EXPECT_FALSE(server.isPaused("alice"));
    ASSERT_TRUE(alice->WaitForLine("  2002<2>"));
}

TEST_F(CamServerTest, ACamThatDoesNotBroadcast)
{
    auto bob = Viewer("bob", "nobody");
    EXPECT_EQ(bob->lines.last(), "  2102<>");
    EXPECT_EQ(server.viewerCount("nobody"), 0);
}

TEST_F(CamServerTest, TheBroadcastsEndEndsItsViews)
{
    auto alice = Publisher("alice");
    auto bob = Viewer("bob", "alice");
    EXPECT_EQ(server.publishers(), QStringList{"alice"});
    alice->socket.disconnectFromHost();
    ASSERT_TRUE(bob->WaitClosed());
    ASSERT_TRUE(kivWaitFor([&] { return server.publishers().isEmpty(); }));
}

TEST_F(CamServerTest, ANewerBroadcastOfTheSameNameTakesOver)
{
    auto first = Publisher("alice");
    auto second = Publisher("alice");
    ASSERT_TRUE(first->WaitClosed());
    auto bob = Viewer("bob", "alice");
    second->Picture("\xFF\xD8\xFF\xD9");
    ASSERT_TRUE(kivWaitFor([&] { return bob->pictures.size() == 1; }));
}

class BadPictureCount : public CamServerTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(BadPictureCount, EndsThePublishersLink)
{
    auto alice = Publisher("alice");
    alice->Send(QByteArray("  2003<") + GetParam() + ">\r\n");
    ASSERT_TRUE(alice->WaitClosed());
}

INSTANTIATE_TEST_SUITE_P(Counts, BadPictureCount,
                         ::testing::Values("0", "", "abc", "-5", "4194305", "99999999999"));

TEST_F(CamServerTest, WhatItDoesNotServe)
{
    // A connection that neither publishes nor views, and one that publishes without a name.
    Peer stranger(server.port());
    ASSERT_TRUE(stranger.WaitForLine("  2000<>"));
    stranger.Send("  2103<>\r\n");
    ASSERT_TRUE(stranger.WaitClosed());
    Peer nameless(server.port());
    ASSERT_TRUE(nameless.WaitForLine("  2000<>"));
    nameless.Send("  2001<>\r\n");
    ASSERT_TRUE(nameless.WaitClosed());
    // A line that never ends is not kept.
    Peer endless(server.port());
    ASSERT_TRUE(endless.WaitForLine("  2000<>"));
    endless.Send(QByteArray(CamServer::LineLimit + 10, 'x'));
    ASSERT_TRUE(endless.WaitClosed());
}

} // namespace
