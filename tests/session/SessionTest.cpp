// The server session against the test network, over real loopback sockets.
#include "core/MainSettings.h"
#include "core/ServerSession.h"
#include "core/kivSocket.h"
#include "fakes/TestMain.h"
#include "fakes/TestMember.h"
#include "kivversion.h"
#include "testnet/KivNet.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The main window as the session sees it: everything it is told, in order.
class RecordingHost : public SessionHost
{
public:
    void LogError(const QString& text) override { errors << text; }
    void ShowSessionState(SessionState s) override
    {
        states << s;
        state = s;
        // The connection is open, the logon answered or not.
        online = s != SessionState::Offline && s != SessionState::Connecting;
    }
    void ClearLists() override { ++clears; }
    void LoadLists(const QString& o, const QString& r) override
    {
        onlineListing = o;
        roomListing = r;
        ++listings;
    }
    void StartListener() override { ++listenerStarts; }
    bool RunLogonWizard() override
    {
        ++wizards;
        return wizard && wizard();
    }
    void HandleServerCommand(int code, const QString& params) override
    {
        commands << qMakePair(code, params);
        if (code == 1052 && params.isEmpty())
            throw std::runtime_error("no user");
    }
    QWidget* DialogParent() override { return nullptr; }

    QStringList errors;
    QList<SessionState> states;
    SessionState state = SessionState::Offline;
    bool online = false;
    int clears = 0, listings = 0, listenerStarts = 0, wizards = 0;
    QString onlineListing, roomListing;
    QList<QPair<int, QString>> commands;
    std::function<bool()> wizard; // the member's answers; none cancels
};

class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        net.addAccount("alice", "alice-pw", "1111");
        net.addAccount("bob", "bob-pw", "2222");
        net.setLatestBuild(KIV_VERSION_BUILD);
        net.setUpdateAddress("http://127.0.0.1:1/kiv.bin");
        net.keepLogs();
        ASSERT_TRUE(net.start());
        member.ctx.timings.refreshMs = 100;
        settings.FServerIP = "127.0.0.1";
        settings.FServerPort = QString::number(net.port());
        settings.FUserName = "alice";
        settings.FPassword = "alice-pw";
        settings.FAuthentication = "1111";
        session = std::make_unique<ServerSession>(member.ctx, settings, host);
    }

    bool loggedOn(int listings = 1)
    {
        return kivWaitFor([&] { return host.listings >= listings; });
    }
    QByteArray lastSentTo(const QString& user)
    {
        const auto sent = net.sentTo(user);
        return sent.isEmpty() ? QByteArray() : sent.back();
    }

    KivNet net;
    TestMember member;
    MainSettings settings;
    RecordingHost host;
    std::unique_ptr<ServerSession> session;
};

TEST_F(SessionTest, LogsOnWithTheFiveValuesAndStartsTheRefresh)
{
    session->ConnectServer();
    ASSERT_TRUE(loggedOn());
    const auto logon = net.waitForFrame(1001);
    ASSERT_TRUE(logon);
    EXPECT_EQ(logon->raw, "  1001<alice{p}alice-pw{p}0{p}0{p}1111{p}{pe>");
    EXPECT_EQ(host.states, (QList<SessionState>{SessionState::Connecting, SessionState::Connected,
                                                SessionState::LoggingOn, SessionState::LoggedOn}));
    EXPECT_TRUE(host.onlineListing.startsWith("alice{u}"));
    EXPECT_EQ(host.listenerStarts, 1);
    EXPECT_TRUE(session->TimedLists().isActive());
    EXPECT_TRUE(member.prompts.asked.isEmpty()) << "no newer build, no offer";

    // Every tick refreshes with the rating and the cam status, and gets a fresh listing.
    const qsizetype from = net.frames().size();
    const auto refresh = net.waitForFrame(1011, 2000, from);
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->raw, "  1011<0{p}0{p}{pe>");
    EXPECT_TRUE(loggedOn(2));

    session->SetCamStatus("1");
    ASSERT_TRUE(net.waitForFrame([](const NetFrame& f) { return f.raw == "  1011<0{p}1{p}{pe>"; }));
    EXPECT_TRUE(kivWaitFor([&] { return net.camStatus("alice") == "1"; }));
}

