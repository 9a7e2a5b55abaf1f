// The main server's own answers: greeting, logon, listings, refresh, rooms, the frame limit
// and the hooks tests use.
#include "NetFixture.h"

#include "testnet/MainServer.h"

using MainServerTest = NetFixture;

TEST_F(MainServerTest, GreetsEveryConnectionFirstAndLogsWhatItSent)
{
    // The greeting carries two params, a build and an address, and each connection gets it before
    // sending anything.
    const QByteArray hello = "  1000<150{p}http://127.0.0.1:8080/kivsetup.exe{p}{pe>\r\n";
    RawClient first, second;
    ASSERT_TRUE(first.connectTo(net.port()));
    ASSERT_TRUE(second.connectTo(net.port()));
    EXPECT_EQ(first.nextLine(), hello);
    EXPECT_EQ(second.nextLine(), hello);
    // Both raw clients count as sessions although neither has logged on.
    EXPECT_EQ(net.sessionCount(), 2);

    // member() logs on through a new client; its sent log has two frames, the greeting before the
    // logon and the listing, so frames sent before logon are filed under the name the session
    // takes later.
    auto alice = member("alice", "1", "2");
    const QList<QByteArray> sent = net.sentTo("alice");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0], hello);
    // The own entry is name, rating, gender and cam status joined by {u} and ended by {ue}, and
    // the room part between the {p} separators is empty.
    EXPECT_EQ(sent[1], "  1002<alice{u}1{u}2{u}0{ue}{p}{p}{pe>\r\n");
}

// One logon attempt; accepted says whether the answer is the listing or a one-item server message.
struct LogonCase
{
    const char* label;
    QStringList params; // name, password, rating, gender, auth
    bool accepted;
};

TEST_F(MainServerTest, LogonIsCheckedAgainstTheAccount)
{
    // Each refused case breaks one thing: the name is matched with its case, the auth code is
    // required, and a rating holding a listing marker is refused.
    const LogonCase cases[] = {
        {"bad password", {"alice", "pw-b", "1", "2", "A1"}, false},
        {"bad auth code", {"alice", "pw-a", "1", "2", "B2"}, false},
        {"unknown name", {"dave", "pw-a", "1", "2", "A1"}, false},
        {"name in other case", {"Alice", "pw-a", "1", "2", "A1"}, false},
        {"no auth code", {"alice", "pw-a", "1", "2"}, false},
        {"rating no number", {"alice", "pw-a", "x{u}", "2", "A1"}, false},
        {"good", {"alice", "pw-a", "1", "2", "A1"}, true}, // last: it stays online
    };
    for (const LogonCase& c : cases) {
        SCOPED_TRACE(c.label);
        RawClient client;
        ASSERT_TRUE(client.connectTo(net.port()));
        // The greeting is read off first, so the next line is the answer to the logon.
        ASSERT_EQ(client.next().command, SRV_HELLO);
        client.send(SRV_LOGON, c.params);
        const QByteArray answer = client.nextLine();
        if (c.accepted) {
            EXPECT_EQ(answer, "  1002<alice{u}1{u}2{u}0{ue}{p}{p}{pe>\r\n");
            EXPECT_EQ(net.onlineUsers(), QStringList{"alice"});
        } else {
            const CommandFrame::Line line = CommandFrame::ParseLine(answer);
            EXPECT_EQ(line.command, SRV_MESSAGE);
            const auto items = CommandFrame::SplitParams(line.params);
            ASSERT_EQ(items.size(), 1);
            EXPECT_FALSE(items[0].isEmpty());
            EXPECT_TRUE(net.onlineUsers().isEmpty());
        }
    }
}

TEST_F(MainServerTest, ListsEveryMemberWithTheOwnEntryFirstAndTheRooms)
{
    net.addRoom("Lobby", 0);
    auto alice = member("alice", "1", "1");
    auto bob = member("bob", "0", "2");
    bob->send(SRV_REFRESH, {"0", "0"});
    // Asked by bob, bob's entry comes before alice's although alice logged on first; rooms follow
    // as {rm}-separated fields ended by {re}.
    EXPECT_EQ(bob->nextLine(), "  1002<bob{u}0{u}2{u}0{ue}alice{u}1{u}1{u}0{ue}{p}"
                               "Lobby{rm}0{rm}0{rm}0{re}{p}{pe>\r\n");
}

