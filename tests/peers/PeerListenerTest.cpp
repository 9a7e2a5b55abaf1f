// The peer listener over real loopback sockets: greeting, first-command routing, hand-off and
// release of accepted sockets.
#include "PeersSupport.h"

#include "core/ParserModule.h"
#include "core/PeerListener.h"
#include "core/kivSocket.h"
#include "fakes/OpenFileLimit.h"
#include "fakes/TestMain.h"
#include "fakes/TestMember.h"
#include "platform/media/MediaBackend.h"
#include "platform/net/OpenFiles.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class PeerListenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Listens on loopback; port "0" lets the system choose a free port, which ServerPort reads
        // back, so each test gets its own.
        listener.SetListenAddress(NetAddress::LocalHost());
        ASSERT_TRUE(listener.StartListener("0"));
        port = listener.ServerPort();
        ASSERT_NE(port, 0);
    }

    // A greeted connection.
    std::unique_ptr<RawPeer> greetedPeer()
    {
        // EXPECT rather than ASSERT, since googletest's ASSERT macros can only return from void
        // functions; a peer that was not greeted is still returned with the failure recorded.
        auto peer = std::make_unique<RawPeer>(port);
        EXPECT_TRUE(peer->waitForBytes(Frame(PEER_HELLO, "")));
        return peer;
    }

    TestMember member;
    FakePeerHost host;
    PeerListener listener{member.ctx, host};
    quint16 port = 0;
};

TEST_F(PeerListenerTest, GreetsEveryConnectionWithTheHelloFrameExactly)
{
    RawPeer peer(port);
    // The greeting is compared byte for byte, leading spaces and line end included.
    ASSERT_TRUE(peer.waitForBytes("  3000<{pe>\r\n"));
    EXPECT_EQ(peer.received(), "  3000<{pe>\r\n");
    // Nothing sent: the connection waits, open, for its first command.
    EXPECT_FALSE(peer.waitClosed(300));
    EXPECT_EQ(listener.WaitingCount(), 1);
}

// What a connection's first command leads to.
enum class Outcome
{
    Closed,
    Chat,
    File,
    Voice
};

struct RouteCase
{
    const char* name;
    QStringList invitees;
    QList<FileOffer> offers;
    QList<int> voiceTokens;
    QByteArray first;
    Outcome outcome;
    QString detail = {};    // the partner / the 3010 parameters / the token
    QByteArray answer = {}; // what the peer reads after the greeting
    QString logged = {};    // the one error log line, if any
    // Where the voice invitations of voiceTokens went; the peer connects from 127.0.0.1.
    QString voicePartner = "127.0.0.1";
};

void PrintTo(const RouteCase& c, std::ostream* os)
{
    *os << c.name;
}

class RouteTable : public PeerListenerTest, public ::testing::WithParamInterface<RouteCase>
{
};

TEST_P(RouteTable, RoutesOnlyInvitedPeers)
{
    const RouteCase& c = GetParam();
    // Sets the listener's expectations from the row: chat invitations, file offers, and voice
    // tokens, each tied to the address the voice link has to come from.
    for (const QString& user : c.invitees)
        listener.ExpectChat(user);
    for (const FileOffer& offer : c.offers)
        listener.FileOffers().Add(offer);
    // The fake host only accepts voice links with these tokens.
    host.voiceTokens = c.voiceTokens;
    for (int token : c.voiceTokens)
        listener.ExpectVoice(token, NetAddress(c.voicePartner));

    auto peer = greetedPeer();
    // Drops the greeting so that received() holds only what came after the first command.
    peer->clear();
    peer->sendBytes(c.first);

    // A refused connection is closed, nothing reaches the host, and the peer read exactly the
    // row's answer: nothing for most rows, the refusal frame for a file that was not offered.
    if (c.outcome == Outcome::Closed) {
        EXPECT_TRUE(peer->waitClosed());
        EXPECT_EQ(peer->received(), c.answer);
        EXPECT_TRUE(host.chats.isEmpty());
        EXPECT_TRUE(host.files.isEmpty());
        EXPECT_TRUE(host.voices.isEmpty());
    } else {
        // The adopting window answers with a frame of its own; the link stays open.
        ASSERT_TRUE(peer->waitForBytes(Frame(PEER_CHAT_ACCEPTED, "")));
        EXPECT_FALSE(peer->waitClosed(200));
        switch (c.outcome) {
        case Outcome::Chat:
            ASSERT_EQ(host.chats.size(), 1);
            EXPECT_EQ(host.chats[0].detail, c.detail);
            break;
        case Outcome::File:
            ASSERT_EQ(host.files.size(), 1);
            EXPECT_EQ(host.files[0].detail, c.detail);
            break;
        case Outcome::Voice:
            ASSERT_EQ(host.voices.size(), 1);
            EXPECT_EQ(host.voices[0].detail, c.detail);
            break;
        case Outcome::Closed:
            break;
        }
        // An adopted socket no longer counts as waiting.
        EXPECT_EQ(listener.WaitingCount(), 0);
    }
    // No error line, or exactly the one the row names.
    EXPECT_EQ(host.errors, c.logged.isEmpty() ? QStringList() : QStringList{c.logged});

    // Whatever one connection did, the listener takes the next.
    auto next = greetedPeer();
    EXPECT_TRUE(listener.IsListening());
}

