// Invitations through the server: reading the relays, the policy, and the whole road from an
// invitation through the test network to the inviter's listener.
#include "PeersSupport.h"

#include "core/DataUnit.h"
#include "core/Invitations.h"
#include "core/MainSettings.h"
#include "core/PeerListener.h"
#include "core/ServerSession.h"
#include "core/kivSocket.h"
#include "fakes/TestMain.h"
#include "fakes/TestMember.h"
#include "fakes/TwoMemberFixture.h"
#include "testnet/KivNet.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

namespace {

// The relays as the dispatcher hands them on: "{p}" already turned into CR.
QString relayed(const QString& wire)
{
    // ParseLine takes a whole line as it arrives, so CR LF is appended first. Only the params are
    // returned, which is the form that ParseIncomingRequest and HandleServerCommand receive.
    return TPar::ParseLine(wire.toUtf8() + "\r\n").params;
}

// One row of the parse table. The command code is given apart from the wire, so a row can pair a
// frame with the code it is read under.
struct ParseCase
{
    const char* name;
    int code;
    QString wire; // the frame as the server sends it
    // std::nullopt means the parser must refuse the relay.
    std::optional<IncomingRequest> expected;
};

// Lets gtest print the row's name instead of raw struct bytes when a case fails.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseTable : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseTable, ReadsEveryParameterTheCommandCarries)
{
    const ParseCase& c = GetParam();
    const auto got = ParseIncomingRequest(c.code, relayed(c.wire));
    // The presence of a result must match first. With both empty the test ends here, and with a
    // mismatch the ASSERT stops it before `c.expected` could be dereferenced while empty.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got)
        return;
    EXPECT_EQ(got->kind, c.expected->kind);
    EXPECT_EQ(got->user, c.expected->user);
    EXPECT_EQ(got->address, c.expected->address);
    EXPECT_EQ(got->port, c.expected->port);
    EXPECT_EQ(got->path, c.expected->path);
    EXPECT_EQ(got->fileKind, c.expected->fileKind);
}

// The rows mark the edges of the parser. A chat relay with an empty port field is read, and one
// without the field is refused. A file kind must be a number. 1051 is not an invitation at all.
// The case names also serve as the test names.
INSTANTIATE_TEST_SUITE_P(
    Relays, ParseTable,
    ::testing::Values(
        ParseCase{"Chat", 1071, "  1071<anna{p}10.0.0.7{p}3960{p}{pe>",
                  IncomingRequest{rkChatInvitation, "anna", "10.0.0.7", "3960", {}, 0}},
        ParseCase{"ChatWithEmptyPort", 1071, "  1071<anna{p}10.0.0.7{p}{p}{pe>",
                  IncomingRequest{rkChatInvitation, "anna", "10.0.0.7", "", {}, 0}},
        ParseCase{"ChatWithoutPort", 1071, "  1071<anna{p}10.0.0.7{p}{pe>", std::nullopt},
        ParseCase{"PrivateCam", 1061, "  1061<anna{p}10.0.0.7{p}3961{p}{pe>",
                  IncomingRequest{rkPrivateCamInvitation, "anna", "10.0.0.7", "3961", {}, 0}},
        ParseCase{"FilePackage", 1081, "  1081<anna{p}10.0.0.7{p}3960{p}C:\\f\\a.zip{p}1{p}{pe>",
                  IncomingRequest{rkFileInvitation, "anna", "10.0.0.7", "3960", "C:\\f\\a.zip", 1}},
        ParseCase{"FileKindNotANumber", 1081, "  1081<anna{p}10.0.0.7{p}3960{p}/a.jpg{p}x{p}{pe>",
                  std::nullopt},
        ParseCase{"FileWithoutKind", 1081, "  1081<anna{p}10.0.0.7{p}3960{p}/a.jpg{p}{pe>",
                  std::nullopt},
        ParseCase{"CamViewRequest", 1063, "  1063<anna{p}{pe>",
                  IncomingRequest{rkCamViewRequest, "anna", {}, {}, {}, 0}},
        ParseCase{"CamViewRequestEmpty", 1063, "  1063<{pe>", std::nullopt},
        ParseCase{"PublicCam", 1067, "  1067<anna{p}{pe>",
                  IncomingRequest{rkPublicCamInvitation, "anna", {}, {}, {}, 0}},
        ParseCase{"NotAnInvitation", 1051, "  1051<anna{p}{pe>", std::nullopt}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// One member's invitations with every hook recorded.
class InvitationsTest : public ::testing::Test
{
protected:
    // Members are built in the order they are declared, so `member`, `settings`, `lists` and
    // `invitees` all exist before `invitations`, which holds them. The settings are filled in
    // afterwards; the sent frames still carry 4100 and 4101, so they are read when something is
    // sent.
    InvitationsTest()
        : lists(dataDir()), invitations(member.ctx, settings, lists, invitees, hooks())
    {
        settings.FUserName = "me";
        settings.FListenPort = "4100";
        settings.FCamListenPort = "4101";
    }

    // Creates the Data folder under the member's data dir before TDataMod is built on it.
    QString dataDir()
    {
        const QString dir = member.ctx.dataDir + "Data/";
        QDir().mkpath(dir);
        return dir;
    }

    // Each hook captures `this` and appends to a fixture list, so a test can check exactly what
    // was sent, shown, logged, asked or viewed.
    Invitations::Hooks hooks()
    {
        Invitations::Hooks h;
        h.connected = [this] { return connected; };
        h.send = [this](int code, const QString& p) { sent << TPar::BuildFrame(code, p); };
        h.notice = [this](const QString& t) { notices << t; };
        h.log = [this](const QString& t) { errors << t; };
        h.ask = [this](const IncomingRequest& r) { asked << r; };
        h.viewPublicCam = [this](const QString& u) { viewed << u; };
        return h;
    }

    TestMember member;
    MainSettings settings;
    TDataMod lists;
    ChatInvitees invitees;
    // Read through the `connected` hook on every call, so setting it to false makes the server
    // appear down from then on.
    bool connected = true;
    QList<QByteArray> sent;
    QStringList notices, errors, viewed;
    QList<IncomingRequest> asked;
    Invitations invitations;
};

// Two chat invitations to the same user both go out, and each is counted. Chat and file
// invitations carry FListenPort and the private cam carries FCamListenPort. Public cam and grant
// frames show no notice, so only four notices are expected.
TEST_F(InvitationsTest, SendersCarryTheOwnPortsAndShowTheirNotices)
{
    EXPECT_TRUE(invitations.InviteToPrivateChat("anna"));
    EXPECT_TRUE(invitations.InviteToPrivateChat("anna"));
    EXPECT_TRUE(invitations.InviteToPrivateCam("bob"));
    EXPECT_TRUE(invitations.SendFileInvitation("carol", "/home/me/Files/a.zip", tkPackage));
    EXPECT_TRUE(invitations.InviteToPublicCam("dave"));
    EXPECT_TRUE(invitations.GrantCamView("erin"));
    EXPECT_EQ(sent,
              (QList<QByteArray>{"  1070<anna{p}4100{p}{pe>\r\n", "  1070<anna{p}4100{p}{pe>\r\n",
                                 "  1060<bob{p}4101{p}{pe>\r\n",
                                 "  1080<carol{p}4100{p}/home/me/Files/a.zip{p}1{p}{pe>\r\n",
                                 "  1066<dave{p}me{p}{pe>\r\n", "  1064<erin{p}{pe>\r\n"}));
    EXPECT_EQ(notices, (QStringList{"A private chat invitation was sent to anna",
                                    "A private chat invitation was sent to anna",
                                    "A private cam invitation was sent to bob",
                                    "A file transfer invitation was sent to carol"}));
    // Each chat invitation lets one chat in.
    EXPECT_EQ(invitees.Count(), 2);
}

TEST_F(InvitationsTest, NothingIsSentOrShownWhileTheServerIsDown)
{
    connected = false;
    // A Yes is queued so that a failure cannot come only from the prompt answering No.
    member.prompts.messages.enqueue(Prompts::Answer::Yes);
    EXPECT_FALSE(invitations.InviteToPrivateChat("anna"));
    EXPECT_FALSE(invitations.InviteToPrivateCam("anna"));
    EXPECT_FALSE(invitations.SendFileInvitation("anna", "/a.jpg", tkImage));
    EXPECT_FALSE(invitations.RequestCamView("anna"));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(invitees.Count(), 0) << "an invitation never sent admits nobody";
}

TEST_F(InvitationsTest, ACamViewRequestAsksFirstAndSendsOnlyOnYes)
{
    // With no answer queued, the prompt answers No, and nothing is sent.
    EXPECT_FALSE(invitations.RequestCamView("anna")); // unscripted: No
    ASSERT_EQ(member.prompts.asked.size(), 1);
    EXPECT_EQ(member.prompts.asked[0].caption, "Request to View?");
    EXPECT_EQ(member.prompts.asked[0].text, "anna has their cam set to request only. Would you "
                                            "like to request to view their cam?");
    EXPECT_EQ(member.prompts.asked[0].buttons, Prompts::Buttons::YesNo);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(notices.isEmpty());

    member.prompts.messages.enqueue(Prompts::Answer::Yes);
    EXPECT_TRUE(invitations.RequestCamView("anna"));
    EXPECT_EQ(sent, (QList<QByteArray>{"  1062<anna{p}{pe>\r\n"}));
    EXPECT_EQ(notices, (QStringList{"anna was sent a request to view cam."}));
}

struct PolicyCase
{
    const char* name;
    // 0 accepts all, 1 accepts friends only, 2 accepts none; the row with 7 expects an unknown
    // value to refuse as well.
    int msgStatus;
    bool isFriend;
    bool isBlocked;
    bool asks;
};

void PrintTo(const PolicyCase& c, std::ostream* os)
{
    *os << c.name;
}

class PolicyTable : public InvitationsTest, public ::testing::WithParamInterface<PolicyCase>
{
};

// The friend is stored as "anna", the policy is asked about "ANNA", and the relays come from
// "Anna". The expected results therefore require lookups that ignore case.
TEST_P(PolicyTable, BlockedFirstThenTheMessagePolicy)
{
    const PolicyCase& c = GetParam();
    settings.FMsgStatus = c.msgStatus;
    if (c.isFriend) {
        ASSERT_TRUE(lists.AddFriend("anna", "0", "1"));
    }
    if (c.isBlocked) {
        ASSERT_TRUE(lists.Block("anna"));
    }
    EXPECT_EQ(InvitationPolicyAccepts(lists, c.msgStatus, "ANNA"), c.asks);

    // The same for every invitation and request that reaches the member.
    const QStringList wires{"  1071<Anna{p}1.2.3.4{p}3960{p}{pe>",
                            "  1061<Anna{p}1.2.3.4{p}3961{p}{pe>",
                            "  1081<Anna{p}1.2.3.4{p}3960{p}/a.jpg{p}0{p}{pe>",
                            "  1063<Anna{p}{pe>", "  1067<Anna{p}{pe>"};
    for (const QString& wire : wires) {
        // The code sits after two spaces: in "  1071<..." mid(2, 4) gives "1071".
        const int code = wire.mid(2, 4).toInt();
        // The command is claimed as handled (true) even when the policy refuses it.
        EXPECT_TRUE(invitations.HandleServerCommand(code, relayed(wire)));
    }
    // When the policy accepts, each of the five relays asks once.
    EXPECT_EQ(asked.size(), c.asks ? wires.size() : 0);
    // A refusal is never answered.
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Policy, PolicyTable,
    ::testing::Values(PolicyCase{"AllFromAnybody", 0, false, false, true},
                      PolicyCase{"FriendsOnlyFromAFriend", 1, true, false, true},
                      PolicyCase{"FriendsOnlyFromAStranger", 1, false, false, false},
                      PolicyCase{"NoneFromAFriend", 2, true, false, false},
                      PolicyCase{"UnknownPolicy", 7, true, false, false},
                      PolicyCase{"BlockedUnderAll", 0, false, true, false},
                      PolicyCase{"BlockedFriendUnderFriendsOnly", 1, true, true, false}),
    [](const ::testing::TestParamInfo<PolicyCase>& info) { return std::string(info.param.name); });

// Even with policy 2 and anna blocked, a 1065 relay opens the viewer and asks nothing.
TEST_F(InvitationsTest, AGrantedCamOpensTheViewerWhateverThePolicy)
{
    settings.FMsgStatus = 2;
    ASSERT_TRUE(lists.Block("anna"));
    EXPECT_TRUE(invitations.HandleServerCommand(1065, relayed("  1065<anna{p}{pe>")));
    EXPECT_EQ(viewed, (QStringList{"anna"}));
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(InvitationsTest, AnUnreadableRelayIsLoggedAndDropped)
{
    // The broken relays are a chat without its port, a file whose kind is "big", a private cam
    // with no user, and a grant with no user.
    const QStringList bad{"  1071<anna{p}1.2.3.4{pe>",
                          "  1081<anna{p}1.2.3.4{p}1{p}/a{p}big{p}{pe>", "  1061<{pe>",
                          "  1065<{pe>"};
    for (const QString& wire : bad) {
        const int code = wire.mid(2, 4).toInt();
        EXPECT_TRUE(invitations.HandleServerCommand(code, relayed(wire))) << wire.toStdString();
    }
    // One "Server Command" log entry per broken relay, while each relay is still claimed.
    EXPECT_EQ(errors, QStringList(bad.size(), "Server Command"));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(viewed.isEmpty());
    EXPECT_TRUE(sent.isEmpty());
    // Other commands are not ours.
    EXPECT_FALSE(invitations.HandleServerCommand(1051, relayed("  1051<anna{p}{pe>")));
}

// The user matches without regard to case ("Anna" is found as "anna"), but the path must match
// exactly. A different letter case or a path that passes through ".." finds nothing.
TEST(FileOffers, ServedOnlyToTheUserUnderTheOfferedPath)
{
    FileOfferList offers;
    offers.Add({"Anna", "/home/me/Files/a.zip", tkPackage});
    ASSERT_NE(offers.Find("anna", "/home/me/Files/a.zip"), nullptr);
    EXPECT_EQ(offers.Find("anna", "/home/me/Files/a.zip")->kind, tkPackage);
    EXPECT_EQ(offers.Find("bob", "/home/me/Files/a.zip"), nullptr);
    EXPECT_EQ(offers.Find("anna", "/home/me/Files/A.zip"), nullptr);
    EXPECT_EQ(offers.Find("anna", "/home/me/Files/../Files/a.zip"), nullptr);
}

// --- The whole road through the test network ---------------------------------------------

// The main window of one member, as far as its session, its invitations and its listener go.
class Member : public SessionHost, public FakePeerHost
{
public:
    // The order matters: `invitations` takes the listener's own invitee list, so a chat invitation
    // sent here admits that user at this listener. The static_cast picks the FakePeerHost base for
    // the listener.
    Member()
    {
        const QString data = tm.ctx.dataDir + "Data/";
        QDir().mkpath(data);
        lists = std::make_unique<TDataMod>(data);
        session = std::make_unique<ServerSession>(tm.ctx, settings, *this);
        listener = std::make_unique<PeerListener>(tm.ctx, static_cast<FakePeerHost&>(*this));
        listener->SetListenAddress(NetAddress::LocalHost());
        Invitations::Hooks h;
        // Unlike the fixture above, the hooks go through the real session, so frames reach the
        // test network.
        h.connected = [this] { return session->IsConnected(); };
        h.send = [this](int code, const QString& p) { session->SendServerCommand(code, p); };
        h.notice = [this](const QString& t) { notices << t; };
        h.log = [this](const QString& t) { errors << t; };
        h.ask = [this](const IncomingRequest& r) { asked << r; };
        invitations =
            std::make_unique<Invitations>(tm.ctx, settings, *lists, listener->Invitees(), h);
    }

    // The logon values for `net`, read when the session connects.
    void storeLogon(KivNet& net, const QString& name, const QString& password, const QString& auth)
    {
        // The server address is loopback with the network's port, so the session connects to
        // `net`.
        settings.FServerIP = "127.0.0.1";
        settings.FServerPort = QString::number(net.port());
        settings.FUserName = name;
        settings.FPassword = password;
        settings.FAuthentication = auth;
    }

    // SessionHost
    void LogError(const QString& text) override { errors << text; }
    void ShowSessionState(SessionState) override {}
    void ClearLists() override {}
    void LoadLists(const QString&, const QString&) override { ++listings; }
    // When the listener starts, the port it actually bound replaces the setting. A requested "0"
    // therefore becomes a real port, and later invitations carry that port.
    void StartListener() override
    {
        if (listener->StartListener(settings.FListenPort))
            settings.FListenPort = QString::number(listener->ServerPort());
    }
    bool RunLogonWizard() override { return false; }
    // Every server command is passed on; whether `invitations` claims it is ignored here.
    void HandleServerCommand(int code, const QString& params) override
    {
        invitations->HandleServerCommand(code, params);
    }
    QWidget* DialogParent() override { return nullptr; }
    // PeerHost
    bool ServerConnected() override { return session->IsConnected(); }

    // Returns true once LoadLists has run at least once, or false when kivWaitFor gives up.
    bool logOn()
    {
        session->ConnectServer();
        return kivWaitFor([&] { return listings > 0; });
    }

    TestMember tm;
    MainSettings settings;
    std::unique_ptr<TDataMod> lists;
    std::unique_ptr<ServerSession> session;
    std::unique_ptr<PeerListener> listener;
    std::unique_ptr<Invitations> invitations;
    QStringList notices;
    QList<IncomingRequest> asked;
    // Counts LoadLists calls; logOn waits on it.
    int listings = 0;
};

class InvitationRoad : public TwoMemberNet<Member>
{
protected:
    void SetUp() override
    {
        // Stops SetUp when the base SetUp failed, so no log-on is tried without a network.
        ASSERT_NO_FATAL_FAILURE(TwoMemberNet::SetUp());
        // A free port for the inviter, found when its listener starts at the first listing.
        alice.settings.FListenPort = "0";
        bob.settings.FListenPort = "0";
        ASSERT_TRUE(alice.logOn());
        ASSERT_TRUE(bob.logOn());
        // Only alice's listener is checked, as only she is invited to in these tests.
        ASSERT_TRUE(alice.listener->IsListening());
    }
};

TEST_F(InvitationRoad, AChatInvitationReachesTheInviteeAndItsYesOpensTheChat)
{
    // Read after log-on, so it is the bound port rather than "0".
    const QString port = QString::number(alice.listener->ServerPort());
    const qsizetype from = net.frames().size();
    ASSERT_TRUE(alice.invitations->InviteToPrivateChat("bob"));
    const auto invite = net.waitForFrame(1070, 5000, from);
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->raw, "  1070<bob{p}" + port.toUtf8() + "{p}{pe>");
    EXPECT_EQ(alice.notices, (QStringList{"A private chat invitation was sent to bob"}));

    ASSERT_TRUE(kivWaitFor([&] { return bob.asked.size() == 1; }));
    const IncomingRequest r = bob.asked[0];
    EXPECT_EQ(r.kind, rkChatInvitation);
    EXPECT_EQ(r.user, "alice");
    EXPECT_EQ(r.address, "127.0.0.1");
    EXPECT_EQ(r.port, port);

    // Bob's "Yes": connect to the inviter and open the chat at its greeting.
    TkivSocket link;
    // Opens the chat under bob's name, the name alice's invitation recorded, so her listener
    // admits the link.
    auto* dialer = new PeerDialer(&link, PEER_CHAT_OPEN, PeerDialer::ChatOpenParams("bob"));
    QList<QByteArray> lines;
    QObject::connect(&link, &LineSocket::lineReceived, [&](const QByteArray& l) { lines << l; });
    ASSERT_TRUE(dialer->Dial(r.address, r.port));
    // Two lines: the listener's greeting, then its answer to the chat open.
    ASSERT_TRUE(kivWaitFor([&] { return lines.size() == 2; }));
    EXPECT_EQ(lines.last(), Frame(PEER_CHAT_ACCEPTED, ""));
    ASSERT_EQ(alice.chats.size(), 1);
    EXPECT_EQ(alice.chats[0].detail, "bob");
    // The accepted chat used up bob's invitation.
    EXPECT_EQ(alice.listener->Invitees().Count(), 0);
}

TEST_F(InvitationRoad, AnUnreadableRelayLeavesTheSessionOpen)
{
    // Sent straight to bob; the file kind "x" is not a number, so the relay cannot be read.
    ASSERT_TRUE(net.sendRaw("bob", "  1081<alice{p}127.0.0.1{p}3960{p}/a.jpg{p}x{p}{pe>\r\n"));
    ASSERT_TRUE(kivWaitFor([&] { return bob.errors.contains("Server Command"); }));
    EXPECT_TRUE(bob.asked.isEmpty());

    // The session still carries the next invitation.
    ASSERT_TRUE(alice.invitations->SendFileInvitation("bob", "/home/alice/a.jpg", tkImage));
    ASSERT_TRUE(kivWaitFor([&] { return bob.asked.size() == 1; }));
    EXPECT_EQ(bob.asked[0].kind, rkFileInvitation);
    EXPECT_EQ(bob.asked[0].path, "/home/alice/a.jpg");
    // The dropped relay did not close bob's session.
    EXPECT_TRUE(bob.session->IsConnected());
}

} // namespace

// The tests run under a QCoreApplication, whose event loop serves the sockets and the waits.
KIV_TEST_MAIN(QCoreApplication)