TEST_F(MainServerTest, RepeatedLogonIsAnsweredLikeAFirstOne)
{
    auto alice = member("alice");
    alice->send(SRV_LOGON, {"alice", "pw-a", "2", "1", "A1"});
    // The listing carries the rating and gender of this logon, 2 and 1, not those of the first.
    EXPECT_EQ(alice->nextLine(), "  1002<alice{u}2{u}1{u}0{ue}{p}{p}{pe>\r\n");

    // The member edited the logon information: the session now is bob.
    alice->send(SRV_LOGON, {"bob", "pw-b", "0", "2", "B2"});
    EXPECT_EQ(alice->nextLine(), "  1002<bob{u}0{u}2{u}0{ue}{p}{p}{pe>\r\n");
    // The session took bob's name, so alice is no longer listed as online.
    EXPECT_EQ(net.onlineUsers(), QStringList{"bob"});

    alice->send(SRV_LOGON, {"bob", "wrong", "0", "2", "B2"});
    EXPECT_EQ(alice->next().command, SRV_MESSAGE);
    // A refused repeat logon leaves no one online from this session.
    EXPECT_TRUE(net.onlineUsers().isEmpty());
}

TEST_F(MainServerTest, NewerLogonOfAMemberClosesTheOlderSession)
{
    auto older = member("alice");
    auto newer = member("alice");
    EXPECT_TRUE(older->waitClosed());
    EXPECT_EQ(net.onlineUsers(), QStringList{"alice"});
    newer->send(SRV_FIND_USER, {"bob"});
    // The newer session still gets answers; bob is not connected here, so the lookup says he is
    // not in a room.
    EXPECT_EQ(newer->next().command, SRV_USER_NOT_IN_ROOM);
}

TEST_F(MainServerTest, IgnoresEverythingBeforeLogonButTheLogon)
{
    auto bob = member("bob");
    RawClient stranger;
    ASSERT_TRUE(stranger.connectTo(net.port()));
    ASSERT_EQ(stranger.next().command, SRV_HELLO);
    stranger.send(SRV_PM_SEND, {"bob", "alice", "forged", "f"});
    stranger.send(SRV_REFRESH, {"0", "1"});
    stranger.send(SRV_FIND_USER, {"bob"});
    stranger.send(SRV_LOGON, {"alice", "pw-a", "0", "0", "A1"});
    // The first reply is the logon's listing, so the refresh and the lookup sent before it got no
    // answer at all.
    EXPECT_EQ(stranger.next().command, SRV_LISTS);
    stranger.send(SRV_FIND_USER, {"bob"});
    EXPECT_EQ(stranger.next().command, SRV_USER_NOT_IN_ROOM); // no answer was queued before
    sendMarker(stranger, "bob");
    // The marker is bob's next line, so the forged private message was never relayed to him.
    EXPECT_TRUE(isMarker(bob->nextLine()));
    const auto forged = net.waitForFrame(SRV_PM_SEND);
    ASSERT_TRUE(forged);
    // The frame log still records the forged frame, with no user because its sender had not logged
    // on.
    EXPECT_TRUE(forged->user.isEmpty());
    EXPECT_EQ(forged->paramList, QStringList({"bob", "alice", "forged", "f"}));
}

TEST_F(MainServerTest, RefreshListsTheCamStatusItReceived)
{
    auto alice = member("alice", "1", "1");
    auto bob = member("bob", "0", "2");
    // Refresh params are rating and cam status; alice's own entry now shows rating 2 and cam 1.
    alice->send(SRV_REFRESH, {"2", "1"});
    EXPECT_EQ(alice->nextLine(), "  1002<alice{u}2{u}1{u}1{ue}bob{u}0{u}2{u}0{ue}{p}{p}{pe>\r\n");
    alice->send(SRV_REFRESH, {"2", "junk"}); // not a number: the status stays
    EXPECT_EQ(alice->next().command, SRV_LISTS);
    EXPECT_EQ(net.camStatus("alice"), "1");
    bob->send(SRV_REFRESH, {"0", "0"});
    // Bob's listing shows alice's updated entry after his own.
    EXPECT_TRUE(bob->nextLine().contains("{ue}alice{u}2{u}1{u}1{ue}{p}"));
}