TEST_F(SessionTest, WithoutAUserNameTheWizardRunsAndNothingConnects)
{
    settings.FUserName.clear();
    session->ConnectServer();
    EXPECT_EQ(host.wizards, 1);
    EXPECT_FALSE(kivWaitFor([&] { return net.sessionCount() > 0; }, 300));
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST_F(SessionTest, ReconnectsAfterTheServerDropsTheSession)
{
    session->ConnectServer();
    ASSERT_TRUE(loggedOn());
    ASSERT_TRUE(net.closeSession("alice"));
    ASSERT_TRUE(kivWaitFor([&] { return host.state == SessionState::Offline; }));
    EXPECT_GE(host.clears, 1);
    EXPECT_TRUE(loggedOn(2)) << "the next tick connects and logs on again";
    EXPECT_EQ(host.state, SessionState::LoggedOn);
}

TEST_F(SessionTest, StaysOfflineAfterLogOffOrAServerMessage)
{
    for (const bool byMessage : {false, true}) {
        SCOPED_TRACE(byMessage ? "server message" : "log off");
        const int before = host.listings;
        session->LogOn();
        ASSERT_TRUE(kivWaitFor([&] { return host.online && host.listings > before; }));
        if (byMessage) {
            ASSERT_TRUE(net.sendRaw("alice", "  1003<You are{p}suspended{p}{pe>\r\n"));
            ASSERT_TRUE(kivWaitFor([&] { return !member.prompts.asked.isEmpty(); }));
            const auto& box = member.prompts.asked.back();
            EXPECT_EQ(box.caption, "Server Message");
            EXPECT_EQ(box.text, "An error message was received from the server. The message is "
                                "listed below:\n\nYou are\nsuspended\n");
            EXPECT_EQ(box.icon, Prompts::Icon::Information);
            EXPECT_TRUE(host.online) << "the client does not close on a server message";
            net.closeSession("alice");
        } else {
            session->LogOff();
        }
        ASSERT_TRUE(kivWaitFor([&] { return !host.online && net.sessionCount() == 0; }));
        const int listings = host.listings;
        EXPECT_FALSE(kivWaitFor([&] { return net.sessionCount() > 0; }, 500)) << "no reconnection";
        EXPECT_EQ(host.listings, listings);
    }
}

// The state through a refused logon, its correction, a logon refused once logged on, and Log On
// after a refusal; a logon that passes, however reached, lets the refresh reconnect again.
TEST_F(SessionTest, RefusedAndCorrectedLogonsSetTheStateAndTheReconnection)
{
    const auto refused = [&] {
        return kivWaitFor([&] { return host.state == SessionState::Refused; });
    };
    settings.FPassword = "wrong";
    session->ConnectServer();
    ASSERT_TRUE(refused());
    EXPECT_EQ(member.prompts.asked.back().caption, "Server Message");
    EXPECT_TRUE(session->IsConnected()) << "the client does not close on a server message";
    EXPECT_TRUE(session->FNoAutoReconnect);

    // "Logon Information": the corrected logon goes out on the same connection.
    host.wizard = [&] {
        settings.FPassword = "alice-pw";
        return true;
    };
    session->EditLogonInfo();
    ASSERT_TRUE(loggedOn());
    EXPECT_EQ(host.state, SessionState::LoggedOn);
    EXPECT_EQ(net.sessionCount(), 1);
    EXPECT_FALSE(session->FNoAutoReconnect) << "the corrected logon passed";

    // So a dropped connection comes back by itself.
    ASSERT_TRUE(net.closeSession("alice"));
    ASSERT_TRUE(kivWaitFor([&] { return host.state == SessionState::Offline; }));
    ASSERT_TRUE(loggedOn(2)) << "the next tick reconnects";

    // A server message once logged on (a refused room, say) leaves the member on.
    ASSERT_TRUE(net.sendRaw("alice", "  1003<The room name is not valid.{p}{pe>\r\n"));
    ASSERT_TRUE(kivWaitFor([&] { return member.prompts.asked.size() == 2; }));
    EXPECT_EQ(host.state, SessionState::LoggedOn);

    // A logon sent again and refused takes the member off.
    host.wizard = [&] {
        settings.FPassword = "wrong";
        return true;
    };
    session->EditLogonInfo();
    ASSERT_TRUE(refused());

    // Log On after a refusal logs on anew, on a connection of its own.
    settings.FPassword = "alice-pw";
    host.states.clear();
    session->LogOn();
    ASSERT_TRUE(loggedOn(3));
    EXPECT_EQ(host.states, (QList<SessionState>{SessionState::Offline, SessionState::Connecting,
                                                SessionState::Connected, SessionState::LoggingOn,
                                                SessionState::LoggedOn}));
    EXPECT_EQ(net.sessionCount(), 1);
}

TEST_F(SessionTest, UnknownOrBrokenLinesEndTheSession)
{
    struct Case
    {
        const char* line;
        const char* logged;
    };
    const Case cases[] = {
        {"  1234<x{p}{pe>\r\n", "Illegal Command"},
        {"\r\n", "Illegal Command"},
        {"  1001<alice{p}{pe>\r\n", "Illegal Command"}, // a client-to-server code
        {"  1002<{pe>\r\n", "Server Command"},
        {"  1002<only one{p}{pe>\r\n", "Server Command"},
        {"  1000<soon{p}http://x{p}{pe>\r\n", "Server Command"},
        {"  1052<{pe>\r\n", "Server Command"}, // a handler that fails
    };
    session->LogOn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The ended session gone from the server too, or the line could go to its socket.
        ASSERT_TRUE(kivWaitFor([&] {
            return host.online && net.sessionCount() == 1 && net.onlineUsers().contains("alice");
        }));
        host.errors.clear();
        const qsizetype from = net.frames().size();
        ASSERT_TRUE(net.sendRaw("alice", c.line));
        ASSERT_TRUE(kivWaitFor([&] { return !host.online; }));
        EXPECT_EQ(host.errors, QStringList{c.logged});
        if (QByteArray(c.line) == "  1002<only one{p}{pe>\r\n") {
            EXPECT_EQ(host.onlineListing, "only one") << "the user trees are rebuilt first";
        }
        if (QByteArray(c.line).startsWith("  1000")) {
            EXPECT_TRUE(net.waitForFrame(1001, 1000, from)) << "the logon goes out first";
        }
        // The refresh timer is on: the session comes back by itself.
    }
}

