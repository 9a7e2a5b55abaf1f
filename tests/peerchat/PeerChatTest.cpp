// Two members on the test network, each with its own main window and peer listener: a
// private chat invitation through the server, the request dialog's "Yes", the chat link
// between the two listeners' sides, and the other invitations through the same dialog.

#include "PeerChatSupport.h"

#include "fakes/FreePort.h"
#include "fakes/TestMain.h"
#include "ui/conversation/PMUnit.h"
#include "ui/main/Popinfo.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

class TwoMembers : public TwoMemberNet<PeerMember>
{
protected:
    void TearDown() override
    {
        EXPECT_TRUE(alice.quiet());
        EXPECT_TRUE(bob.quiet());
    }

    // The frames that `user` sent from `from` on.
    QList<NetFrame> framesFrom(const QString& user, qsizetype from) const
    {
        QList<NetFrame> sent;
        for (qsizetype i = from; i < net.frames().size(); ++i) {
            if (net.frames()[i].user == user)
                sent << net.frames()[i];
        }
        return sent;
    }

    // Waits until alice (`a`) has a chat with bob and bob (`b`) one with alice, both past the
    // acceptance.
    static bool bothChatting(TfrmMain& a, TfrmMain& b)
    {
        return kivWaitFor([&] {
            TfrmPChat* toBob = ChatWith(a, "bob");
            TfrmPChat* toAlice = ChatWith(b, "alice");
            return toBob && toAlice && toBob->Authorized() && toAlice->Authorized();
        });
    }

    // Waits until bob has handled everything the server sent him so far: a granted cam view
    // goes through no policy, and its viewer is recorded once it is handled.
    bool bobCaughtUp(PeerMain& b)
    {
        const QString marker = "pubcam marker" + QString::number(++m_markers);
        if (!net.sendRaw("bob", TPar::BuildFrame(SRV_CAM_VIEW_GRANTED, marker.mid(7) + "{p}")))
            return false;
        const bool done = kivWaitFor([&] { return b.calls.contains(marker); });
        b.calls.removeAll(marker);
        return done;
    }

private:
    int m_markers = 0;
};

void closeNotices(TfrmMain& main)
{
    for (TfrmPopInfo* popup : main.findChildren<TfrmPopInfo*>())
        popup->close();
    Settle();
}

// --- The chat, end to end --------------------------------------------------------------------

struct InviteWay
{
    const char* name;
    std::function<void(TfrmMain&)> invite; // alice invites bob
    bool inviterCloses;                    // else the invited member closes first
};

void PrintTo(const InviteWay& w, std::ostream* os)
{
    *os << w.name;
}

class ChatInvitation : public TwoMembers, public ::testing::WithParamInterface<InviteWay>
{
};