TEST_F(MainServerTest, RoomsAreCreatedListedAndFound)
{
    auto alice = member("alice");
    auto bob = member("bob");
    // The first param names carol, yet the reply lists alice, the sender, as the room's fourth
    // field.
    alice->send(SRV_CREATE_ROOM, {"carol", "Den", "2", "Hi{c} all"});
    EXPECT_EQ(alice->nextLine(),
              "  1031<Den{p}Den{rm}2{rm}1{rm}alice{rm}Hi{c} all{rm}0{re}{p}{pe>\r\n");
    // Names match without case, and the reply keeps the first room's spelling, fields and topic.
    alice->send(SRV_CREATE_ROOM, {"alice", "den", "0", "taken"}); // exists: named back
    EXPECT_TRUE(alice->nextLine().startsWith("  1031<Den{p}Den{rm}2{rm}1{rm}alice{rm}Hi{c} all"));
    // A name holding the {re} entry marker is refused with a server message.
    alice->send(SRV_CREATE_ROOM, {"alice", "a{re}b", "0", ""});
    EXPECT_EQ(alice->next().command, SRV_MESSAGE);

    bob->send(SRV_FIND_USER, {"alice"});
    EXPECT_EQ(bob->nextLine(), "  1039<alice{p}{pe>\r\n");
    net.setMemberRoom("alice", "Den");
    bob->send(SRV_FIND_USER, {"alice"});
    EXPECT_EQ(bob->nextLine(), "  1038<alice{p}Den{p}{pe>\r\n");
    bob->send(SRV_REFRESH, {"0", "0"});
    // After setMemberRoom the last field of Den's entry went from 0 to 1, matching the room lookup
    // above.
    EXPECT_TRUE(bob->nextLine().contains("{p}Den{rm}2{rm}1{rm}alice{rm}Hi{c} all{rm}1{re}{p}"));
}

TEST_F(MainServerTest, NoFrameOver8191BytesListingsCutToWholeEntries)
{
    const QString pad(60, QChar('r'));
    // 300 names of more than 60 characters each make the full listing far longer than 8191 bytes.
    for (int i = 0; i < 300; ++i)
        net.addRoom(pad + QString::number(i), i % 3);
    auto alice = member("alice");
    alice->send(SRV_REFRESH, {"0", "0"});
    const QByteArray lists = alice->nextLine();
    EXPECT_LE(lists.size(), 8191);
    EXPECT_GT(lists.size(), 8191 - 100); // cut, not emptied
    EXPECT_TRUE(lists.startsWith("  1002<alice{u}0{u}0{u}0{ue}{p}"));
    EXPECT_TRUE(lists.endsWith("{re}{p}{pe>\r\n"));
    const QStringList items = CommandFrame::SplitParams(CommandFrame::ParseLine(lists).params);
    ASSERT_EQ(items.size(), 2);
    const QStringList rooms = items[1].split("{re}", Qt::SkipEmptyParts);
    ASSERT_LT(rooms.size(), 300);
    // The last kept room has the index of its position, so rooms are kept in order from the start
    // and the cut falls between whole entries.
    EXPECT_EQ(rooms.last(), pad + QString::number(rooms.size() - 1) + "{rm}" +
                                QString::number((rooms.size() - 1) % 3) + "{rm}0{rm}0");

    // A relayed frame that would grow past the limit is dropped, not cut.
    auto bob = member("bob");
    QByteArray frame =
        CommandFrame::BuildFrame(SRV_PM_SEND, RawClient::params({"bob", "x", "", "f"}));
    // Sized so that alice's frame is 8190 bytes, within the limit; the relayed frame is 4 bytes
    // longer, matching "alice" in place of the one-character "x", so 8194 passes 8191.
    const QString text(8190 - frame.size(), QChar('t'));
    alice->send(SRV_PM_SEND, {"bob", "x", text, "f"}); // 8190 bytes; relayed as alice: 8194
    sendMarker(*alice, "bob");
    // The marker is bob's next line, so the oversized relay was dropped entirely.
    EXPECT_TRUE(isMarker(bob->nextLine()));

    // Unless a test asks for long lines.
    net.setMaxFrameBytes(1 << 20);
    alice->send(SRV_REFRESH, {"0", "0"});
    const QByteArray full = alice->nextLine();
    // With the limit raised, every one of the 300 room entries is listed.
    EXPECT_EQ(full.count("{re}"), 300);
}

TEST_F(MainServerTest, RepliesToLogonAndRefreshCanBeHeldOrDelayed)
{
    net.setHoldReplies(true);
    RawClient alice;
    ASSERT_TRUE(alice.connectTo(net.port()));
    ASSERT_EQ(alice.next().command, SRV_HELLO);
    alice.send(SRV_LOGON, {"alice", "pw-a", "0", "0", "A1"});
    // Waiting for the logon frame makes sure the server read it before the lookup.
    ASSERT_TRUE(net.waitForFrame(SRV_LOGON));
    alice.send(SRV_FIND_USER, {"bob"}); // not held
    // The lookup is answered while the logon's listing is held, so holding affects only logon and
    // refresh replies.
    EXPECT_EQ(alice.next().command, SRV_USER_NOT_IN_ROOM);
    net.setHoldReplies(false);
    // Releasing the hold delivers the listing that waited.
    EXPECT_EQ(alice.next().command, SRV_LISTS);

    // Long enough that the second frame arrives within it even on a loaded machine.
    net.delayReplies(1000);
    alice.send(SRV_REFRESH, {"0", "0"});
    alice.send(SRV_FIND_USER, {"bob"});
    EXPECT_EQ(alice.next().command, SRV_USER_NOT_IN_ROOM);
    // The delayed listing comes after the lookup's answer, although the refresh was sent first.
    EXPECT_EQ(alice.next().command, SRV_LISTS);
}

