// Two members on the test network meet in rooms: the join as the room service receives it, text
// and sounds between their room windows, arrivals and departures, a room one of them created
// with the owner's tools, one room at a time, and Find in Chat with both answers.

#include "RoomsSupport.h"

#include "core/Listings.h"
#include "core/protocol/Commands.h"
#include "fakes/TestMain.h"
#include "ui/main/CreateChat.h"
#include "ui/main/Popinfo.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

const QString Greeting = "Welcome to the Lobby.";

class RoomsNet : public TwoMemberNet<RoomMember>
{
protected:
    void SetUp() override
    {
        net.addRoom("Lobby", 0, Greeting);
        net.addRoom("Lounge", 1);
        ASSERT_NO_FATAL_FAILURE(TwoMemberNet::SetUp());
        alice.storeLooks(1, 1);
        bob.storeLooks(2, 2);
        alice.storeNoTheme();
        bob.storeNoTheme();
    }

    // The Chat tree's child with that room's caption; nullptr when it is not listed.
    static QTreeWidgetItem* roomNode(TfrmMain& main, const QString& room)
    {
        for (int r = 0; r < main.RoomTree()->topLevelItemCount(); ++r) {
            QTreeWidgetItem* root = main.RoomTree()->topLevelItem(r);
            for (int c = 0; c < root->childCount(); ++c) {
                if (RoomNameOfCaption(root->child(c)->text(0)) == room)
                    return root->child(c);
            }
        }
        return nullptr;
    }
};

TEST_F(RoomsNet, DoubleClickJoinsWithTheCamStatusOfTheMomentOfSending)
{
    TfrmMain& a = alice.logOn(net);
    ASSERT_TRUE(kivWaitFor([&] { return roomNode(a, "Lobby") != nullptr; }));
    a.RoomTree()->setCurrentItem(roomNode(a, "Lobby"));
    a.RoomTreeDblClick();
    // The cam goes on after the window opened and before the room service greets it.
    a.Session().SetCamStatus("2");

    const auto join = net.waitForFrame(ROOM_JOIN);
    ASSERT_TRUE(join);
    EXPECT_EQ(join->raw, QByteArray("  1021<Lobby{p}alice{p}1{p}1{p}2{p}{pe>"));
    ASSERT_TRUE(alice.sees("alice"));
    TfrmChat* chat = alice.room();
    EXPECT_EQ(chat->objectName(), "frmChat");
    EXPECT_EQ(chat->windowTitle(), "Chat Room - Lobby");
    EXPECT_EQ(chat->StatusText(), "Connected to chat server...");
    EXPECT_TRUE(ViewText(chat).startsWith("Connecting to Chat room Lobby\n"
                                          "Connected to chat server...\n" +
                                          Greeting + "\n"))
        << ViewText(chat).toStdString();
    // Rating 1, female: picture 4; the room's owner is nobody, so no owner's tools.
    EXPECT_EQ(chat->UserPictureOf("alice"), 4);
    EXPECT_EQ(chat->FOwner, "");
    EXPECT_FALSE(chat->ActionBoot->isVisible());
    EXPECT_FALSE(chat->ActionWarn->isVisible());
    EXPECT_EQ(alice.playedSounds(), QStringList{alice.soundFile("alien.wav")});
    EXPECT_TRUE(alice.errors().isEmpty()) << alice.errors().join('\n').toStdString();
}