TEST_P(ChatInvitation, YesOpensAChatOnBothSidesThatCarriesTextUntilOneCloses)
{
    PeerMain& a = alice.logOn(net);
    PeerMain& b = bob.logOn(net);

    const qsizetype mark = net.frames().size();
    GetParam().invite(a);
    const auto sent = net.waitForFrame(
        [](const NetFrame& f) { return f.user == "alice" && f.command == SRV_CHAT_INVITE; }, 5000,
        mark);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->raw, "  1070<bob{p}" + QByteArray::number(alice.listenPort) + "{p}{pe>");
    EXPECT_EQ(Notices(a), QStringList{"A private chat invitation was sent to bob"});
    EXPECT_TRUE(a.Listener().Invitees().Contains("bob"));

    ASSERT_TRUE(kivWaitFor([&] { return OpenRequests(b).size() == 1; }));
    QPointer<TfrmRequest> dialog = OpenRequests(b).first();
    EXPECT_EQ(dialog->windowTitle(), "alice Chat Invitation");
    EXPECT_EQ(dialog->LabReq->text(), "alice has invited you to join a private chat conversation.");
    EXPECT_EQ(dialog->Request().address, "127.0.0.1");
    EXPECT_EQ(dialog->Request().port, QString::number(alice.listenPort));
    EXPECT_EQ(ChatWindowCount(b), 0);
    EXPECT_EQ(ChatWindowCount(a), 0);

    dialog->Button1->click();
    Settle();
    EXPECT_TRUE(dialog.isNull());
    ASSERT_TRUE(bothChatting(a, b));
    QPointer<TfrmPChat> toBob = ChatWith(a, "bob");
    QPointer<TfrmPChat> toAlice = ChatWith(b, "alice");
    EXPECT_EQ(ChatWindowCount(a), 1);
    EXPECT_EQ(ChatWindowCount(b), 1);
    // Both registered with their main windows, found by name.
    EXPECT_EQ(a.FindForm("frmPChat"), toBob.data());
    EXPECT_EQ(b.FindForm("frmPChat"), toAlice.data());
    EXPECT_EQ(toBob->parentWidget(), &a);
    EXPECT_EQ(toAlice->parentWidget(), &b);
    EXPECT_EQ(toBob->FMyName, "alice");
    EXPECT_EQ(toAlice->FMyName, "bob");
    EXPECT_EQ(toBob->windowTitle(), "bob Private Chat");
    EXPECT_EQ(toAlice->windowTitle(), "alice - Private Chat");
    EXPECT_EQ(ViewLines(toBob), QStringList{"Chatting with bob"});
    EXPECT_EQ(ViewLines(toAlice),
              (QStringList{"Connecting to alice", "Connected to alice waiting for authorization...",
                           "Chatting with alice"}));
    // The chat used the invitation up.
    EXPECT_EQ(a.Listener().Invitees().Count(), 0);

    ASSERT_TRUE(toAlice->SendText("hello alice"));
    ASSERT_TRUE(kivWaitFor([&] { return ViewHasLine(toBob, "bob: hello alice"); }));
    ASSERT_TRUE(toBob->SendText("hi bob"));
    ASSERT_TRUE(kivWaitFor([&] { return ViewHasLine(toAlice, "alice: hi bob"); }));

    QPointer<TfrmPChat> closing = GetParam().inviterCloses ? toBob : toAlice;
    QPointer<TfrmPChat> staying = GetParam().inviterCloses ? toAlice : toBob;
    closing->close();
    Settle();
    EXPECT_TRUE(closing.isNull());
    ASSERT_TRUE(kivWaitFor([&] { return staying && !staying->LinkConnected(); }));
    EXPECT_EQ(ViewLines(staying).last(), "Connection Closed");
    EXPECT_TRUE(staying->isVisible());
    EXPECT_EQ(staying->StatusText(), "Connection Closed...");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ChatInvitation,
    ::testing::Values(InviteWay{"MainWindow", [](TfrmMain& a) { a.InviteToPrivateChat("bob"); },
                                true},
                      // The private message window's "Private Chat" button must record the invitee
                      // too, or the listener refuses bob's connection.
                      InviteWay{"PMWindowButton",
                                [](TfrmMain& a) {
                                    a.OpenPMWindow("bob");
                                    TfrmPM* pm = a.FindPMWindow("bob");
                                    ASSERT_NE(pm, nullptr);
                                    pm->ActionPChat->trigger();
                                },
                                false}),
    [](const ::testing::TestParamInfo<InviteWay>& info) { return std::string(info.param.name); });

// Text typed with the frames' own marks in it reaches the partner as typed, both sides show
// the same line, and the link stays up (a "{pe>" sent as it stood cut the frame, and the
// partner's window closed the link). A typed "{c}" is the escape of a comma on both sides.
TEST_F(TwoMembers, TypedMarksReachThePartnerAsTypedAndTheLinkStays)
{
    PeerMain& a = alice.logOn(net);
    PeerMain& b = bob.logOn(net);
    a.InviteToPrivateChat("bob");
    ASSERT_TRUE(kivWaitFor([&] { return OpenRequests(b).size() == 1; }));
    OpenRequests(b).first()->Button1->click();
    Settle();
    ASSERT_TRUE(bothChatting(a, b));
    QPointer<TfrmPChat> toBob = ChatWith(a, "bob");
    QPointer<TfrmPChat> toAlice = ChatWith(b, "alice");
    struct Typed
    {
        bool fromAlice;
        QString typed;
        QString shown;
    };
    const Typed cases[] = {
        {true, "a {pe> b", "a {pe> b"},
        {true, "x{p}y{p}", "x{p}y{p}"},
        {false, "{p}{pe>{rm}{{p}}", "{p}{pe>{rm}{{p}}"},
        {true, "one, two {c}", "one, two ,"},
        {false, "after all that", "after all that"},
    };
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TfrmPChat* from = c.fromAlice ? toBob.data() : toAlice.data();
        TfrmPChat* to = c.fromAlice ? toAlice.data() : toBob.data();
        const QString line = (c.fromAlice ? "alice: " : "bob: ") + c.shown;
        QTest::keyClicks(from->MemoOut, c.typed);
        ASSERT_EQ(from->MemoOut->toPlainText(), c.typed);
        QTest::keyClick(from->MemoOut, Qt::Key_Return);
        ASSERT_TRUE(kivWaitFor([&] { return ViewHasLine(to, line); }))
            << ViewLines(to).join('\n').toStdString();
        EXPECT_EQ(ViewLines(from).last(), line);
        EXPECT_EQ(ViewLines(to).last(), line);
        EXPECT_TRUE(toBob->LinkConnected());
        EXPECT_TRUE(toAlice->LinkConnected());
    }
}

// --- Policy and the one-dialog-per-request rule ---------------------------------------------

