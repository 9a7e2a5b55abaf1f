// The kivnet program as tests and members start it: ports on stdout, demo accounts, rooms.
#include "RawClient.h"
#include "testnet/KivNet.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Starts the program and reads the main server's port from its first line; 0 when it did not
// print one.
quint16 startKivnet(QProcess& kivnet, const QStringList& args)
{
    // KIV_PROGRAM_DIR must name the folder that holds the built kivnet program. An empty value
    // records a failure, but the start is still attempted, and the port read below then comes out
    // as 0.
    const QString dir = qEnvironmentVariable("KIV_PROGRAM_DIR");
    EXPECT_FALSE(dir.isEmpty());
    kivnet.start(dir + "/kivnet", args);
    QByteArray out;
    // Collects stdout until the first newline arrives or the process has exited, for at most 10 s.
    // Stopping when the process exits means a program that rejects its arguments does not hold the
    // test for the whole timeout.
    KivNet::waitUntil(
        [&] {
            out += kivnet.readAllStandardOutput();
            return out.contains('\n') || kivnet.state() == QProcess::NotRunning;
        },
        10000);
    const auto m = QRegularExpression("^kivnet: main server 127\\.0\\.0\\.1:(\\d+)\n")
                       .match(QString::fromUtf8(out));
    // On a mismatch, both what was printed and the program's stderr go into the failure message.
    EXPECT_TRUE(m.hasMatch()) << out.constData() << kivnet.readAllStandardError().constData();
    return m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
}

} // namespace

TEST(ProgramTest, PrintsItsPortAndServesTheDemoAccounts)
{
    QProcess kivnet;
    // "--port 0" lets the program pick a free port, which is why the port is read back from its
    // output rather than known in advance.
    const quint16 port = startKivnet(kivnet, {"--port", "0", "--demo", "--build", "7", "--update",
                                              "http://127.0.0.1:8080/setup.exe"});
    ASSERT_NE(port, 0);

    RawClient alice;
    ASSERT_TRUE(alice.connectTo(port));
    // The greeting carries the build number and the update address exactly as given with --build
    // and --update.
    EXPECT_EQ(alice.nextLine(), "  1000<7{p}http://127.0.0.1:8080/setup.exe{p}{pe>\r\n");
    alice.send(1001, {"alice_demo", "alice_pw", "0", "1", "1111"});
    EXPECT_EQ(alice.nextLine(), "  1002<alice_demo{u}0{u}1{u}0{ue}{p}"
                                "Lobby{rm}0{rm}0{rm}0{re}Lounge{rm}1{rm}0{rm}0{re}{p}{pe>\r\n");

    // The child is killed and then collected before the QProcess goes out of scope.
    kivnet.kill();
    kivnet.waitForFinished(5000);
}

TEST(ProgramTest, RefusesAMissingAccountsFile)
{
    QProcess kivnet;
    // This run has no "--demo", only an accounts path that does not exist; the program must exit
    // on its own with code 2 and name that path on stderr.
    kivnet.start(qEnvironmentVariable("KIV_PROGRAM_DIR") + "/kivnet",
                 {"--accounts", "/nonexistent/accounts.txt"});
    ASSERT_TRUE(kivnet.waitForFinished(10000));
    EXPECT_EQ(kivnet.exitCode(), 2);
    EXPECT_TRUE(kivnet.readAllStandardError().contains("/nonexistent/accounts.txt"));
}

TEST(ProgramTest, RoomsFromTheCommandLineAreListedAndGreet)
{
    QProcess kivnet;
    const quint16 port =
        startKivnet(kivnet, {"--demo", "--room", "Attic:2:Hi, you: come in", "--room", "Cellar"});
    ASSERT_NE(port, 0);
    RawClient alice;
    alice.logOn(port, "alice_demo", "alice_pw", "1111");
    RawClient room;
    ASSERT_TRUE(room.connectTo(port));
    EXPECT_EQ(room.next().command, 1000);
    room.send(1021, {"Attic", "alice_demo", "0", "0", "0"});
    EXPECT_EQ(room.nextLine(), "  1022<alice_demo{u}0{u}0{u}0{cl}{pr}Attic{rm}2{rm}0{rm}{rm}"
                               "Hi{c} you: come in{rm}1{p}{pe>\r\n");
    alice.send(1011, {"0", "0"});
    EXPECT_TRUE(
        alice.nextLine().endsWith("Attic{rm}2{rm}0{rm}1{re}Cellar{rm}0{rm}0{rm}0{re}{p}{pe>\r\n"));
    kivnet.kill();
    kivnet.waitForFinished(5000);

    QProcess refused;
    // "Attic:7" is refused with exit code 2 and a message naming --room, while "Attic:2" above was
    // accepted.
    refused.start(qEnvironmentVariable("KIV_PROGRAM_DIR") + "/kivnet", {"--room", "Attic:7"});
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_EQ(refused.exitCode(), 2);
    EXPECT_TRUE(refused.readAllStandardError().contains("--room"));
}
