// The room service on the main server's port, as bare clients see it: who may join, what a
// join is answered with, what it relays unchanged, arrivals and departures, the owner's
// warnings and boots, and the counts and answers of the main server that follow.
#include "NetFixture.h"

#include <memory>

namespace {

class RoomServiceTest : public NetFixture
{
protected:
    void SetUp() override
    {
        NetFixture::SetUp();
        net.addRoom("Lobby", 0, "Hi, all\r\nwelcome");
    }

    // A room link: greeted like a server session, then the join.
    std::unique_ptr<RawClient> link(const QString& room, const QString& name,
                                    const QString& rating = "0", const QString& gender = "0",
                                    const QString& cam = "0")
    {
        auto client = std::make_unique<RawClient>();
        EXPECT_TRUE(client->connectTo(net.port()));
        EXPECT_EQ(client->next().command, ROOM_HELLO);
        client->send(ROOM_JOIN, {room, name, rating, gender, cam});
        return client;
    }

    // A room link that joined; its ROOM_JOINED line is taken.
    std::unique_ptr<RawClient> joined(const QString& room, const QString& name,
                                      const QString& gender = "0")
    {
        auto client = link(room, name, "0", gender);
        const QByteArray answer = client->nextLine();
        EXPECT_TRUE(answer.startsWith("  1022<"))
            << name.toStdString() << ": " << answer.constData();
        return client;
    }
};

TEST_F(RoomServiceTest, AJoinIsAnsweredWithTheUsersAndTheRoomsLongEntry)
{
    auto alice = member("alice");
    auto bob = member("bob");
    auto aliceRoom = link("lobby", "alice", "1", "1", "2"); // the name in any case
    EXPECT_EQ(aliceRoom->nextLine(),
              "  1022<alice{u}1{u}1{u}2{cl}{pr}Lobby{rm}0{rm}0{rm}{rm}Hi{c} all{r}{n}welcome{rm}1"
              "{p}{pe>\r\n");
    auto bobRoom = link("Lobby", "bob", "0", "2");
    // The member first, then the others as they came.
    EXPECT_EQ(bobRoom->nextLine(),
              "  1022<bob{u}0{u}2{u}0{cl}alice{u}1{u}1{u}2{cl}{pr}Lobby{rm}0{rm}0{rm}{rm}"
              "Hi{c} all{r}{n}welcome{rm}2{p}{pe>\r\n");
    EXPECT_EQ(aliceRoom->nextLine(), "  1027<bob{u}0{u}2{u}0{cl}{p}{pe>\r\n");
    EXPECT_EQ(net.roomMembers("Lobby"), QStringList({"alice", "bob"}));

    // The main server's answers follow: the count, and where a member is.
    alice->send(SRV_REFRESH, {"0", "0"});
    EXPECT_TRUE(alice->nextLine().contains("{p}Lobby{rm}0{rm}0{rm}2{re}{p}"));
    alice->send(SRV_FIND_USER, {"bob"});
    EXPECT_EQ(alice->nextLine(), "  1038<bob{p}Lobby{p}{pe>\r\n");

    // Leaving is closing the link; the others are told by the bare name.
    bobRoom.reset();
    EXPECT_EQ(aliceRoom->nextLine(), "  1028<bob{pe>\r\n");
    alice->send(SRV_FIND_USER, {"bob"});
    EXPECT_EQ(alice->nextLine(), "  1039<bob{p}{pe>\r\n");
    EXPECT_EQ(net.roomMembers("Lobby"), QStringList({"alice"}));
}

TEST_F(RoomServiceTest, OnlyALoggedOnMemberJoinsAnExistingRoomOneLinkPerName)
{
    // Not logged on at the main server: the link is closed unanswered.
    auto stranger = link("Lobby", "alice");
    EXPECT_TRUE(stranger->waitClosed());
    auto alice = member("alice");
    auto nowhere = link("Attic", "alice");
    EXPECT_TRUE(nowhere->waitClosed());
    EXPECT_EQ(net.roomLinkCount(), 0);

    // A second link of the name takes the member's place: the first one goes.
    auto bob = member("bob");
    auto bobRoom = joined("Lobby", "bob");
    auto first = joined("Lobby", "alice");
    EXPECT_TRUE(bobRoom->nextLine().startsWith("  1027<alice{u}"));
    auto second = joined("Lobby", "alice");
    EXPECT_TRUE(first->waitClosed());
    EXPECT_EQ(bobRoom->nextLine(), "  1028<alice{pe>\r\n");
    EXPECT_TRUE(bobRoom->nextLine().startsWith("  1027<alice{u}"));
    EXPECT_EQ(net.roomMembers("Lobby"), QStringList({"bob", "alice"}));
}

TEST_F(RoomServiceTest, SayAndSoundAreRelayedToTheOthersUnchanged)
{
    auto alice = member("alice");
    auto bob = member("bob");
    auto carol = member("carol");
    auto aliceRoom = joined("Lobby", "alice");
    auto bobRoom = joined("Lobby", "bob");
    auto carolRoom = joined("Lobby", "carol");
    aliceRoom->nextLine(); // bob entered
    aliceRoom->nextLine(); // carol entered
    bobRoom->nextLine();   // carol entered

    // Byte for byte, bytes that are not UTF-8 included.
    const QByteArray params = "alice{p}alice{p}gr\xfc\xdf{c} x{p}V{f}clBlack{f}10{f}0{p}{p}"
                              "V{f}clBlack{f}10{f}0{p}";
    aliceRoom->sendBytes("  1024<" + params + "{pe>\r\n");
    EXPECT_EQ(bobRoom->nextLine(), "  1025<" + params + "{pe>\r\n");
    EXPECT_EQ(carolRoom->nextLine(), "  1025<" + params + "{pe>\r\n");
    aliceRoom->send(ROOM_SOUND_SEND, {"alice", "7"});
    EXPECT_EQ(bobRoom->nextLine(), "  1030<alice{p}7{p}{pe>\r\n");
    // A line that names another sender is not relayed.
    aliceRoom->send(ROOM_SAY, {"bob", "bob", "forged", "f", "", "f"});
    aliceRoom->send(ROOM_SOUND_SEND, {"carol", "1"});
    // Nothing came back to alice herself; the next line bob reads is carol's.
    carolRoom->send(ROOM_SAY, {"carol", "carol", "marker", "f", "", "f"});
    EXPECT_TRUE(bobRoom->nextLine().startsWith("  1025<carol{p}carol{p}marker"));
    EXPECT_TRUE(aliceRoom->nextLine().startsWith("  1025<carol{p}carol{p}marker"));
}

TEST_F(RoomServiceTest, WarningsAndBootsOnlyFromTheOwnerAsTheLinkShows)
{
    auto alice = member("alice");
    auto bob = member("bob");
    alice->send(SRV_CREATE_ROOM, {"alice", "den", "1", "mine"});
    EXPECT_TRUE(alice->nextLine().startsWith("  1031<den{p}"));
    auto aliceRoom = joined("den", "alice");
    auto bobRoom = joined("den", "bob");
    aliceRoom->nextLine(); // bob entered

    // bob names alice as the owner and the room in his frames: neither counts.
    bobRoom->send(ROOM_WARN, {"alice", "alice"});
    bobRoom->send(ROOM_BOOT, {"den", "alice"});
    bobRoom->send(ROOM_SAY, {"bob", "bob", "marker", "f", "", "f"});
    EXPECT_TRUE(aliceRoom->nextLine().startsWith("  1025<bob{p}bob{p}marker"));
    EXPECT_EQ(net.roomMembers("den"), QStringList({"alice", "bob"}));

    // The owner's warning goes to the whole room; her boot closes bob's link.
    aliceRoom->send(ROOM_WARN, {"whoever", "bob"});
    EXPECT_EQ(aliceRoom->nextLine(), "  1036<alice{p}bob{p}{pe>\r\n");
    EXPECT_EQ(bobRoom->nextLine(), "  1036<alice{p}bob{p}{pe>\r\n");
    aliceRoom->send(ROOM_BOOT, {"elsewhere", "bob"});
    EXPECT_TRUE(bobRoom->waitClosed());
    EXPECT_EQ(aliceRoom->nextLine(), "  1028<bob{pe>\r\n");
    EXPECT_EQ(net.roomMembers("den"), QStringList({"alice"}));
    // The owner's entry names her for every member who joins.
    auto again = link("den", "bob");
    EXPECT_TRUE(again->nextLine().contains("{pr}den{rm}1{rm}1{rm}alice{rm}mine{rm}2{p}"));
}

} // namespace
