// The kivnet program as tests and members start it: ports on stdout, demo accounts.
#include "RawClient.h"
#include "testnet/KivNet.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(ProgramTest, PrintsItsPortAndServesTheDemoAccounts)
{
    const QString dir = qEnvironmentVariable("KIV_PROGRAM_DIR");
    ASSERT_FALSE(dir.isEmpty());
    QProcess kivnet;
    kivnet.start(dir + "/kivnet", {"--port", "0", "--demo", "--build", "7", "--update",
                                   "http://127.0.0.1:8080/setup.exe"});
    QByteArray out;
    KivNet::waitUntil(
        [&] {
            out += kivnet.readAllStandardOutput();
            return out.contains('\n') || kivnet.state() == QProcess::NotRunning;
        },
        10000);
    const auto m = QRegularExpression("^kivnet: main server 127\\.0\\.0\\.1:(\\d+)\n")
                       .match(QString::fromUtf8(out));
    ASSERT_TRUE(m.hasMatch()) << out.constData() << kivnet.readAllStandardError().constData();
    const quint16 port = quint16(m.captured(1).toUInt());

    RawClient alice;
    ASSERT_TRUE(alice.connectTo(port));
    EXPECT_EQ(alice.nextLine(), "  1000<7{p}http://127.0.0.1:8080/setup.exe{p}{pe>\r\n");
    alice.send(1001, {"alice_demo", "alice_pw", "0", "1", "1111"});
    EXPECT_EQ(alice.nextLine(), "  1002<alice_demo{u}0{u}1{u}0{ue}{p}"
                                "Lobby{rm}0{rm}0{rm}0{re}Lounge{rm}1{rm}0{rm}0{re}{p}{pe>\r\n");

    kivnet.kill();
    kivnet.waitForFinished(5000);
}

TEST(ProgramTest, RefusesAMissingAccountsFile)
{
    QProcess kivnet;
    kivnet.start(qEnvironmentVariable("KIV_PROGRAM_DIR") + "/kivnet",
                 {"--accounts", "/nonexistent/accounts.txt"});
    ASSERT_TRUE(kivnet.waitForFinished(10000));
    EXPECT_EQ(kivnet.exitCode(), 2);
    EXPECT_TRUE(kivnet.readAllStandardError().contains("/nonexistent/accounts.txt"));
}