// One package offered to Anna; the file rows match the requester and the path against it.
const FileOffer kOffer{"Anna", "/home/me/Files/pics.zip", tkPackage};

// Chat names match invitations in any case and the host gets the connector's spelling; a name
// followed by a parameter end does not match. Hello, text, garbage and command 9999 as a first
// command close the link with no answer or log. A file request for a path not offered, or from
// another user, gets the refusal frame; a request without a path, or a voice token that is not a
// number, logs one line. A voice link is routed only for a waiting token from the expected
// address.
INSTANTIATE_TEST_SUITE_P(
    Peers, RouteTable,
    ::testing::Values(
        RouteCase{"UninvitedChat", {}, {}, {}, Frame(PEER_CHAT_OPEN, "bob"), Outcome::Closed},
        RouteCase{"ChatFromSomeoneElse",
                  {"carol"},
                  {},
                  {},
                  Frame(PEER_CHAT_OPEN, "bob"),
                  Outcome::Closed},
        RouteCase{"InvitedChatAnyCaseShowsConnectorsCasing",
                  {"Anna"},
                  {},
                  {},
                  Frame(PEER_CHAT_OPEN, "anna"),
                  Outcome::Chat,
                  "anna"},
        RouteCase{"ChatNameWithAParameterEndIsNotTheName",
                  {"anna"},
                  {},
                  {},
                  Frame(PEER_CHAT_OPEN, "anna{p}"),
                  Outcome::Closed},
        RouteCase{"HelloAsFirstCommand", {"anna"}, {}, {}, Frame(PEER_HELLO, ""), Outcome::Closed},
        RouteCase{"TextAsFirstCommand",
                  {"anna"},
                  {},
                  {},
                  Frame(PEER_TEXT, "me{p}anna{p}hi{p}Arial{f}clBlack{f}10{f}0{p}"),
                  Outcome::Closed},
        RouteCase{"InvalidFirstCommand", {"anna"}, {}, {}, "garbage\r\n", Outcome::Closed},
        RouteCase{"ExplicitInvalidCommand", {"anna"}, {}, {}, Frame(9999, ""), Outcome::Closed},
        RouteCase{"OfferedFileAnyCase",
                  {},
                  {kOffer},
                  {},
                  Frame(PEER_FILE_REQUEST, "anna{p}/home/me/Files/pics.zip{p}"),
                  Outcome::File,
                  "anna\r/home/me/Files/pics.zip\r"},
        RouteCase{"FileNotOfferedIsRefusedWithoutAWindow",
                  {},
                  {kOffer},
                  {},
                  Frame(PEER_FILE_REQUEST, "anna{p}/etc/passwd{p}"),
                  Outcome::Closed,
                  {},
                  Frame(PEER_FILE_REFUSED, "")},
        RouteCase{"FileOfferedToSomeoneElse",
                  {},
                  {kOffer},
                  {},
                  Frame(PEER_FILE_REQUEST, "bob{p}/home/me/Files/pics.zip{p}"),
                  Outcome::Closed,
                  {},
                  Frame(PEER_FILE_REFUSED, "")},
        RouteCase{"FileRequestWithoutPath",
                  {},
                  {kOffer},
                  {},
                  Frame(PEER_FILE_REQUEST, "anna{p}"),
                  Outcome::Closed,
                  {},
                  {},
                  "Processing gSocket Command"},
        RouteCase{"VoiceOutWithWaitingToken",
                  {},
                  {},
                  {42},
                  Frame(PEER_VOICE_OUT, "42{p}"),
                  Outcome::Voice,
                  "out 42"},
        RouteCase{"VoiceInWithWaitingToken",
                  {},
                  {},
                  {42},
                  Frame(PEER_VOICE_IN, "42{p}"),
                  Outcome::Voice,
                  "in 42"},
        RouteCase{
            "VoiceWithUnknownToken", {}, {}, {42}, Frame(PEER_VOICE_OUT, "43{p}"), Outcome::Closed},
        RouteCase{"VoiceFromAnotherAddress",
                  {},
                  {},
                  {42},
                  Frame(PEER_VOICE_IN, "42{p}"),
                  Outcome::Closed,
                  {},
                  {},
                  {},
                  "127.0.0.2"},
        RouteCase{"VoiceTokenNotANumber",
                  {},
                  {},
                  {42},
                  Frame(PEER_VOICE_IN, "4x{p}"),
                  Outcome::Closed,
                  {},
                  {},
                  "Processing gSocket Command"}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

TEST_F(PeerListenerTest, AnInvitationOpensOneChatOnly)
{
    // One invitation admits one connection: a second chat open for the same name is closed.
    listener.ExpectChat("anna");
    auto first = greetedPeer();
    first->send(PEER_CHAT_OPEN, "anna");
    ASSERT_TRUE(kivWaitFor([&] { return host.chats.size() == 1; }));

    auto second = greetedPeer();
    second->send(PEER_CHAT_OPEN, "anna");
    EXPECT_TRUE(second->waitClosed());
    EXPECT_EQ(host.chats.size(), 1);

    // Inviting again lets one more in.
    listener.ExpectChat("anna");
    auto third = greetedPeer();
    // Upper case still matches, and the host is handed "ANNA" as it was sent.
    third->send(PEER_CHAT_OPEN, "ANNA");
    ASSERT_TRUE(kivWaitFor([&] { return host.chats.size() == 2; }));
    EXPECT_EQ(host.chats[1].detail, "ANNA");
    // The first chat's link stays open throughout.
    EXPECT_FALSE(first->waitClosed(100));
}

TEST_F(PeerListenerTest, AFirstCommandWhileTheServerIsDownIsDroppedAndTheNextRouted)
{
    listener.ExpectChat("anna");
    // With the fake server down, first commands are ignored rather than acted on.
    host.serverUp = false;
    auto peer = greetedPeer();
    peer->clear();
    peer->send(PEER_CHAT_OPEN, "anna");
    EXPECT_FALSE(peer->waitClosed(300)) << "the line is dropped, the connection kept";
    EXPECT_TRUE(host.chats.isEmpty());
    // The link still counts as waiting, so a later first command on it can be routed.
    EXPECT_EQ(listener.WaitingCount(), 1);
    // Not even a first command that would close the link acts meanwhile.
    peer->send(PEER_TEXT, "x{p}");
    EXPECT_FALSE(peer->waitClosed(200));

    // Back up, the same connection's next chat open is routed normally.
    host.serverUp = true;
    peer->send(PEER_CHAT_OPEN, "anna");
    ASSERT_TRUE(kivWaitFor([&] { return host.chats.size() == 1; }));
    EXPECT_EQ(host.chats[0].detail, "anna");
    EXPECT_TRUE(peer->waitForBytes(Frame(PEER_CHAT_ACCEPTED, "")));
}

TEST_F(PeerListenerTest, LinesBufferedBeforeTheHandOffReachTheNewOwnerInOrder)
{
    listener.ExpectChat("anna");
    auto peer = greetedPeer();
    // One write: the listener holds all three lines when it reads the first.
    peer->sendBytes(Frame(PEER_CHAT_OPEN, "anna") + Frame(PEER_TYPING, "") +
                    Frame(PEER_TEXT, "me{p}anna{p}hello{p}f{p}"));
    // The host's lineReceived handler is connected only at adoption, yet both later lines arrive,
    // in order; the first command itself is not among them.
    ASSERT_TRUE(
        kivWaitFor([&] { return host.chats.size() == 1 && host.chats[0].lines.size() == 2; }));
    EXPECT_EQ(
        host.chats[0].lines,
        (QList<QByteArray>{Frame(PEER_TYPING, ""), Frame(PEER_TEXT, "me{p}anna{p}hello{p}f{p}")}));
    // The window's own answer went out after the hand-off, the listener sent nothing more.
    EXPECT_TRUE(peer->waitForBytes(Frame(PEER_CHAT_ACCEPTED, "")));
    // The peer read only the greeting and the accepted frame, nothing in between.
    EXPECT_EQ(peer->received(), Frame(PEER_HELLO, "") + Frame(PEER_CHAT_ACCEPTED, ""));
}

TEST_F(PeerListenerTest, AcceptedSocketsAreReleasedWhenTheyClose)
{
    // Waiting for a first command, closed by the peer.
    auto waiting = greetedPeer();
    // Accepted sockets are children of the listener, so findChildren finds the one waiting
    // connection.
    const auto sockets = listener.findChildren<TkivSocket*>();
    ASSERT_EQ(sockets.size(), 1);
    // The QPointer goes null when the socket is deleted, which is how release is observed in each
    // of the three cases.
    QPointer<TkivSocket> waitingSocket = sockets[0];
    // Destroying the RawPeer closes its end of the connection.
    waiting.reset();
    EXPECT_TRUE(kivWaitFor([&] { return waitingSocket.isNull(); }));

    // Adopted, closed by the peer.
    listener.ExpectChat("anna");
    auto peer = greetedPeer();
    peer->send(PEER_CHAT_OPEN, "anna");
    ASSERT_TRUE(kivWaitFor([&] { return host.chats.size() == 1; }));
    QPointer<TkivSocket> adopted = host.chats[0].socket;
    ASSERT_TRUE(adopted);
    peer.reset();
    EXPECT_TRUE(kivWaitFor([&] { return adopted.isNull(); }));

    // Adopted, closed by its window.
    listener.ExpectChat("bob");
    auto other = greetedPeer();
    other->send(PEER_CHAT_OPEN, "bob");
    ASSERT_TRUE(kivWaitFor([&] { return host.chats.size() == 2; }));
    QPointer<TkivSocket> closedByWindow = host.chats[1].socket;
    ASSERT_TRUE(closedByWindow);
    // Closing from the window's side has to free the socket and close the peer's end as well.
    closedByWindow->close();
    EXPECT_TRUE(kivWaitFor([&] { return closedByWindow.isNull(); }));
    EXPECT_TRUE(other->waitClosed());
    // No socket from any of the three connections is left.
    EXPECT_TRUE(listener.findChildren<TkivSocket*>().isEmpty());
}

TEST_F(PeerListenerTest, AStartWhileListeningChangesNothing)
{
    // A second start with another port returns true, but the listener keeps its port and logs
    // nothing.
    EXPECT_TRUE(listener.StartListener("1"));
    EXPECT_EQ(listener.ServerPort(), port);
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST(PeerListenerStart, APortInUseIsLoggedAndTriedAgainAtTheNextStart)
{
    QTcpServer blocker;
    // A server holding a port makes the listener's bind on it fail.
    ASSERT_TRUE(blocker.listen(QHostAddress::LocalHost, 0));
    const QString taken = QString::number(blocker.serverPort());

    TestMember member;
    FakePeerHost host;
    PeerListener listener(member.ctx, host);
    listener.SetListenAddress(NetAddress::LocalHost());
    // Each failed start logs two lines, and the second try fails the same way because the port is
    // still taken.
    EXPECT_FALSE(listener.StartListener(taken));
    EXPECT_FALSE(listener.StartListener(taken));
    EXPECT_EQ(host.errors,
              (QStringList{"Starting Listener", "gSocket Error 10048 : Address already in use",
                           "Starting Listener", "gSocket Error 10048 : Address already in use"}));
    EXPECT_FALSE(listener.IsListening());

    // With the port freed, the same listener starts on it at the next call.
    blocker.close();
    host.errors.clear();
    EXPECT_TRUE(listener.StartListener(taken));
    EXPECT_EQ(listener.ServerPort(), taken.toUShort());
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST(PeerListenerStart, APortThatIsNotOneIsLoggedAsUndetermined)
{
    TestMember member;
    FakePeerHost host;
    PeerListener listener(member.ctx, host);
    // A non-number, a value above the largest port and a null string each fail with the same two
    // log lines.
    for (const QString& bad : {QStringLiteral("abc"), QStringLiteral("70000"), QString()}) {
        host.errors.clear();
        EXPECT_FALSE(listener.StartListener(bad)) << bad.toStdString();
        EXPECT_EQ(host.errors, (QStringList{"Starting Listener",
                                            "gSocket Error 0 : Undetermined Winsock Error"}));
    }
}

// Strangers that connect and say nothing: past the bound the oldest make room, so that with
// the descriptors for only a few more than that, an invited peer still gets its chat and the
// media module still loads. Unbounded, or at two descriptors a connection, they would not.
TEST_F(PeerListenerTest, IdleConnectionsPastTheBoundMakeRoomForInvitedPeers)
{
    // Three times the bound of idle connections, so two thirds of them have to be closed.
    constexpr int Idle = 3 * PeerListener::MaxWaiting;
    // This process holds both ends: the strangers' own descriptors, the listener's bounded
    // share, and a few for the chat and the module.
    const OpenFileLimit limit(Idle + PeerListener::MaxWaiting + 40);
    std::vector<std::unique_ptr<RawPeer>> strangers;
    // Each stranger has to be greeted before the next connects; a failure stops the loop at that
    // index.
    for (int i = 0; i < Idle; ++i) {
        strangers.push_back(greetedPeer());
        ASSERT_FALSE(::testing::Test::HasFailure()) << "stranger " << i << " was not greeted";
    }
    // The waiting connections are held at the bound.
    EXPECT_EQ(listener.WaitingCount(), PeerListener::MaxWaiting);
    // The oldest were closed, the newest still wait.
    EXPECT_TRUE(strangers.front()->waitClosed());
    EXPECT_TRUE(strangers[Idle - PeerListener::MaxWaiting - 1]->waitClosed());
    EXPECT_FALSE(strangers[Idle - PeerListener::MaxWaiting]->waitClosed(100));
    EXPECT_FALSE(strangers.back()->waitClosed(100));

    listener.ExpectChat("anna");
    auto anna = greetedPeer();
    anna->send(PEER_CHAT_OPEN, "anna");
    ASSERT_TRUE(kivWaitFor([&] { return host.chats.size() == 1; }));
    EXPECT_TRUE(anna->waitForBytes(Frame(PEER_CHAT_ACCEPTED, "")));

    // Loading the media module opens files too; it still has to succeed, and the process must not
    // report running out of descriptors.
    EXPECT_NE(LoadMediaBackend(), nullptr);
    EXPECT_FALSE(OutOfDescriptors());
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
}

// The connecting side against the listener: greeting answered with the opening command once.
TEST_F(PeerListenerTest, TheDialerOpensAChatAtTheGreeting)
{
    listener.ExpectChat("Bob");
    // The unique_ptr owns the socket and deletes it when the test ends.
    auto* socket = new TkivSocket;
    std::unique_ptr<TkivSocket> own(socket);
    // Once the greeting arrives, the dialer sends the chat-open command with these parameters.
    auto* dialer = new PeerDialer(socket, PEER_CHAT_OPEN, PeerDialer::ChatOpenParams("bob"));
    int opened = 0;
    QObject::connect(dialer, &PeerDialer::opened, [&] { ++opened; });
    QList<QByteArray> lines;
    // Collects every line the socket receives, to show what came back after the greeting.
    QObject::connect(socket, &LineSocket::lineReceived, [&](const QByteArray& l) { lines << l; });
    ASSERT_TRUE(dialer->Dial("127.0.0.1", QString::number(port)));
    // The greeting, then the fake host's accepted frame; opened fires exactly once.
    ASSERT_TRUE(kivWaitFor([&] { return lines.size() == 2; }));
    EXPECT_EQ(lines, (QList<QByteArray>{Frame(PEER_HELLO, ""), Frame(PEER_CHAT_ACCEPTED, "")}));
    EXPECT_EQ(opened, 1);
    // The invitation for Bob matched the dialed name bob, and the host got bob.
    ASSERT_EQ(host.chats.size(), 1);
    EXPECT_EQ(host.chats[0].detail, "bob");
}

TEST(PeerDialerPort, AnEmptyPortMeansTheDefaultListenPort)
{
    // An empty string gives 3960 and surrounding spaces are ignored; zero, a value past 65535 and
    // text that is not a number all give 0.
    EXPECT_EQ(PeerDialer::PortOf(""), 3960);
    EXPECT_EQ(PeerDialer::PortOf(" 4000 "), 4000);
    EXPECT_EQ(PeerDialer::PortOf("0"), 0);
    EXPECT_EQ(PeerDialer::PortOf("65536"), 0);
    EXPECT_EQ(PeerDialer::PortOf("x1"), 0);
}

} // namespace
