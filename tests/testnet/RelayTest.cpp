// What the main server carries between members, and who may use the operator commands.
#include "NetFixture.h"

#include <QTemporaryDir>

using RelayTest = NetFixture;

// One relay check: what one member sends, and the exact line the other member must read.
struct RelayCase
{
    const char* label;
    bool fromAlice; // else from bob, to the other one
    int command;
    QStringList params;
    // The full line expected at the addressee, CR LF included.
    QByteArray delivered;
};

// The "me" fields say carol: the server must write the session's name instead.
TEST_F(RelayTest, DeliversWithTheSendersNameFromItsSession)
{
    const RelayCase cases[] = {
        {"private message",
         true,
         SRV_PM_SEND,
         {"bob", "carol", "grüße{c} bob", "Arial{f}clBlack{f}10{f}0"},
         "  1051<bob{p}alice{p}gr\xc3\xbc\xc3\x9f"
         "e{c} bob{p}Arial{f}clBlack{f}10{f}0{p}{pe>\r\n"},
        {"sound", true, SRV_SOUND_SEND, {"bob", "carol", "7"}, "  1054<bob{p}alice{p}7{p}{pe>\r\n"},
        {"block", false, SRV_PM_BLOCK, {"alice", "carol"}, "  1056<alice{p}bob{p}{pe>\r\n"},
        {"refuse", false, SRV_PM_REFUSE, {"alice", "carol"}, "  1058<alice{p}bob{p}{pe>\r\n"},
        {"chat invite",
         true,
         SRV_CHAT_INVITE,
         {"bob", "3960"},
         "  1071<alice{p}127.0.0.1{p}3960{p}{pe>\r\n"},
        {"cam invite",
         true,
         SRV_CAM_INVITE,
         {"bob", "3961"},
         "  1061<alice{p}127.0.0.1{p}3961{p}{pe>\r\n"},
        {"file invite",
         true,
         SRV_FILE_INVITE,
         {"bob", "3960", "/home/a/pic.jpg", "0"},
         "  1081<alice{p}127.0.0.1{p}3960{p}/home/a/pic.jpg{p}0{p}{pe>\r\n"},
        {"cam view request", true, SRV_CAM_VIEW_REQUEST, {"bob"}, "  1063<alice{p}{pe>\r\n"},
        {"public cam invite", true, SRV_PUBCAM_INVITE, {"bob", "carol"}, "  1067<alice{p}{pe>\r\n"},
    };
    auto alice = member("alice");
    auto bob = member("bob");
    // All cases share the same two sessions and each reads exactly one line, so a stray extra
    // delivery would shift every later case.
    for (const RelayCase& c : cases) {
        SCOPED_TRACE(c.label);
        RawClient& from = c.fromAlice ? *alice : *bob;
        RawClient& to = c.fromAlice ? *bob : *alice;
        from.send(c.command, c.params);
        EXPECT_EQ(to.nextLine(), c.delivered);
    }
    // Too few parameters: dropped rather than relayed into a failure on the other side.
    alice->send(SRV_PM_SEND, {"bob", "alice", "no font"});
    alice->send(SRV_FILE_INVITE, {"bob", "3960", "/x"});
    // The marker follows both short frames from the same sender, so if it is bob's next line,
    // neither short frame delivered anything.
    sendMarker(*alice, "bob");
    EXPECT_TRUE(isMarker(bob->nextLine()));
}

TEST_F(RelayTest, TellsTheSenderWhenTheAddresseeIsOffline)
{
    auto alice = member("alice");
    alice->send(SRV_PM_SEND, {"dave", "alice", "hi", "f"});
    // The "offline" answer, command 1052, names the addressee as it was written in the request.
    EXPECT_EQ(alice->nextLine(), "  1052<dave{p}{pe>\r\n");
    // "Alice" differs only in case from the online "alice", and it still counts as offline.
    alice->send(SRV_SOUND_SEND, {"Alice", "alice", "3"}); // names match exactly
    EXPECT_EQ(alice->nextLine(), "  1052<Alice{p}{pe>\r\n");
    alice->send(SRV_CHAT_INVITE, {"dave", "3960"}); // invitations get no answer
    // The chat invitation gets no answer, so the find request's answer being the next line shows
    // that nothing came back for the invitation.
    alice->send(SRV_FIND_USER, {"dave"});
    EXPECT_EQ(alice->next().command, SRV_USER_NOT_IN_ROOM);
}

