// The private cam server on 127.0.0.1, spoken to by viewers written by hand: who is let in,
// the first picture unasked, pausing, the statistics, and a viewer that stops reading.

#include "CamWindowsSupport.h"

#include "fakes/TestMain.h"
#include "media/PrivateCamServer.h"

#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

class RecordingHost : public PrivateCamServerHost
{
public:
    void SetStatus(const QString& text) override { status = text; }
    void AddLogLine(const QString& text) override { log << text; }
    void LogError(const QString& text) override { errors << text; }
    void ErrorBeep() override { ++beeps; }
    void CamServerClosed() override { ++closedCount; }

    QString status;
    QStringList log, errors;
    int beeps = 0;
    int closedCount = 0;
};

constexpr int Never = 3600000;

class PrivateCamServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.SetListenAddress(NetAddress::LocalHost());
        ASSERT_TRUE(server.StartCamServer("0"));
    }

    quint16 Port() const { return server.ServerPort(); }

    TCamClient* ClientNamed(const QString& name)
    {
        for (TCamClient* client : server.Clients())
            if (client->FViewerName == name)
                return client;
        return nullptr;
    }

    RecordingHost host;
    PrivateCamServer server{host, Never, Never};
    const QByteArray jpeg = TestJpeg(QSize(160, 120));
};

TEST_F(PrivateCamServerTest, InvitedViewerIsGrantedAndGetsItsFirstPictureUnasked)
{
    server.AllowViewer("Bob");
    RawViewer bob("bob", "alice", Port());
    ASSERT_TRUE(kivWaitFor([&] { return bob.Granted(); }));
    EXPECT_EQ(bob.lines, (QStringList{"  2000<>", "  2101<>"}));
    EXPECT_TRUE(server.Invitees().Held("bob"));
    EXPECT_EQ(server.ViewerNames(), QStringList{"bob"});

    // The grant counts as a request: the next broadcast brings the picture.
    PrivateCamServer::Broadcast sent = server.BroadcastFrame(jpeg, false);
    EXPECT_EQ(sent.pictures, 1);
    ASSERT_TRUE(bob.WaitForPictures(1));
    EXPECT_EQ(bob.pictures[0], jpeg);
    EXPECT_TRUE(host.status.startsWith("Last Image Sent: "));

    // Not asked since: the next broadcast says one went by; asked again, a picture.
    sent = server.BroadcastFrame(jpeg, false);
    EXPECT_EQ(sent.skipped, 1);
    ASSERT_TRUE(kivWaitFor([&] { return bob.lines.contains("  2106<>"); }));
    bob.AskNext();
    bob.AskNext(); // asking twice changes nothing
    ASSERT_TRUE(kivWaitFor([&] { return ClientNamed("bob")->FWantsImage; }));
    sent = server.BroadcastFrame(jpeg, false);
    EXPECT_EQ(sent.pictures, 1);
    ASSERT_TRUE(bob.WaitForPictures(2));
    EXPECT_EQ(server.ImgCount, 3);
}

// Who is closed: a name never invited, a second connection on one invitation, a request for
// pictures before the view request, an empty view request, an empty line, an unknown code,
// an invitation that names another address.
struct RefusalCase
{
    const char* name;
    QString invited;
    QString invitedAddress;
    QList<QByteArray> lines; // sent after the greeting
};