TEST_F(MainServerTest, ReadsFramesHoweverTheyAreSplit)
{
    RawClient alice;
    ASSERT_TRUE(alice.connectTo(net.port()));
    ASSERT_EQ(alice.next().command, SRV_HELLO);
    const QByteArray logon =
        CommandFrame::BuildFrame(SRV_LOGON, RawClient::params({"alice", "pw-a", "0", "0", "A1"}));
    for (char c : logon) {
        alice.sendBytes(QByteArray(1, c));
        // A 1 ms pause after each byte gives the bytes of the frame a chance to arrive in separate
        // reads.
        KivNet::waitUntil([] { return false; }, 1);
    }
    EXPECT_EQ(alice.next().command, SRV_LISTS);
    // Two frames in one write, the second without its line end yet.
    const QByteArray find = CommandFrame::BuildFrame(SRV_FIND_USER, "bob{p}");
    // The first frame is whole; the second is only its first 5 bytes and must wait for the rest.
    alice.sendBytes(find + find.left(5));
    EXPECT_EQ(alice.next().command, SRV_USER_NOT_IN_ROOM);
    alice.sendBytes(find.mid(5));
    // The remaining bytes complete the buffered part, and the second lookup is answered.
    EXPECT_EQ(alice.next().command, SRV_USER_NOT_IN_ROOM);
}

TEST_F(MainServerTest, SendsRawBytesAndClosesSessionsOnRequest)
{
    auto alice = member("alice");
    // The bytes go out as given, without any framing added.
    EXPECT_TRUE(net.sendRaw("alice", "junk without number\r\n"));
    EXPECT_EQ(alice->nextLine(), "junk without number\r\n");
    // dave has no session, so there is nowhere to send.
    EXPECT_FALSE(net.sendRaw("dave", "x\r\n"));
    EXPECT_TRUE(net.closeSession("alice"));
    EXPECT_TRUE(alice->waitClosed());
    // The session count drops only once the server handles the close, so it is polled.
    EXPECT_TRUE(KivNet::waitUntil([&] { return net.sessionCount() == 0; }));
    EXPECT_TRUE(net.onlineUsers().isEmpty());
}

// A long try keeps its memory: the logs hold only what a test asked for, and then only the
// newest frames up to the bytes it allowed.
TEST_F(MainServerTest, KeepsItsLogsOnlyWhenAskedAndThenBounded)
{
    auto alice = member("alice");
    const auto weight = [](const QList<NetFrame>& frames) {
        qsizetype bytes = 0;
        for (const NetFrame& f : frames)
            bytes += f.raw.size();
        return bytes;
    };
    constexpr qsizetype Limit = 4096;
    net.keepLogs(Limit);
    QByteArray last;
    for (int i = 0; i < 200; ++i) {
        // The rating cycles 0, 1, 2; the last refresh, i = 199, sends 199 % 3 = 1, the frame
        // checked below.
        alice->send(SRV_REFRESH, {QString::number(i % 3), "0"});
        last = alice->nextLine();
        ASSERT_TRUE(last.startsWith("  1002<")) << i;
    }
    ASSERT_FALSE(net.frames().isEmpty());
    // Fewer than 200 frames remain, so the oldest were dropped to stay within the limit.
    EXPECT_LT(net.frames().size(), 200);
    EXPECT_LE(weight(net.frames()), Limit);
    EXPECT_EQ(net.frames().last().raw, "  1011<1{p}0{p}{pe>") << "the newest are the ones kept";
    EXPECT_EQ(net.sentLog().last().bytes, last);
    qsizetype sent = 0;
    for (const SentFrame& f : net.sentLog())
        sent += f.bytes.size();
    EXPECT_LE(sent, Limit);

    // Stopped: nothing is kept, and what was is gone.
    net.keepLogs(0);
    alice->send(SRV_REFRESH, {"0", "0"});
    ASSERT_EQ(alice->next().command, SRV_LISTS);
    net.keepLogs();
    EXPECT_TRUE(net.frames().isEmpty());
    // Logs turned back on start empty: the refresh sent while they were off was never recorded.
    EXPECT_TRUE(net.sentLog().isEmpty());
}