TEST_F(TwoMembers, PolicyDecidesWhetherADialogOpensAndNothingIsEverSentBack)
{
    PeerMain& a = alice.logOn(net);
    PeerMain& b = bob.logOn(net);
    struct Row
    {
        const char* what;
        int status;
        bool isFriend;
        bool blocked;
        bool dialog;
    };
    const Row rows[] = {
        {"all", 0, false, false, true},
        {"friends only, a friend", 1, true, false, true},
        {"friends only, not a friend", 1, false, false, false},
        {"none, a friend", 2, true, false, false},
        {"all, blocked", 0, false, true, false},
        {"friends only, a blocked friend", 1, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        b.DataMod().Unblock("alice");
        b.DataMod().RemoveFriend("alice");
        if (row.isFriend) {
            ASSERT_TRUE(b.DataMod().AddFriend("alice", "0", "1"));
        }
        if (row.blocked) {
            ASSERT_TRUE(b.DataMod().Block("alice"));
        }
        b.Settings().FMsgStatus = row.status;

        const qsizetype mark = net.frames().size();
        a.InviteToPrivateChat("bob");
        ASSERT_TRUE(net.waitForFrame(SRV_CHAT_INVITE, 5000, mark));
        ASSERT_TRUE(bobCaughtUp(b));
        ASSERT_EQ(OpenRequests(b).size(), row.dialog ? 1 : 0);
        if (row.dialog) {
            // "No" answers nothing either.
            OpenRequests(b).first()->Button2->click();
            Settle();
            EXPECT_TRUE(OpenRequests(b).isEmpty());
        }
        QTest::qWait(50);
        const QList<NetFrame> answers = framesFrom("bob", mark);
        EXPECT_TRUE(answers.isEmpty()) << answers.first().raw.toStdString();
        EXPECT_EQ(ChatWindowCount(b), 0);
    }
    EXPECT_EQ(ChatWindowCount(a), 0);
}

TEST_F(TwoMembers, EveryInvitationHasADialogOfItsOwn)
{
    PeerMain& a = alice.logOn(net);
    PeerMain& b = bob.logOn(net);
    a.InviteToPrivateChat("bob");
    a.InviteToPrivateChat("bob");
    EXPECT_EQ(Notices(a).size(), 2);
    EXPECT_EQ(a.Listener().Invitees().Count(), 2);
    ASSERT_TRUE(kivWaitFor([&] { return OpenRequests(b).size() == 2; }));

    // Refusing one leaves the other open; its "Yes" still opens the chat.
    OpenRequests(b).first()->Button2->click();
    Settle();
    ASSERT_EQ(OpenRequests(b).size(), 1);
    OpenRequests(b).first()->Button1->click();
    ASSERT_TRUE(bothChatting(a, b));
    EXPECT_TRUE(OpenRequests(b).isEmpty());
    // One invitation used, one still waiting for a chat.
    EXPECT_EQ(a.Listener().Invitees().Count(), 1);
    EXPECT_EQ(ChatWindowCount(a), 1);
    EXPECT_EQ(ChatWindowCount(b), 1);
}

// --- The listener at the main window ---------------------------------------------------------

// A client that opens a chat to a listener by hand.
class RawChatOpener
{
public:
    // Connects, waits for the greeting and sends 3001 with the name; false without greeting.
    bool open(quint16 port, const QByteArray& name)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_in += m_socket.readAll(); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (!kivWaitFor([&] { return m_in.contains("  3000<{pe>\r\n"); }))
            return false;
        m_socket.write("  3001<" + name + "{pe>\r\n");
        return true;
    }
    bool waitClosed()
    {
        return kivWaitFor([&] { return m_socket.state() == QAbstractSocket::UnconnectedState; });
    }
    bool waitFor(const QByteArray& line)
    {
        return kivWaitFor([&] { return m_in.contains(line); });
    }

private:
    QTcpSocket m_socket;
    QByteArray m_in;
};

TEST_F(TwoMembers, OnlyAnInvitedUserGetsAChatWindowAndOnlyOncePerInvitation)
{
    PeerMain& a = alice.logOn(net);

    RawChatOpener uninvited;
    ASSERT_TRUE(uninvited.open(alice.listenPort, "bob"));
    EXPECT_TRUE(uninvited.waitClosed());
    EXPECT_EQ(ChatWindowCount(a), 0);

    // bob is offline: the invitation goes out all the same and is honoured.
    a.InviteToPrivateChat("bob");
    RawChatOpener invited;
    ASSERT_TRUE(invited.open(alice.listenPort, "Bob"));
    EXPECT_TRUE(invited.waitFor("  3002<{pe>\r\n"));
    ASSERT_TRUE(kivWaitFor([&] { return ChatWith(a, "Bob") != nullptr; }));
    EXPECT_EQ(ChatWith(a, "Bob")->windowTitle(), "Bob Private Chat");

    RawChatOpener again;
    ASSERT_TRUE(again.open(alice.listenPort, "bob"));
    EXPECT_TRUE(again.waitClosed());
    EXPECT_EQ(ChatWindowCount(a), 1);
    // The listener keeps listening through all of it.
    EXPECT_EQ(a.Listener().ServerPort(), alice.listenPort);
}