TEST_F(RelayTest, CamViewGrantOnlyAnswersARequest)
{
    auto alice = member("alice");
    auto bob = member("bob");
    // A grant with no request pending is dropped, not delivered.
    bob->send(SRV_CAM_VIEW_GRANT, {"alice"}); // nobody asked
    sendMarker(*bob, "alice");
    EXPECT_TRUE(isMarker(alice->nextLine()));

    alice->send(SRV_CAM_VIEW_REQUEST, {"bob"});
    EXPECT_EQ(bob->nextLine(), "  1063<alice{p}{pe>\r\n");
    bob->send(SRV_CAM_VIEW_GRANT, {"alice"});
    EXPECT_EQ(alice->nextLine(), "  1065<bob{p}{pe>\r\n");
    // One request allows one grant; this second grant is dropped like the first.
    bob->send(SRV_CAM_VIEW_GRANT, {"alice"}); // used up
    sendMarker(*bob, "alice");
    EXPECT_TRUE(isMarker(alice->nextLine()));
}

TEST_F(RelayTest, BootsAMemberOnlyForAnOperator)
{
    struct
    {
        const char* booter;
        bool booted;
    } const cases[] = {{"alice", false}, {"carol", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.booter);
        auto booter = member(c.booter);
        auto bob = member("bob");
        booter->send(SRV_BOOT_USER, {"bob"});
        if (c.booted) {
            EXPECT_TRUE(bob->waitClosed());
            EXPECT_FALSE(net.onlineUsers().contains("bob"));
        } else {
            sendMarker(*booter, "bob");
            EXPECT_TRUE(isMarker(bob->nextLine()));
            EXPECT_TRUE(net.onlineUsers().contains("bob"));
        }
        // Both sessions are closed and the count must fall to zero, so the next case starts with
        // nobody online; the booter is still online, so closing it must succeed.
        EXPECT_TRUE(net.closeSession(c.booter));
        net.closeSession("bob");
        EXPECT_TRUE(KivNet::waitUntil([&] { return net.sessionCount() == 0; }));
    }
}

TEST_F(RelayTest, ReloadsTheAccountsFileOnlyForAnOperator)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("accounts.txt");
    // An ASSERT inside this lambda returns only from the lambda, not from the test.
    auto write = [&](const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    write("dave pw-d D4\n");
    // The network loads the first content; the second write adds erin, who can log on only after
    // the file is read again.
    ASSERT_TRUE(net.loadAccounts(path));
    write("dave pw-d D4\nerin pw-e E5\n");

    auto alice = member("alice");
    // A reload from a non-operator gets no answer. The find request behind it is answered, which
    // shows the server has handled the reload by the time that answer arrives.
    alice->send(SRV_RELOAD, {});
    alice->send(SRV_FIND_USER, {"x"});
    ASSERT_EQ(alice->next().command, SRV_USER_NOT_IN_ROOM); // no answer to the reload
    EXPECT_EQ(net.reloadCount(), 0);

    auto carol = member("carol");
    carol->send(SRV_RELOAD, {});
    // The reload is handled on the server's side, so the test polls the counter instead of reading
    // an answer.
    ASSERT_TRUE(KivNet::waitUntil([&] { return net.reloadCount() == 1; }));
    RawClient erin;
    // erin can log on only because carol's reload read the rewritten file.
    EXPECT_TRUE(erin.logOn(net.port(), "erin", "pw-e", "E5").startsWith("  1002<erin{u}"));
}