class Refusals : public PrivateCamServerTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(Refusals, ConnectionIsClosedWithoutAReply)
{
    const RefusalCase& c = GetParam();
    if (!c.invited.isEmpty())
        server.AllowViewer(c.invited, NetAddress(c.invitedAddress));
    QTcpSocket viewer;
    QByteArray received;
    QObject::connect(&viewer, &QTcpSocket::readyRead, [&] { received += viewer.readAll(); });
    viewer.connectToHost(QHostAddress::LocalHost, Port());
    ASSERT_TRUE(kivWaitFor([&] { return received == "  2000<>\r\n"; }));
    for (const QByteArray& line : c.lines)
        viewer.write(line);
    ASSERT_TRUE(kivWaitFor([&] { return viewer.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(received, QByteArray("  2000<>\r\n"));
    ASSERT_TRUE(kivWaitFor([&] { return server.CountViewers() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    PrivateCam, Refusals,
    ::testing::Values(RefusalCase{"NeverInvited", "bob", {}, {"  2100<mallory{p}alice{p}>\r\n"}},
                      RefusalCase{"NextImageBeforeRequest", "bob", {}, {"  2103<>\r\n"}},
                      RefusalCase{"EmptyRequest", "bob", {}, {"  2100<>\r\n"}},
                      RefusalCase{"EmptyLine", "bob", {}, {"\r\n"}},
                      RefusalCase{"UnknownCode", "bob", {}, {"  2001<bob{p}>\r\n"}},
                      RefusalCase{"NotANumber", "bob", {}, {"hello\r\n"}},
                      RefusalCase{
                          "FromAnotherAddress", "bob", "10.1.2.3", {"  2100<bob{p}alice{p}>\r\n"}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// One connection at a time per invitation; the name stays invited, so the viewer comes back
// once its connection has ended, however it ended.
TEST_F(PrivateCamServerTest, OneConnectionAtATimeAndTheNameEndsAtAComma)
{
    server.AllowViewer("bob", NetAddress::LocalHost());
    server.AllowViewer("bob", NetAddress::LocalHost()); // the same invitation, not two
    auto first = std::make_unique<RawViewer>("bob,extra", "alice", Port());
    ASSERT_TRUE(kivWaitFor([&] { return first->Granted(); }));
    EXPECT_EQ(server.ViewerNames(), QStringList{"bob"});
    RawViewer second("bob", "alice", Port());
    ASSERT_TRUE(kivWaitFor([&] { return second.lines.contains("  2000<>"); }));
    ASSERT_TRUE(kivWaitFor([&] { return server.CountViewers() == 1; }));
    EXPECT_FALSE(second.Granted());

    // The viewer leaves and comes back on the same invitation.
    first.reset();
    ASSERT_TRUE(kivWaitFor([&] { return server.CountViewers() == 0; }));
    EXPECT_FALSE(server.Invitees().Held("bob"));
    RawViewer third("bob", "alice", Port());
    ASSERT_TRUE(kivWaitFor([&] { return third.Granted(); }));

    // "Disconnect" closes it; the name stays invited.
    EXPECT_EQ(server.DisconnectViewer("bob"), 1);
    ASSERT_TRUE(kivWaitFor([&] { return server.CountViewers() == 0; }));
    RawViewer fourth("bob", "alice", Port());
    ASSERT_TRUE(kivWaitFor([&] { return fourth.Granted(); }));
    EXPECT_EQ(server.Invitees().Count(), 1);
}

TEST_F(PrivateCamServerTest, PausedBroadcastTellsEveryViewerAndStillCounts)
{
    server.AllowViewer("bob");
    server.AllowViewer("carol");
    RawViewer bob("bob", "alice", Port());
    RawViewer carol("carol", "alice", Port());
    ASSERT_TRUE(kivWaitFor([&] { return bob.Granted() && carol.Granted(); }));
    for (int i = 0; i < 2; ++i) {
        const PrivateCamServer::Broadcast sent = server.BroadcastFrame(jpeg, true);
        EXPECT_EQ(sent.paused, 2);
        EXPECT_EQ(sent.pictures, 0);
    }
    EXPECT_EQ(host.status, "Cam is paused...");
    EXPECT_EQ(server.ImgCount, 2);
    ASSERT_TRUE(kivWaitFor([&] { return carol.lines.count("  2105<>") == 2; }));
    // The request of the grant is still pending: the first picture after the pause comes.
    server.BroadcastFrame(jpeg, false);
    ASSERT_TRUE(bob.WaitForPictures(1));
    ASSERT_TRUE(carol.WaitForPictures(1));
}

TEST_F(PrivateCamServerTest, ClosingTheServerClosesEveryViewer)
{
    std::vector<std::unique_ptr<RawViewer>> viewers;
    for (const char* name : {"bob", "carol", "dave", "erin"}) {
        server.AllowViewer(name);
        viewers.push_back(std::make_unique<RawViewer>(name, "alice", Port()));
    }
    ASSERT_TRUE(kivWaitFor([&] {
        return std::all_of(viewers.begin(), viewers.end(), [](auto& v) { return v->Granted(); });
    }));
    server.Close();
    EXPECT_EQ(server.CountViewers(), 0);
    EXPECT_EQ(host.closedCount, 1);
}

// Connections that never ask: past the bound the oldest is closed, the granted viewers stay,
// and an invited viewer arriving after them all is still let in.
TEST_F(PrivateCamServerTest, SilentConnectionsPastTheBoundMakeRoomForInvitedViewers)
{
    server.AllowViewer("bob");
    RawViewer bob("bob", "alice", Port());
    ASSERT_TRUE(kivWaitFor([&] { return bob.Granted(); }));

    constexpr int Silent = PrivateCamServer::MaxUngranted + 5;
    std::vector<std::unique_ptr<QTcpSocket>> strangers;
    for (int i = 0; i < Silent; ++i) {
        strangers.push_back(std::make_unique<QTcpSocket>());
        strangers.back()->connectToHost(QHostAddress::LocalHost, Port());
        ASSERT_TRUE(kivWaitFor([&] {
            return server.CountViewers() == std::min(i + 2, 1 + PrivateCamServer::MaxUngranted);
        })) << "stranger "
            << i;
    }
    const auto closed = [&](int i, int timeoutMs = 5000) {
        return kivWaitFor(
            [&] { return strangers[i]->state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(closed(i)) << "stranger " << i;
    EXPECT_FALSE(closed(5, 200));
    EXPECT_EQ(server.CountViewers(), 1 + PrivateCamServer::MaxUngranted);

    server.AllowViewer("carol");
    RawViewer carol("carol", "alice", Port());
    ASSERT_TRUE(kivWaitFor([&] { return carol.Granted(); }));
    EXPECT_TRUE(closed(5)) << "the oldest silent one made room";
    const QStringList names = server.ViewerNames();
    EXPECT_TRUE(names.contains("bob") && names.contains("carol"));
    EXPECT_EQ(server.CountViewers(), 2 + PrivateCamServer::MaxUngranted - 1);
}

TEST(PrivateCamUnnamed, ConnectionThatNamesNobodyLearnsNothingAndTimesOut)
{
    RecordingHost host;
    PrivateCamServer server{host, 1000, Never};
    server.SetListenAddress(NetAddress::LocalHost());
    ASSERT_TRUE(server.StartCamServer("0"));
    server.AllowViewer("bob");
    RawViewer bob("bob", "alice", server.ServerPort());
    QTcpSocket stranger;
    QByteArray received;
    QObject::connect(&stranger, &QTcpSocket::readyRead, [&] { received += stranger.readAll(); });
    stranger.connectToHost(QHostAddress::LocalHost, server.ServerPort());
    ASSERT_TRUE(kivWaitFor([&] { return bob.Granted() && received == "  2000<>\r\n"; }));

    // Broadcasts far more often than the idle time, paused and not: the viewer is served,
    // the silent connection is sent nothing and does not stay.
    QTimer ticks;
    bool paused = false;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        server.BroadcastFrame(TestJpeg(QSize(16, 16)), paused = !paused);
        bob.AskNext();
    });
    ticks.start(50);
    EXPECT_TRUE(kivWaitFor([&] { return stranger.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(received, QByteArray("  2000<>\r\n"));
    EXPECT_EQ(server.ViewerNames(), QStringList{"bob"});
    EXPECT_TRUE(bob.lines.contains("  2105<>"));
    EXPECT_TRUE(bob.WaitForPictures(1));
}

TEST(PrivateCamStatistics, RunOnlyWithViewers)
{
    RecordingHost host;
    PrivateCamServer server(host, Never, 20);
    server.SetListenAddress(NetAddress::LocalHost());
    ASSERT_TRUE(server.StartCamServer("0"));
    const QByteArray jpeg = TestJpeg(QSize(160, 120));
    server.BroadcastFrame(jpeg, false);
    EXPECT_EQ(host.status, "Currently no viewers");
    EXPECT_FALSE(server.ImgTime.isActive());
    EXPECT_EQ(server.ImgCount, 0);

    server.AllowViewer("bob");
    RawViewer bob("bob", "alice", server.ServerPort());
    ASSERT_TRUE(kivWaitFor([&] { return bob.Granted(); }));
    server.BroadcastFrame(jpeg, false);
    server.BroadcastFrame(jpeg, false);
    EXPECT_TRUE(server.ImgTime.isActive());
    ASSERT_TRUE(kivWaitFor([&] { return host.log.contains("Sent (2) images last minute."); }));
    EXPECT_EQ(server.ImgCount, 0);
}

// A viewer that asks and asks but never reads: the others get every picture, and the server
// keeps at most one picture for it.
TEST_F(PrivateCamServerTest, ViewerThatStopsReadingHoldsUpNobody)
{
    server.AllowViewer("bob");
    server.AllowViewer("stuck");
    RawViewer bob("bob", "alice", Port());
    QTcpSocket stuck;
    stuck.setReadBufferSize(1);
    stuck.connectToHost(QHostAddress::LocalHost, Port());
    ASSERT_TRUE(stuck.waitForConnected(5000));
    stuck.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    stuck.write("  2100<stuck{p}alice{p}>\r\n");
    ASSERT_TRUE(
        kivWaitFor([&] { return bob.Granted() && server.ViewerNames().contains("stuck"); }));

    // Big pictures fill the system's buffers quickly.
    QByteArray big = jpeg;
    big.append(QByteArray(512 * 1024, '\x55'));
    TCamClient* stuckClient = ClientNamed("stuck");
    TCamClient* bobClient = ClientNamed("bob");
    ASSERT_NE(stuckClient, nullptr);
    ASSERT_NE(bobClient, nullptr);

    int notReady = 0;
    const int broadcasts = 40;
    for (int i = 0; i < broadcasts; ++i) {
        stuck.write("  2103<>\r\n");
        stuck.flush();
        ASSERT_TRUE(kivWaitFor([&] { return stuckClient->FWantsImage || !stuckClient->Ready(); }));
        const PrivateCamServer::Broadcast sent = server.BroadcastFrame(big, false);
        notReady += sent.notReady;
        ASSERT_TRUE(bob.WaitForPictures(i + 1)) << "broadcast " << i;
        bob.AskNext();
        ASSERT_TRUE(kivWaitFor([&] { return bobClient->FWantsImage; }));
        EXPECT_LE(stuckClient->Socket().bytesToWrite(),
                  big.size() + PrivateCamServer::BacklogLimit + 64);
    }
    EXPECT_GT(notReady, 0);
    EXPECT_EQ(bob.pictures.size(), broadcasts);
    EXPECT_EQ(bob.pictures.last(), big);
}

TEST(PrivateCamListen, PortInUseIsSaidAndLeavesTheServerClosed)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::AnyIPv4, 0));
    RecordingHost host;
    PrivateCamServer server(host, Never, Never);
    const QString port = QString::number(taken.serverPort());
    EXPECT_FALSE(server.StartCamServer(port));
    EXPECT_FALSE(server.IsListening());
    EXPECT_EQ(host.status, PrivateCamServer::ListenFailedText(port));
    EXPECT_TRUE(host.log.contains("Winsock Error 10048 : Address already in use"));
    EXPECT_EQ(host.closedCount, 1);
    EXPECT_EQ(host.beeps, 1);
    // A port that is no port.
    EXPECT_FALSE(server.StartCamServer("cam"));
    EXPECT_EQ(host.status, PrivateCamServer::ListenFailedText("cam"));
}

TEST(CamInviteesTest, OneHolderAtATimeByNameWithoutCaseAndByAddress)
{
    CamInvitees invitees;
    const int first = 1, second = 2, third = 3; // connections
    invitees.Allow("Anna");
    invitees.Allow("bob", NetAddress("10.0.0.7"));
    EXPECT_FALSE(invitees.Take("bob", NetAddress("10.0.0.8"), &first));
    EXPECT_TRUE(invitees.Take("BOB", NetAddress("::ffff:10.0.0.7"), &first));
    EXPECT_FALSE(invitees.Take("bob", NetAddress("10.0.0.7"), &second)) << "held";
    invitees.Release(&second); // holds nothing: changes nothing
    EXPECT_TRUE(invitees.Held("bob"));
    invitees.Release(&first);
    EXPECT_FALSE(invitees.Held("bob"));
    EXPECT_TRUE(invitees.Take("bob", NetAddress("10.0.0.7"), &second)) << "back after the end";

    // Without an address the first connection's address is the one let in from then on.
    EXPECT_TRUE(invitees.Take("anna", NetAddress("192.168.1.1"), &third));
    invitees.Release(&third);
    EXPECT_FALSE(invitees.Take("anna", NetAddress("192.168.1.2"), &third));
    EXPECT_TRUE(invitees.Take("anna", NetAddress("192.168.1.1"), &third));
    EXPECT_EQ(invitees.Count(), 2);
}

} // namespace