// --- The other invitations through the same dialog ------------------------------------------

TEST_F(TwoMembers, OtherInvitationsReachTheDialogAndItsYesStartsTheirKind)
{
    // alice's cam is set up (the WebCam key) and her private cam server gets a free port:
    // the private cam invitation goes out only while it listens.
    {
        TReg reg(alice.ctx);
        reg.WriteBool("WebCam", "MustRequest", false);
        reg.WriteString("Server", "CamListenPort", QString::number(FreePort()));
    }
    PeerMain& a = alice.logOn(net);
    PeerMain& b = bob.logOn(net);
    const QString listenPort = QString::number(alice.listenPort);
    const QString camPort = a.Settings().FCamListenPort;
    struct Row
    {
        const char* what;
        std::function<void()> send; // alice's action
        int command;                // what alice sends
        QString notice;             // alice's notice; empty: none
        QString caption, text, question;
        QStringList bobCalls;   // what bob's "Yes" starts here
        int bobSends;           // what bob's "Yes" sends; 0: nothing
        QStringList aliceCalls; // what reaches alice after it
    };
    const QString accept = "Would you like to accept this invitation?";
    const Row rows[] = {
        {"private cam",
         [&] { a.InviteToPrivateCam("bob"); },
         SRV_CAM_INVITE,
         "A private cam invitation was sent to bob",
         "alice Cam Invitation",
         "alice has invited you to view their private cam.",
         accept,
         {"cam alice 127.0.0.1 " + camPort},
         0,
         {}},
        {"file",
         [&] { a.InviteToFileTransfer("bob", "/home/alice/a b.zip", tkPackage); },
         SRV_FILE_INVITE,
         "A file transfer invitation was sent to bob",
         "alice Transfer Invitation",
         "alice has invited you to receive a file or group of files.",
         accept,
         {"file alice 127.0.0.1 " + listenPort + " /home/alice/a b.zip 1"},
         0,
         {}},
        {"cam view request",
         [&] {
             alice.prompts.messages.enqueue(Prompts::Answer::Yes);
             a.RequestCamView("bob");
         },
         SRV_CAM_VIEW_REQUEST,
         "bob was sent a request to view cam.",
         "alice Cam Request",
         "alice has requested to view your public cam.",
         "Would you like to grant the request?",
         {},
         SRV_CAM_VIEW_GRANT,
         {"pubcam bob"}},
        {"public cam, from the private message window",
         [&] {
             a.OpenPMWindow("bob");
             a.FindPMWindow("bob")->ActionCam->trigger();
         },
         SRV_PUBCAM_INVITE,
         {},
         "alice Cam Invitation",
         "alice has invited you to view their public cam.",
         accept,
         {"pubcam alice"},
         0,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        closeNotices(a);
        a.calls.clear();
        b.calls.clear();
        const qsizetype mark = net.frames().size();
        row.send();
        ASSERT_TRUE(net.waitForFrame(
            [&](const NetFrame& f) { return f.user == "alice" && f.command == row.command; }, 5000,
            mark));
        EXPECT_EQ(Notices(a), row.notice.isEmpty() ? QStringList() : QStringList{row.notice});

        ASSERT_TRUE(kivWaitFor([&] { return OpenRequests(b).size() == 1; }));
        QPointer<TfrmRequest> dialog = OpenRequests(b).first();
        EXPECT_EQ(dialog->windowTitle(), row.caption);
        EXPECT_EQ(dialog->LabReq->text(), row.text);
        EXPECT_EQ(dialog->Label1->text(), row.question);

        const qsizetype beforeYes = net.frames().size();
        dialog->Button1->click();
        Settle();
        EXPECT_TRUE(dialog.isNull());
        EXPECT_EQ(b.calls, row.bobCalls);
        if (row.bobSends) {
            const auto answer = net.waitForFrame(
                [&](const NetFrame& f) { return f.user == "bob" && f.command == row.bobSends; },
                5000, beforeYes);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->raw, QByteArray("  1064<alice{p}{pe>"));
        }
        if (!row.aliceCalls.isEmpty()) {
            EXPECT_TRUE(kivWaitFor([&] { return a.calls == row.aliceCalls; }))
                << a.calls.join(',').toStdString();
        }
        QTest::qWait(50);
        const QList<NetFrame> fromBob = framesFrom("bob", beforeYes);
        EXPECT_EQ(fromBob.size(), row.bobSends ? 1 : 0);
        EXPECT_EQ(ChatWindowCount(b), 0);
    }
}

} // namespace
