// The room window against lines the room service relays or sends: malformed lines from other
// members, the fonts their lines carry, room states with and without an owner, the input kept
// within one frame, text typed while the link is down, a user leaving while picked, a join answered
// while another join waits, and the room service after the server was changed in the preferences.

#include "RoomsSupport.h"

#include "core/RegDataUnit.h"
#include "core/protocol/Commands.h"
#include "fakes/TestMain.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class RoomWindow : public TwoMemberNet<RoomMember>
{
protected:
    void SetUp() override
    {
        net.addRoom("Lobby", 0, "Hello.");
        net.addRoom("Lounge", 0, "Hi.");
        net.addRoom("Den", 0, "Yo.");
        ASSERT_NO_FATAL_FAILURE(TwoMemberNet::SetUp());
        alice.logOn(net);
        chat = alice.enter(net, "Lobby");
        ASSERT_TRUE(chat);
    }

    // A line to alice's room link as if the room service sent it.
    void toAlice(const QByteArray& line) { ASSERT_TRUE(net.sendRawToRoom("alice", line)); }

    TfrmChat* chat = nullptr;
};

TEST_F(RoomWindow, AMalformedRelayedLineIsLoggedAndDroppedTheLinkStays)
{
    bob.logOn(net);
    TfrmChat* bobs = bob.enter(net, "Lobby");
    ASSERT_TRUE(bobs);
    ASSERT_TRUE(alice.sees("bob"));

    // What bob's side sends, relayed unchanged by the room service: too few parameters.
    bobs->SendRoomCommand(ROOM_SAY, "bob{p}");
    bobs->SendRoomCommand(ROOM_SOUND_SEND, "bob{p}loud{p}");
    ASSERT_TRUE(kivWaitFor([&] { return alice.errors().size() == 2; }));
    EXPECT_EQ(alice.errors(), QStringList({"Chat Command", "Chat Command"}));
    EXPECT_TRUE(chat->LinkConnected());
    // A bad arrival, and a departure whose name carries a "{p}".
    toAlice("  1027<eve{u}1{p}{pe>\r\n");
    toAlice("  1028<ghost{p}{pe>\r\n");
    ASSERT_TRUE(ViewShows(chat, "User: (ghost) has left the room\n"));
    EXPECT_FALSE(ViewText(chat).contains("ghost\r"));
    EXPECT_EQ(alice.errors().size(), 3);
    // With the theme's override on, the font a line carries is not read at all.
    toAlice("  1025<bob{p}bob{p}odd font{p}Arial{f}clRed{f}big{f}x{p}{pe>\r\n");
    ASSERT_TRUE(ViewShows(chat, "bob: odd font\n"));
    // Still talking: bob's next line arrives.
    QTest::keyClicks(bobs->MemoOut, "fine");
    QTest::keyClick(bobs->MemoOut, Qt::Key_Return);
    ASSERT_TRUE(ViewShows(chat, "bob: fine\n"));
    EXPECT_EQ(alice.errors().size(), 3);
    EXPECT_EQ(chat->Users(), QStringList({"alice", "bob"}));

    // A command outside the vocabulary ends the link; the window stays as it was.
    toAlice("  1023<{pe>\r\n");
    ASSERT_TRUE(kivWaitFor([&] { return !chat->LinkConnected(); }));
    EXPECT_EQ(alice.errors().last(), "Illegal Chat Command");
    EXPECT_EQ(chat->StatusText(), "Chat connection closed");
    EXPECT_TRUE(chat->isVisible());
    EXPECT_TRUE(ViewText(chat).contains("bob: fine\n"));
}

struct FontLineCase
{
    const char* name;
    const char* fontSpec;
    bool shown; // drawn in the sender's font, or refused
    const char* face;
    int size;
};

// Without a theme the override is off and a room line's font is read: a size or style that is
// not a number is the line's failure.
class RoomFontLine : public TwoMemberNet<RoomMember>,
                     public ::testing::WithParamInterface<FontLineCase>
{
protected:
    void SetUp() override
    {
        net.addRoom("Lobby", 0, "Hello.");
        ASSERT_NO_FATAL_FAILURE(TwoMemberNet::SetUp());
        alice.storeNoTheme();
        alice.logOn(net);
        chat = alice.enter(net, "Lobby");
        ASSERT_TRUE(chat);
        ASSERT_FALSE(chat->Looks().FOverride);
    }

    TfrmChat* chat = nullptr;
};