TEST_F(SessionTest, GreetingsWithoutABuildOrAnOlderOneOfferNothing)
{
    session->ConnectServer();
    ASSERT_TRUE(loggedOn());
    for (const QByteArray& line :
         {QByteArray("  1000<{pe>\r\n"), QByteArray("  1000<-1{p}x{p}{pe>\r\n")}) {
        const qsizetype from = net.frames().size();
        ASSERT_TRUE(net.sendRaw("alice", line));
        EXPECT_TRUE(net.waitForFrame(1001, 2000, from)) << line.constData();
        EXPECT_TRUE(host.online);
    }
    EXPECT_TRUE(host.errors.isEmpty());
    EXPECT_TRUE(member.prompts.asked.isEmpty());
}

TEST_F(SessionTest, OffersANewerBuildOncePerRunAndStartsTheUpdater)
{
    net.setLatestBuild(KIV_VERSION_BUILD + 1);
    member.prompts.messages.enqueue(Prompts::Answer::Yes);
    session->ConnectServer();
    ASSERT_TRUE(loggedOn());
    ASSERT_EQ(member.prompts.asked.size(), 1);
    EXPECT_EQ(member.prompts.asked[0].caption, "Update Available");
    EXPECT_EQ(member.prompts.asked[0].text,
              "There is a software update available. Would you like to download\nand install "
              "the update now?");
    EXPECT_EQ(member.prompts.asked[0].buttons, Prompts::Buttons::YesNo);
    ASSERT_EQ(member.shell.calls.size(), 1);
    EXPECT_EQ(member.shell.calls[0].kind, ShellRecorder::Kind::Program);
    EXPECT_EQ(member.shell.calls[0].target, member.ctx.programDir + "kivupdater");
    EXPECT_EQ(member.shell.calls[0].arguments, QStringList{"http://127.0.0.1:1/kiv.bin"});
    EXPECT_TRUE(settings.FQuickClose) << "the updater's close must be a real close";
    EXPECT_TRUE(settings.FQuickCloseThisRun) << "also after the preferences are reloaded";
    EXPECT_EQ(host.listenerStarts, 1) << "the listener starts after the question";

    // A reconnection in the same run, with a newer build still announced, asks nothing.
    net.closeSession("alice");
    ASSERT_TRUE(loggedOn(2));
    EXPECT_EQ(member.prompts.asked.size(), 1);
    EXPECT_EQ(member.shell.calls.size(), 1);
}

