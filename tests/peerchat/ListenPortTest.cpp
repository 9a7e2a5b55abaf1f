// The member's listen port changed in the preferences, or taken by another program: the
// listener moves at once, the invitations carry the port that listens, and a member whom no
// invitation can reach is told once while the listener is tried again at every listing.

#include "PeerChatSupport.h"

#include "core/RegDataUnit.h"
#include "core/protocol/Commands.h"
#include "fakes/FreePort.h"
#include "fakes/TestMain.h"
#include "ui/main/Popinfo.h"
#include "ui/main/PrefUnit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// True when something takes connections on the port of 127.0.0.1.
bool Accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    kivWaitFor([&] {
        return socket.state() == QAbstractSocket::ConnectedState ||
               socket.state() == QAbstractSocket::UnconnectedState;
    });
    return socket.state() == QAbstractSocket::ConnectedState;
}

int Count(const QStringList& lines, const QString& text)
{
    return int(std::count(lines.begin(), lines.end(), text));
}

class ListenPorts : public TwoMemberNet<PeerMember>
{
};

TEST_F(ListenPorts, ChangedInThePreferencesTheListenerMovesAndInvitationsCarryIt)
{
    PeerMain& a = alice.logOn(net);
    bob.logOn(net);
    const quint16 old = alice.listenPort;
    const quint16 fresh = FreePort();
    ASSERT_NE(fresh, 0);

    QPointer<TfrmPref> prefs = a.ActionPrefsExecute();
    prefs->Edits[TfrmPref::epListenPort]->setText(QString::number(fresh));
    prefs->Button1->click();
    EXPECT_EQ(a.Listener().ServerPort(), fresh);
    EXPECT_FALSE(Accepts(old)) << "the old port still listens";

    const qsizetype mark = net.frames().size();
    const auto [mine, theirs] = OpenChat(alice, bob);
    ASSERT_TRUE(mine && theirs);
    const auto invite = FrameFrom(net, "alice", SRV_CHAT_INVITE, mark);
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->raw, "  1070<bob{p}" + QByteArray::number(fresh) + "{p}{pe>");

    // The settings' text is not what the listener took ("0" takes any free port): the
    // invitation names the port that listens.
    a.Settings().FListenPort = "0";
    const qsizetype again = net.frames().size();
    a.InviteToPrivateChat("bob");
    const auto second = FrameFrom(net, "alice", SRV_CHAT_INVITE, again);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->raw, "  1070<bob{p}" + QByteArray::number(fresh) + "{p}{pe>");
    EXPECT_TRUE(alice.quiet());
}

TEST_F(ListenPorts, TakenPortIsToldOnceAndTriedAgainQuietly)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(taken.serverPort());
    TReg(alice.ctx).WriteString("Server", "ListenPort", port);
    alice.ctx.timings.refreshMs = 50;
    alice.window = std::make_unique<PeerMain>(alice.ctx);
    PeerMain& a = *alice.window;
    a.Listener().SetListenAddress(NetAddress::LocalHost());
    a.show();
    ASSERT_TRUE(kivWaitFor([&] { return a.Session().State() == SessionState::LoggedOn; }));
    ASSERT_TRUE(kivWaitFor([&] { return a.Unreachable(); }));
    EXPECT_EQ(a.StatusText(0), "Unreachable on port " + port);
    EXPECT_EQ(a.windowTitle(), "alice (Online)");
    const QString notice = TfrmMain::UnreachableNotice(port, 10048);
    EXPECT_TRUE(notice.startsWith("Port " + port + " is in use")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("Listening Ports")) << notice.toStdString();
    EXPECT_EQ(Notices(a), QStringList{notice});

    // Each listing tries again, into the error log only.
    const int tries = Count(alice.errors(), "Starting Listener");
    ASSERT_TRUE(
        kivWaitFor([&] { return Count(alice.errors(), "Starting Listener") >= tries + 2; }));
    EXPECT_EQ(Notices(a), QStringList{notice});
    EXPECT_EQ(a.StatusText(0), "Unreachable on port " + port);

    // Freed, the port listens at the next listing, and the status says so.
    taken.close();
    ASSERT_TRUE(kivWaitFor([&] { return a.Listener().IsListening(); }));
    EXPECT_FALSE(a.Unreachable());
    EXPECT_EQ(a.StatusText(0), "Logged On...");
    EXPECT_EQ(a.Listener().ServerPort(), port.toUInt());
}

// The notice is read in the popup: whatever the port and the cause, it fits the popup's text
// without a line cut off.
TEST_F(ListenPorts, UnreachableNoticeFitsThePopup)
{
    alice.window = std::make_unique<PeerMain>(alice.ctx);
    const struct
    {
        const char* port;
        int error;
        const char* cause;
    } cases[] = {
        {"1", 10048, "is in use"},
        {"65535", 10048, "is in use"},
        {"65535", 10013, "cannot be opened"},
        {"65535", 10049, "cannot be opened"},
        {"65535", 0, "cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + std::to_string(c.error));
        const QString notice = TfrmMain::UnreachableNotice(c.port, c.error);
        EXPECT_TRUE(notice.startsWith(QStringLiteral("Port %1 %2").arg(c.port, c.cause)))
            << notice.toStdString();
        QPointer<TfrmPopInfo> pop = TfrmPopInfo::PopInfo(alice.ctx, alice.window.get(), notice);
        ASSERT_TRUE(pop);
        const QLabel* label = pop->LabInfo;
        EXPECT_EQ(label->text(), notice);
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        pop->close();
    }
}

} // namespace