TEST_P(RoomFontLine, IsDrawnInTheSendersFontOrLoggedAndDropped)
{
    const FontLineCase& c = GetParam();
    ASSERT_TRUE(net.sendRawToRoom("alice", "  1025<bob{p}bob{p}styled{p}" + QByteArray(c.fontSpec) +
                                               "{p}{pe>\r\n"));
    // A line after it shows that the first was handled.
    ASSERT_TRUE(net.sendRawToRoom(
        "alice", "  1025<bob{p}bob{p}after{p}Courier{f}clBlue{f}11{f}0{p}{pe>\r\n"));
    ASSERT_TRUE(ViewShows(chat, "bob: after\n"));
    EXPECT_TRUE(chat->LinkConnected());
    if (c.shown) {
        const QTextCursor at = chat->View().View()->document()->find("styled");
        ASSERT_FALSE(at.isNull());
        const QTextCharFormat drawn = at.charFormat();
        EXPECT_EQ(drawn.fontFamilies().toStringList().value(0), c.face);
        EXPECT_EQ(drawn.font().pointSize(), c.size);
        EXPECT_TRUE(alice.errors().isEmpty()) << alice.errors().join('\n').toStdString();
    } else {
        EXPECT_FALSE(ViewText(chat).contains("styled"));
        EXPECT_EQ(alice.errors(), QStringList{"Chat Command"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    RoomWindow, RoomFontLine,
    ::testing::Values(FontLineCase{"Readable", "Arial{f}clRed{f}12{f}1", true, "Arial", 12},
                      // The colour is text: one that is not a colour draws black.
                      FontLineCase{"ColourNotAColour", "Arial{f}bogus{f}12{f}1", true, "Arial", 12},
                      FontLineCase{"SizeNotANumber", "Arial{f}clRed{f}big{f}1", false, "", 0},
                      FontLineCase{"StyleNotANumber", "Arial{f}clRed{f}12{f}x", false, "", 0},
                      FontLineCase{"NoStyle", "Arial{f}clRed{f}12", false, "", 0},
                      FontLineCase{"Empty", "", false, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoomWindow, TheOwnersToolsFollowTheEntryExactlyAndAStateAddsNoOneTwice)
{
    const QString users = "alice{u}0{u}0{u}0{cl}carl{u}2{u}1{u}0{cl}";
    // An owner that differs in case only: no tools.
    toAlice(
        ("  1022<" + users + "{pr}Lobby{rm}0{rm}1{rm}Alice{rm}Hi{c} there{p}{pe>\r\n").toUtf8());
    ASSERT_TRUE(ViewShows(chat, "Hi, there\n"));
    EXPECT_EQ(chat->FOwner, "Alice");
    EXPECT_FALSE(chat->ActionBoot->isVisible());
    EXPECT_FALSE(chat->N4->isVisible());
    EXPECT_EQ(chat->Users(), QStringList({"alice", "carl"}));
    EXPECT_EQ(chat->UserPictureOf("carl"), 7);
    // The exact name: the tools, and still no one twice.
    toAlice(("  1022<" + users + "{pr}Lobby{rm}0{rm}1{rm}alice{rm}Again{p}{pe>\r\n").toUtf8());
    ASSERT_TRUE(ViewShows(chat, "Again\n"));
    EXPECT_TRUE(chat->ActionBoot->isVisible());
    EXPECT_TRUE(chat->ActionWarn->isVisible());
    EXPECT_TRUE(chat->N4->isVisible());
    EXPECT_EQ(chat->Users(), QStringList({"alice", "carl"}));
    // Without "{pr}": the users, no greeting.
    toAlice("  1022<dora{u}0{u}1{u}0{p}{pe>\r\n");
    ASSERT_TRUE(alice.sees("dora"));
    EXPECT_TRUE(alice.errors().isEmpty()) << alice.errors().join('\n').toStdString();

    // An entry of four fields is the service's fault: logged, the link closed, no user added.
    toAlice("  1022<erin{u}0{u}1{u}0{pr}Lobby{rm}0{rm}0{rm}3{p}{pe>\r\n");
    ASSERT_TRUE(kivWaitFor([&] { return !chat->LinkConnected(); }));
    EXPECT_EQ(alice.errors(), QStringList({"Chat Command"}));
    EXPECT_FALSE(chat->Users().contains("erin"));
}

// Each room state and each arrival adds to the list, so a room service could grow it without
// end: it stops at the most a room state can list, and a departure makes room again.
TEST_F(RoomWindow, TheUserListStopsGrowingAtItsBound)
{
    constexpr int PerState = 350; // one frame of 8191 bytes holds them
    const int states = RoomLink::MaxUsers / PerState + 1;
    for (int s = 0; s < states; ++s) {
        QByteArray users;
        for (int i = s * PerState; i < (s + 1) * PerState; ++i)
            users += "u" + QByteArray::number(i) + "{u}0{u}1{u}0{cl}";
        toAlice("  1022<" + users + "{p}{pe>\r\n");
    }
    const QString lastListed = "u" + QString::number(RoomLink::MaxUsers - 2); // alice is first
    ASSERT_TRUE(alice.sees(lastListed));
    toAlice("  1028<u0{pe>\r\n  1027<late{u}0{u}1{u}0{p}{pe>\r\n");
    ASSERT_TRUE(alice.sees("late"));
    const QStringList users = chat->Users();
    EXPECT_EQ(users.size(), RoomLink::MaxUsers);
    EXPECT_FALSE(users.contains("u0"));
    EXPECT_FALSE(users.contains("u" + QString::number(RoomLink::MaxUsers - 1)));
    EXPECT_TRUE(chat->LinkConnected());
    EXPECT_TRUE(alice.errors().isEmpty()) << alice.errors().join('\n').toStdString();
}

int Luminance(QRgb c)
{
    return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000;
}

// The most any pixel of `image` differs in brightness from `ground`.
int MostContrast(const QImage& image, QColor ground)
{
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            most = std::max(most, std::abs(Luminance(image.pixel(x, y)) - Luminance(ground.rgb())));
    return most;
}

TEST_F(RoomWindow, ItsBottomPanelShowsWhatItHolds)
{
    const QColor ground = chat->PBot->palette().color(QPalette::Window);

    // The disabled Send (the input box is empty) still reads on the light panel.
    ASSERT_FALSE(chat->SendButton->isEnabled());
    EXPECT_GE(MostContrast(chat->SendButton->grab().toImage(), ground), 60);

    // The picker's button shows the emoticon on the panel, not on its picture's white.
    const QImage button = chat->ToolButton1->grab().toImage();
    int white = 0;
    for (int y = 0; y < button.height(); ++y)
        for (int x = 0; x < button.width(); ++x)
            white += (button.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_EQ(white, 0);
    EXPECT_GE(MostContrast(button, ground), 60) << "the emoticon itself shows";

    // The sound list opens twenty lines high, however high the screen.
    chat->ComboSound->showPopup();
    QAbstractItemView* list = chat->ComboSound->view();
    ASSERT_TRUE(kivWaitFor([&] { return list->isVisible(); }));
    const int top = list->indexAt(QPoint(2, 1)).row();
    const int bottom = list->indexAt(QPoint(2, list->viewport()->height() - 2)).row();
    EXPECT_EQ(bottom - top + 1, 20);
    chat->ComboSound->hidePopup();
}

TEST_F(RoomWindow, TheInputKeepsTheSayFrameWithinOneLine)
{
    bob.logOn(net);
    TfrmChat* bobs = bob.enter(net, "Lobby");
    ASSERT_TRUE(bobs);

    // Pasted text beyond the limit is cut so that the frame is exactly one full line.
    chat->MemoOut->insertPlainText(QString(9000, 'x'));
    const QString kept = chat->MemoOut->toPlainText();
    ASSERT_LT(kept.size(), 9000);
    EXPECT_EQ(RoomLink::SayFrameBytes("alice", kept, chat->Looks().OutgoingFontSpec()),
              MaxFrameBytes);
    qsizetype mark = net.frames().size();
    QTest::keyClick(chat->MemoOut, Qt::Key_Return);
    auto say = FrameFrom(net, "alice", ROOM_SAY, mark);
    ASSERT_TRUE(say) << alice.prompts.asked.size() << " " << chat->MemoOut->toPlainText().size();
    EXPECT_EQ(say->raw.size() + 2, MaxFrameBytes);
    ASSERT_TRUE(ViewShows(bobs, "alice: " + kept + "\n", 10000));

    // Line breaks go out as CR LF and count so.
    chat->MemoOut->insertPlainText(QString("y\n").repeated(3000));
    const QString lines = chat->MemoOut->toPlainText();
    QString wire = lines;
    wire.replace("\n", "\r\n");
    EXPECT_LE(RoomLink::SayFrameBytes("alice", wire, chat->Looks().OutgoingFontSpec()),
              MaxFrameBytes);
    mark = net.frames().size();
    QTest::keyClick(chat->MemoOut, Qt::Key_Return);
    say = FrameFrom(net, "alice", ROOM_SAY, mark);
    ASSERT_TRUE(say);
    EXPECT_LE(say->raw.size() + 2, MaxFrameBytes);
    EXPECT_GT(say->raw.size() + 2, MaxFrameBytes - 10);
    ASSERT_TRUE(kivWaitFor([&] { return ViewText(bobs).count("y\n") > 1000; }, 10000));
    EXPECT_TRUE(bobs->LinkConnected());
    EXPECT_TRUE(bob.errors().isEmpty()) << bob.errors().join('\n').toStdString();
}

TEST_F(RoomWindow, TextTypedWhileTheLinkIsDownIsShownAsNotSent)
{
    net.stop();
    ASSERT_TRUE(kivWaitFor([&] { return !chat->LinkConnected(); }));
    EXPECT_EQ(chat->StatusText(), "Chat connection closed");
    const qsizetype mark = net.frames().size();
    QTest::keyClicks(chat->MemoOut, "late");
    QTest::keyClick(chat->MemoOut, Qt::Key_Return);
    EXPECT_TRUE(ViewText(chat).endsWith("alice: late\nYour message was not sent.\n"))
        << ViewText(chat).toStdString();
    EXPECT_TRUE(chat->MemoOut->toPlainText().isEmpty());
    EXPECT_EQ(net.frames().size(), mark);
}

// Names that differ only in case are different users: each comes, is found and leaves on its
// own, and the list keeps them in reading order.
TEST_F(RoomWindow, UsersWhoseNamesDifferInCaseComeAndLeaveApart)
{
    for (const char* entry : {"Bob{u}0{u}2{u}0", "bob{u}1{u}1{u}0", "BOB{u}0{u}0{u}0",
                              "anna{u}0{u}1{u}0", "Carl{u}2{u}2{u}0"})
        toAlice("  1027<" + QByteArray(entry) + "{cl}{p}{pe>\r\n");
    ASSERT_TRUE(alice.sees("Carl"));
    EXPECT_EQ(chat->Users(), QStringList({"alice", "anna", "BOB", "Bob", "bob", "Carl"}));
    EXPECT_EQ(chat->UserPictureOf("Bob"), 2);
    EXPECT_EQ(chat->UserPictureOf("bob"), 4);

    toAlice("  1028<Bob{pe>\r\n");
    // Listed already: nothing changes, not even the picture.
    toAlice("  1027<bob{u}0{u}0{u}0{cl}{p}{pe>\r\n");
    toAlice("  1028<BOB{pe>\r\n");
    ASSERT_TRUE(ViewShows(chat, "User: (BOB) has left the room\n"));
    EXPECT_EQ(chat->Users(), QStringList({"alice", "anna", "bob", "Carl"}));
    EXPECT_EQ(chat->UserPictureOf("Bob"), -1);
    EXPECT_EQ(chat->UserPictureOf("bob"), 4);
    // One who left comes back as listed now.
    toAlice("  1027<Bob{u}1{u}2{u}0{cl}{p}{pe>\r\n");
    ASSERT_TRUE(alice.sees("Bob"));
    EXPECT_EQ(chat->Users(), QStringList({"alice", "anna", "Bob", "bob", "Carl"}));
    EXPECT_EQ(chat->UserPictureOf("Bob"), 5);
}

// The owner picks bob, and bob leaves before the owner's command: nothing is picked then, so
// the command goes to no one rather than to the user listed after him.
TEST_F(RoomWindow, AUserWhoLeavesWhilePickedLeavesNoOnePicked)
{
    toAlice(
        "  1022<bob{u}0{u}0{u}0{cl}carl{u}0{u}0{u}0{pr}Lobby{rm}0{rm}0{rm}alice{rm}G{p}{pe>\r\n");
    ASSERT_TRUE(alice.sees("carl"));
    chat->UserList->setCurrentItem(chat->UserList->findItems("bob", Qt::MatchExactly).first());
    ASSERT_EQ(chat->SelectedUser(), "bob");
    chat->UpdateOwnerActions();
    ASSERT_EQ(chat->ActionBoot->text(), "Boot bob");

    toAlice("  1028<bob{pe>\r\n");
    ASSERT_TRUE(ViewShows(chat, "User: (bob) has left the room\n"));
    EXPECT_EQ(chat->SelectedUser(), "");
    const qsizetype mark = net.frames().size();
    chat->ActionBoot->trigger();
    const auto boot = FrameFrom(net, "alice", ROOM_BOOT, mark, 500);
    EXPECT_FALSE(boot) << boot->raw.toStdString();
    EXPECT_EQ(chat->Users(), QStringList({"alice", "carl"}));
}

// A second join reaches the main window while the first one's "Change Chat Room?" box waits
// (the box's loop hands on server lines): answered Yes, both leave one room window, the last
// room asked for, and nothing is used after it went.
TEST_F(RoomWindow, AJoinAnsweredWhileAnotherJoinWaitsLeavesOneRoomWindow)
{
    QPointer<TfrmChat> lobby = chat;
    alice.prompts.messages.enqueue(Prompts::Answer::Yes);
    alice.prompts.messages.enqueue(Prompts::Answer::Yes);
    bool nested = false;
    alice.prompts.onPrompt = [&](const PromptsScripted::Record&) {
        if (nested)
            return;
        nested = true;
        // The server's room-created reply for another room, handled while this box is up.
        ASSERT_TRUE(net.sendRaw("alice", "  1031<Den{p}{p}{pe>\r\n"));
        ASSERT_TRUE(kivWaitFor([&] { return alice.prompts.asked.size() >= 2; }));
        FlushDeletes();
        EXPECT_FALSE(lobby);
    };
    alice.window->JoinRoom("Lounge");
    FlushDeletes();
    EXPECT_EQ(alice.prompts.asked.size(), 2);
    EXPECT_EQ(alice.roomWindows(), 1);
    ASSERT_TRUE(alice.room());
    EXPECT_EQ(alice.room()->windowTitle(), "Chat Room - Lounge");
    ASSERT_TRUE(kivWaitFor([&] { return net.roomOf("alice") == "Lounge"; }));
}

// The box's loop hands on server lines: replies that come in a stream while the member reads a
// box never pile boxes on the stack: questions about a user's room wait their turn (a few of
// them), a room change is asked inside at most one other.
TEST_F(RoomWindow, RepliesInAStreamNeverPileBoxesOnTheStack)
{
    struct Stream
    {
        QByteArray line;
        const char* caption;
        int deepest;
    };
    for (const Stream& stream : {Stream{"  1038<bob{p}Den{p}{pe>\r\n", "Join Chat Room?", 1},
                                 Stream{"  1031<Den{p}{p}{pe>\r\n", "Change Chat Room?", 2}}) {
        SCOPED_TRACE(stream.caption);
        alice.prompts.asked.clear();
        int depth = 0;
        int deepest = 0;
        bool sent = false;
        alice.prompts.onPrompt = [&](const PromptsScripted::Record&) {
            deepest = std::max(deepest, ++depth);
            if (!sent) {
                sent = true;
                ASSERT_TRUE(net.sendRaw("alice", stream.line.repeated(20)));
            }
            // Each box stays open a while, as a member reads it; each is answered No.
            kivWaitFor([] { return false; }, 200);
            --depth;
        };
        ASSERT_TRUE(net.sendRaw("alice", stream.line));
        ASSERT_TRUE(kivWaitFor([&] { return sent && depth == 0; }, 10000));
        kivWaitFor([] { return false; }, 300);
        EXPECT_EQ(deepest, stream.deepest);
        EXPECT_LT(alice.prompts.asked.size(), 21);
        for (const PromptsScripted::Record& r : alice.prompts.asked)
            EXPECT_EQ(r.caption, stream.caption);
        alice.prompts.onPrompt = nullptr;
    }
    EXPECT_EQ(alice.room(), chat);
}

// Preferences confirmed with another server while logged on leave the session where it is, and
// a room joined then is found where the session is.
TEST_F(RoomWindow, ARoomIsJoinedWhereTheSessionIsNotWhereNewPreferencesPoint)
{
    TReg(alice.ctx).WriteString("Server", "Port", "1");
    alice.window->ReloadSettings();
    ASSERT_TRUE(alice.window->Session().IsConnected());
    alice.prompts.messages.enqueue(Prompts::Answer::Yes);
    alice.window->JoinRoom("Lounge");
    EXPECT_TRUE(kivWaitFor([&] { return net.roomOf("alice") == "Lounge"; }))
        << (alice.room() ? alice.room()->StatusText().toStdString() : "no room window") << " "
        << alice.errors().join('|').toStdString();
}

} // namespace