TEST_F(SessionTest, DecliningTheUpdateStartsNothing)
{
    net.setLatestBuild(KIV_VERSION_BUILD + 1);
    member.prompts.messages.enqueue(Prompts::Answer::No);
    session->ConnectServer();
    ASSERT_TRUE(loggedOn());
    EXPECT_EQ(member.prompts.asked.size(), 1);
    EXPECT_TRUE(member.shell.calls.isEmpty());
    EXPECT_FALSE(settings.FQuickClose);
}

TEST_F(SessionTest, OtherFeaturesCommandsReachTheWindowAndARefusedConnectionIsReported)
{
    session->ConnectServer();
    ASSERT_TRUE(loggedOn());
    ASSERT_TRUE(net.sendRaw("alice", "  1052<bob{p}{pe>\r\n"));
    ASSERT_TRUE(kivWaitFor([&] { return !host.commands.isEmpty(); }));
    EXPECT_EQ(host.commands[0], qMakePair(1052, QString("bob\r")));
    EXPECT_TRUE(host.online);

    session->LogOff();
    net.stop();
    session->LogOn();
    ASSERT_TRUE(kivWaitFor([&] { return !host.errors.isEmpty(); }));
    EXPECT_EQ(host.errors.back(), LineSocket::WinsockDescription(10061));
    EXPECT_EQ(member.sounds.beeps, 1);
    EXPECT_EQ(host.state, SessionState::Offline);
}

} // namespace

// Server lines are still read while a box is open: server messages that come then wait for it
// and are shown in turn, one box at a time, and a stream of them stops at the waiting ones;
// every one dropped is logged, its text up to a bound of lines and counted beyond it.
TEST_F(SessionTest, ServerMessagesThatComeWhileOneIsShownWaitTheirTurn)
{
    // Each box runs the event loop until the member answers, as a modal box does.
    bool answered = false;
    int open = 0, deepest = 0;
    member.prompts.onPrompt = [&](const PromptsScripted::Record&) {
        deepest = std::max(deepest, ++open);
        kivWaitFor([&] { return answered; }, 10000);
        --open;
    };
    session->ConnectServer();
    ASSERT_TRUE(loggedOn());
    QByteArray stream;
    for (int i = 0; i < 300; ++i)
        stream += "  1003<message " + QByteArray::number(i) + "{p}{pe>\r\n";
    // The member answers once the whole stream has been read in the first box's loop.
    qsizetype shownWhenAnswered = -1;
    QTimer::singleShot(500, [&] {
        shownWhenAnswered = member.prompts.asked.size();
        answered = true;
    });
    ASSERT_TRUE(net.sendRaw("alice", stream));
    ASSERT_TRUE(kivWaitFor([&] { return answered && open == 0; }, 10000));
    kivWaitFor([] { return false; }, 100);
    const QList<PromptsScripted::Record>& shown = member.prompts.asked;
    EXPECT_EQ(shownWhenAnswered, 1);
    EXPECT_EQ(shown.size(), 33) << "the first, then the 32 that waited";
    EXPECT_EQ(deepest, 1);
    for (int i : {0, 1, 32})
        EXPECT_TRUE(shown[i].text.endsWith("message " + QString::number(i) + "\n"))
            << shown[i].text.toStdString();
    // 33 shown, the next 256 logged by their text, the last 11 counted once the box closed.
    ASSERT_EQ(host.errors.size(), 257) << host.errors.join('\n').toStdString();
    EXPECT_EQ(host.errors.front(), "Server Message dropped: message 33");
    EXPECT_EQ(host.errors[255], "Server Message dropped: message 288");
    EXPECT_EQ(host.errors.back(), "Server Message dropped: 11 more");
    EXPECT_TRUE(session->IsConnected());
}

KIV_TEST_MAIN(QCoreApplication)