TEST_F(RoomsNet, TwoMembersTalkSendSoundsAndSeeEachOtherComeAndGo)
{
    TfrmMain& a = alice.logOn(net);
    bob.logOn(net);
    TfrmChat* toRoom = alice.enter(net, "Lobby");
    ASSERT_TRUE(toRoom);
    TfrmChat* bobs = bob.enter(net, "Lobby");
    ASSERT_TRUE(bobs);

    // bob arrives: alice's list and view tell it; bob's list holds both.
    ASSERT_TRUE(ViewShows(toRoom, "User: (bob) has entered the room\n"));
    EXPECT_EQ(toRoom->Users(), QStringList({"alice", "bob"}));
    EXPECT_EQ(toRoom->UserPictureOf("bob"), 8);
    EXPECT_EQ(bobs->Users(), QStringList({"alice", "bob"}));

    // alice says "a,b": the exact frame, her own line, and bob's incoming line.
    const qsizetype mark = net.frames().size();
    QTest::keyClicks(toRoom->MemoOut, "a,b");
    QTest::keyClick(toRoom->MemoOut, Qt::Key_Return);
    const auto say = FrameFrom(net, "alice", ROOM_SAY, mark);
    ASSERT_TRUE(say);
    EXPECT_EQ(say->raw, QByteArray("  1024<alice{p}alice{p}a{c}b{p}Verdana{f}clBlack{f}10{f}0"
                                   "{p}{p}Verdana{f}clBlack{f}10{f}0{p}{pe>"));
    EXPECT_TRUE(toRoom->MemoOut->toPlainText().isEmpty());
    EXPECT_TRUE(ViewText(toRoom).contains("alice: a,b\n")) << ViewText(toRoom).toStdString();
    ASSERT_TRUE(ViewShows(bobs, "alice: a,b\n"));
    // The room's own alert, when the window is not in front.
    EXPECT_EQ(bob.playedSounds().contains(bob.soundFile("textin.wav")), !bobs->isActiveWindow());

    // bob writes two lines (Ctrl+Enter breaks the line), after a Tab.
    QTest::keyClick(bobs->MemoOut, Qt::Key_Tab);
    QTest::keyClicks(bobs->MemoOut, "l1");
    QTest::keyClick(bobs->MemoOut, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(bobs->MemoOut, "l2");
    // Ctrl let go before Enter: still only a line break.
    QTest::keyPress(bobs->MemoOut, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyRelease(bobs->MemoOut, Qt::Key_Return);
    QTest::keyClick(bobs->MemoOut, Qt::Key_Backspace);
    EXPECT_EQ(bobs->MemoOut->toPlainText(), "    l1\nl2");
    QTest::keyClick(bobs->MemoOut, Qt::Key_Return);
    const auto twoLines = FrameFrom(net, "bob", ROOM_SAY, mark);
    ASSERT_TRUE(twoLines);
    EXPECT_TRUE(twoLines->raw.contains("{p}    l1{r}{n}l2{p}")) << twoLines->raw.constData();
    ASSERT_TRUE(ViewShows(toRoom, "bob:     l1\nl2\n"));
    // Enter on the empty box sends nothing.
    const qsizetype afterText = net.frames().size();
    QTest::keyClick(bobs->MemoOut, Qt::Key_Return);

    // A sound from bob's list: sent as its index, played at once, and in alice's window.
    const int index = 5;
    bobs->ComboSoundClick(index);
    const auto sound = FrameFrom(net, "bob", ROOM_SOUND_SEND, afterText);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->raw, QByteArray("  1029<bob{p}5{p}{pe>"));
    EXPECT_FALSE(FrameFrom(net, "bob", ROOM_SAY, afterText, 0));
    EXPECT_EQ(bob.playedSounds().last(), bob.soundFile(TPar::NamedSoundFile(index)));
    ASSERT_TRUE(ViewShows(toRoom, "bob sent a sound\n"));
    EXPECT_EQ(alice.playedSounds().last(), alice.soundFile(TPar::NamedSoundFile(index)));

    // bob leaves by closing his window.
    bobs->close();
    ASSERT_TRUE(ViewShows(toRoom, "User: (bob) has left the room\n"));
    EXPECT_EQ(toRoom->Users(), QStringList({"alice"}));
    EXPECT_EQ(net.roomMembers("Lobby"), QStringList({"alice"}));
    EXPECT_TRUE(toRoom->LinkConnected());

    // The Chat tree counts who is in a room once the lists are refreshed.
    a.Session().SetCamStatus("0");
    EXPECT_TRUE(kivWaitFor([&] {
        QTreeWidgetItem* node = roomNode(a, "Lobby");
        return node && node->text(0) == "Lobby (1)";
    }));
    EXPECT_TRUE(alice.errors().isEmpty()) << alice.errors().join('\n').toStdString();
    EXPECT_TRUE(bob.errors().isEmpty()) << bob.errors().join('\n').toStdString();
}

TEST_F(RoomsNet, ACreatedRoomIsJoinedAndOnlyItsOwnerWarnsAndBoots)
{
    TfrmMain& a = alice.logOn(net);
    bob.logOn(net);

    // alice creates "den" with a two-line greeting that holds a comma.
    const qsizetype mark = net.frames().size();
    a.ActionCreateRoom->trigger();
    auto* dialog = a.findChild<TfrmCreateRoom*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Create Chat Room");
    QTest::keyClicks(dialog->EditName, "den");
    dialog->Memo->setPlainText("l1\na,b");
    dialog->Button1Click();
    const auto create = FrameFrom(net, "alice", SRV_CREATE_ROOM, mark);
    ASSERT_TRUE(create);
    EXPECT_EQ(create->raw, QByteArray("  1030<alice{p}den{p}0{p}l1{r}{n}a{c}b{r}{n}{p}{pe>"));
    FlushDeletes();
    EXPECT_FALSE(a.findChild<TfrmCreateRoom*>());

    // The server's answer lists the room and alice's client enters it, as its owner.
    ASSERT_TRUE(alice.sees("alice"));
    TfrmChat* den = alice.room();
    EXPECT_EQ(den->windowTitle(), "Chat Room - den");
    EXPECT_EQ(den->FOwner, "alice");
    EXPECT_TRUE(ViewText(den).contains("l1\na,b\n"));
    EXPECT_TRUE(den->ActionBoot->isVisible());
    EXPECT_TRUE(den->ActionWarn->isVisible());
    EXPECT_TRUE(den->N4->isVisible());
    ASSERT_TRUE(roomNode(a, "den"));
    EXPECT_EQ(roomNode(a, "den")->parent()->text(0), "User Rooms (1)");

    // bob joins; his window has no owner's tools.
    TfrmChat* bobs = bob.enter(net, "den");
    ASSERT_TRUE(bobs);
    EXPECT_FALSE(bobs->ActionBoot->isVisible());
    EXPECT_FALSE(bobs->ActionWarn->isVisible());
    ASSERT_TRUE(alice.sees("bob"));

    // A boot and a warning from bob are not acted on by the room service.
    const qsizetype beforeBob = net.frames().size();
    bobs->SendRoomCommand(ROOM_BOOT, "den{p}alice{p}");
    bobs->SendRoomCommand(ROOM_WARN, "alice{p}alice{p}");
    ASSERT_TRUE(FrameFrom(net, "bob", ROOM_WARN, beforeBob));
    QTest::keyClicks(bobs->MemoOut, "still here?");
    QTest::keyClick(bobs->MemoOut, Qt::Key_Return);
    ASSERT_TRUE(ViewShows(den, "bob: still here?"));
    EXPECT_TRUE(den->LinkConnected());
    EXPECT_FALSE(ViewText(den).contains("a warning"));
    EXPECT_EQ(net.roomMembers("den"), QStringList({"alice", "bob"}));

    // The owner picks bob in the list: her menus name him, and her warning reaches both.
    den->UserList->setCurrentItem(den->UserList->findItems("bob", Qt::MatchExactly).first());
    den->UpdateUserActions();
    den->UpdateOwnerActions();
    EXPECT_EQ(den->ActionBoot->text(), "Boot bob");
    EXPECT_EQ(den->ActionWarn->text(), "Send bob a Warning");
    EXPECT_EQ(den->ActionPM->text(), "Private Message bob");
    EXPECT_FALSE(den->ActionCam->isEnabled()); // bob's cam is not on
    den->ActionWarn->trigger();
    const QString warning =
        "alice sends bob a warning,\n   (a room owner can boot users from the room.)\n";
    ASSERT_TRUE(ViewShows(bobs, warning));
    ASSERT_TRUE(ViewShows(den, warning));

    // And her boot ends bob's link; alice sees him leave.
    den->ActionBoot->trigger();
    ASSERT_TRUE(kivWaitFor([&] { return !bobs->LinkConnected(); }));
    EXPECT_EQ(bobs->StatusText(), "Chat connection closed");
    ASSERT_TRUE(ViewShows(den, "User: (bob) has left the room\n"));
    EXPECT_EQ(net.roomMembers("den"), QStringList({"alice"}));
    EXPECT_TRUE(alice.errors().isEmpty()) << alice.errors().join('\n').toStdString();
}

// A greeting and room text typed with the frames' and the listings' own marks in them: the
// room is listed whole, both members read the greeting as typed, and what is said in the room
// arrives as typed.
TEST_F(RoomsNet, TypedMarksInAGreetingAndInTheRoomArriveAsTyped)
{
    TfrmMain& a = alice.logOn(net);
    TfrmMain& b = bob.logOn(net);
    const QString greeting = "x{p}y {pe> z{rm}1{re}2{pr}3";
    a.ActionCreateRoom->trigger();
    auto* dialog = a.findChild<TfrmCreateRoom*>();
    ASSERT_TRUE(dialog);
    QTest::keyClicks(dialog->EditName, "marks");
    dialog->Memo->setPlainText(greeting);
    dialog->Button1Click();
    FlushDeletes();
    ASSERT_TRUE(alice.sees("alice"));
    TfrmChat* own = alice.room();
    EXPECT_TRUE(ViewText(own).contains(greeting + "\n")) << ViewText(own).toStdString();

    // bob's listing holds the room as alice named it, with the rooms listed after it.
    b.Session().SetCamStatus("0");
    ASSERT_TRUE(kivWaitFor([&] { return roomNode(b, "marks") != nullptr; }));
    EXPECT_NE(roomNode(b, "Lobby"), nullptr);
    TfrmChat* bobs = bob.enter(net, "marks");
    ASSERT_TRUE(bobs);
    EXPECT_TRUE(ViewText(bobs).contains(greeting + "\n")) << ViewText(bobs).toStdString();
    ASSERT_TRUE(alice.sees("bob"));

    for (const QString& text : {QString("a {pe> b"), QString("{p}{p}c{u}")}) {
        QTest::keyClicks(own->MemoOut, text);
        QTest::keyClick(own->MemoOut, Qt::Key_Return);
        ASSERT_TRUE(ViewShows(bobs, "alice: " + text + "\n")) << ViewText(bobs).toStdString();
        EXPECT_TRUE(ViewText(own).endsWith("alice: " + text + "\n")) << ViewText(own).toStdString();
    }
    EXPECT_TRUE(own->LinkConnected());
    EXPECT_TRUE(bobs->LinkConnected());
    EXPECT_TRUE(alice.errors().isEmpty()) << alice.errors().join('\n').toStdString();
    EXPECT_TRUE(bob.errors().isEmpty()) << bob.errors().join('\n').toStdString();
}

TEST_F(RoomsNet, OneRoomAtATimeNoKeepsTheOldYesChangesRoom)
{
    alice.logOn(net);
    TfrmChat* lobby = alice.enter(net, "Lobby");
    ASSERT_TRUE(lobby);

    alice.prompts.messages.enqueue(Prompts::Answer::No);
    alice.window->JoinRoom("Lounge");
    ASSERT_EQ(alice.prompts.asked.size(), 1);
    EXPECT_EQ(alice.prompts.asked[0].caption, "Change Chat Room?");
    EXPECT_EQ(alice.prompts.asked[0].text,
              "You can only be in one chat room at a time. Change to new room?");
    EXPECT_EQ(alice.prompts.asked[0].icon, Prompts::Icon::Question);
    EXPECT_EQ(alice.prompts.asked[0].buttons, Prompts::Buttons::YesNo);
    EXPECT_EQ(alice.roomWindows(), 1);
    EXPECT_EQ(alice.room(), lobby);
    EXPECT_TRUE(lobby->LinkConnected());
    EXPECT_EQ(net.roomOf("alice"), "Lobby");

    alice.prompts.messages.enqueue(Prompts::Answer::Yes);
    TfrmChat* lounge = alice.enter(net, "Lounge");
    ASSERT_TRUE(lounge);
    EXPECT_EQ(alice.prompts.asked.size(), 2);
    EXPECT_NE(lounge, lobby);
    EXPECT_EQ(lounge->windowTitle(), "Chat Room - Lounge");
    FlushDeletes();
    EXPECT_EQ(alice.roomWindows(), 1);
    ASSERT_TRUE(kivWaitFor([&] { return net.roomMembers("Lobby").isEmpty(); }));
    EXPECT_EQ(net.roomMembers("Lounge"), QStringList({"alice"}));
}

TEST_F(RoomsNet, FindInChatOffersToJoinOrSaysNotInARoom)
{
    TfrmMain& a = alice.logOn(net);
    bob.logOn(net);
    TfrmChat* bobs = bob.enter(net, "Lounge");
    ASSERT_TRUE(bobs);
    a.Session().SetCamStatus("0"); // a fresh listing that holds bob

    // alice opens the Online tree's popup on bob: its Find item names him.
    ASSERT_TRUE(kivWaitFor([&] {
        return !a.OnTree()->findItems("bob", Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
    }));
    a.OnTree()->setCurrentItem(
        a.OnTree()->findItems("bob", Qt::MatchExactly | Qt::MatchRecursive).first());
    a.UpdateOnlineActions();
    EXPECT_EQ(a.ActionFindChat->text(), "Find bob in Chat");
    EXPECT_TRUE(a.ActionFindChat->isEnabled());

    alice.prompts.messages.enqueue(Prompts::Answer::Yes);
    const qsizetype mark = net.frames().size();
    a.ActionFindChat->trigger();
    const auto find = FrameFrom(net, "alice", SRV_FIND_USER, mark);
    ASSERT_TRUE(find);
    EXPECT_EQ(find->raw, QByteArray("  1037<bob{p}{pe>"));
    // In a room: the question, and Yes joins it.
    ASSERT_TRUE(alice.sees("bob"));
    ASSERT_GE(alice.prompts.asked.size(), 1);
    EXPECT_EQ(alice.prompts.asked[0].caption, "Join Chat Room?");
    EXPECT_EQ(alice.prompts.asked[0].text,
              "bob is currently in the Lounge chat room, would you like to join them?");
    EXPECT_EQ(alice.room()->windowTitle(), "Chat Room - Lounge");

    // Not in a room: the notice.
    bobs->close();
    ASSERT_TRUE(kivWaitFor([&] { return net.roomOf("bob").isEmpty(); }));
    a.ActionFindChat->trigger();
    ASSERT_TRUE(kivWaitFor([&] { return a.findChild<TfrmPopInfo*>() != nullptr; }));
    EXPECT_EQ(a.findChild<TfrmPopInfo*>()->LabInfo->text(), "bob is not currently in a chat room.");
    EXPECT_EQ(alice.prompts.asked.size(), 1);
}

TEST_F(RoomsNet, CreatingNeedsAValidNameAndAConnection)
{
    TfrmMain& a = alice.logOn(net);
    a.ActionCreateRoom->trigger();
    auto* dialog = a.findChild<TfrmCreateRoom*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->ComboRate->currentIndex(), 0);
    EXPECT_EQ(dialog->ComboRate->currentText(), "(G) Good Clean Chat");
    EXPECT_EQ(dialog->EditName->maxLength(), 64);

    const qsizetype mark = net.frames().size();
    for (const QString& bad : {QString(), QString("my room"), QString("my-room")}) {
        SCOPED_TRACE(bad.toStdString());
        alice.prompts.asked.clear();
        dialog->EditName->setText(bad);
        dialog->Button1Click();
        ASSERT_EQ(alice.prompts.asked.size(), 1);
        EXPECT_EQ(alice.prompts.asked[0].caption, "Invalid Room Name");
        EXPECT_EQ(alice.prompts.asked[0].text,
                  "Room names can not contain any spaces or special characters.");
        EXPECT_EQ(alice.prompts.asked[0].icon, Prompts::Icon::Information);
        EXPECT_TRUE(dialog->EditName->text().isEmpty());
        EXPECT_TRUE(dialog->isVisible());
    }
    // The greeting keeps to 256 characters, a line break counted as two.
    dialog->Memo->insertPlainText("hi\n" + QString(300, 'g'));
    EXPECT_EQ(dialog->Memo->toPlainText(), "hi\n" + QString(252, 'g'));
    EXPECT_EQ(dialog->GreetingText(), "hi\r\n" + QString(252, 'g') + "\r\n");
    // 65 letters typed: the field keeps 64, which pass.
    QTest::keyClicks(dialog->EditName, QString(65, 'r'));
    EXPECT_EQ(dialog->EditName->text(), QString(64, 'r'));

    // Offline nothing is sent, and the member is told so; the dialog stays.
    a.Session().LogOff();
    alice.prompts.asked.clear();
    dialog->Button1Click();
    ASSERT_EQ(alice.prompts.asked.size(), 1);
    EXPECT_EQ(alice.prompts.asked[0].caption, "Create Chat Room");
    EXPECT_TRUE(alice.prompts.asked[0].text.contains("was not created"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(FrameFrom(net, "alice", SRV_CREATE_ROOM, mark, 200));
    dialog->Button2Click();
    FlushDeletes();
    EXPECT_FALSE(a.findChild<TfrmCreateRoom*>());
}

} // namespace
