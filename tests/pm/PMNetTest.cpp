// Two members on the test network: messages and sounds between their windows, the message
// policy and its answers as the server receives them, the notices, and relayed commands that
// cannot be read.

#include "PMSupport.h"

#include "core/DataUnit.h"
#include "core/MessageParams.h"
#include "core/PrivateMessages.h"
#include "core/RegDataUnit.h"
#include "core/protocol/Commands.h"
#include "fakes/TestMain.h"

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class TwoMembers : public TwoMemberNet<PMMember>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TwoMemberNet::SetUp());
        // Bob's view draws what comes in with the sender's font.
        bob.storeNoTheme();
    }

    // A frame to bob as if the server relayed it from alice.
    void relayToBob(int command, const QString& params)
    {
        ASSERT_TRUE(net.sendRaw("bob", TPar::BuildFrame(command, params)));
    }
};

const QString DefaultFont = "Verdana{f}clBlack{f}10{f}0";

TEST_F(TwoMembers, WrongTypedFontSettingsNeitherDropNorHideAMessage)
{
    // Values another version or a hand edit left with the wrong type.
    bob.registry.setValue(TReg::KeyPath("Fonts"), "PMsize", Registry::Value::ofString("big"));
    bob.registry.setValue(TReg::KeyPath("Fonts"), "PMface", Registry::Value::ofInteger(3));
    bob.registry.setValue(TReg::KeyPath("Fonts"), "OverRide", Registry::Value::ofString("yes"));
    TfrmMain& a = alice.logOn(net);
    TfrmMain& b = bob.logOn(net);

    a.OpenPMWindow("bob");
    ASSERT_TRUE(a.FindPMWindow("bob")->SendText("first"));
    ASSERT_TRUE(kivWaitFor([&] { return b.FindPMWindow("alice") != nullptr; }));
    TfrmPM* toAlice = b.FindPMWindow("alice");
    ASSERT_TRUE(kivWaitFor([&] { return ViewText(toAlice).contains("first"); }))
        << ViewText(toAlice).toStdString();
    EXPECT_TRUE(toAlice->isVisible());
    ASSERT_TRUE(a.FindPMWindow("bob")->SendText("second"));
    ASSERT_TRUE(kivWaitFor([&] { return ViewText(toAlice).contains("second"); }));

    // Each bad value is logged once, however often the windows read it.
    b.OpenPMWindow("carol");
    for (const char* name : {"PMsize", "PMface", "OverRide"}) {
        const QString prefix = QStringLiteral("Settings: Fonts\\") + name + ": ";
        EXPECT_EQ(std::count_if(b.FErrorLog().begin(), b.FErrorLog().end(),
                                [&](const QString& l) { return l.contains(prefix); }),
                  1)
            << name << "\n"
            << b.FErrorLog().join('\n').toStdString();
    }
    EXPECT_FALSE(b.FErrorLog().join('\n').contains("Server Command"));
}

TEST_F(TwoMembers, TextTypedWhileOfflineIsShownAsNotSent)
{
    TfrmMain& a = alice.logOn(net);
    a.OpenPMWindow("bob");
    TfrmPM* toBob = a.FindPMWindow("bob");
    ASSERT_NE(toBob, nullptr);
    ASSERT_TRUE(net.closeSession("alice"));
    ASSERT_TRUE(kivWaitFor([&] { return !a.ServerOnline(); }));
    const qsizetype mark = net.frames().size();
    QTest::keyClicks(toBob->MemoOut, "are you there");
    QTest::keyClick(toBob->MemoOut, Qt::Key_Return);
    const QString view = ViewText(toBob);
    const qsizetype own = view.indexOf("alice: are you there");
    ASSERT_GE(own, 0) << view.toStdString();
    EXPECT_GT(view.indexOf("Your message was not sent.", own), own) << view.toStdString();
    EXPECT_FALSE(FrameFrom(net, "alice", 1050, mark, 200));
}

TEST_F(TwoMembers, ExchangeAMessageAndASound)
{
    // alice writes in her own font: Arial, red, 14, bold.
    TReg reg(alice.ctx);
    reg.WriteString("Fonts", "PMface", "Arial");
    reg.WriteString("Fonts", "PMcolor", "clRed");
    reg.WriteInteger("Fonts", "PMsize", 14);
    reg.WriteInteger("Fonts", "PMstyle", 1);
    TfrmMain& a = alice.logOn(net);
    TfrmMain& b = bob.logOn(net);

    a.OpenPMWindow("bob");
    TfrmPM* toBob = a.FindPMWindow("bob");
    ASSERT_NE(toBob, nullptr);
    EXPECT_EQ(toBob->windowTitle(), "bob Private Message");

    const qsizetype mark = net.frames().size();
    QTest::keyClicks(toBob->MemoOut, "hi, there :)");
    QTest::keyClick(toBob->MemoOut, Qt::Key_Return);
    const auto sent = FrameFrom(net, "alice", 1050, mark);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->raw, QByteArray("  1050<bob{p}alice{p}hi{c} there :){p}"
                                    "Arial{f}clRed{f}14{f}1{p}{pe>"));
    EXPECT_TRUE(toBob->MemoOut->toPlainText().isEmpty());
    EXPECT_TRUE(ViewText(toBob).startsWith("alice: hi, there"));

    // bob's window opens with the line in alice's font, and the new-message sound.
    ASSERT_TRUE(kivWaitFor([&] { return b.FindPMWindow("alice") != nullptr; }));
    TfrmPM* toAlice = b.FindPMWindow("alice");
    EXPECT_TRUE(toAlice->isVisible());
    EXPECT_FALSE(toAlice->isMinimized());
    EXPECT_EQ(toAlice->windowTitle(), "alice Private Message");
    EXPECT_TRUE(ViewText(toAlice).startsWith("alice: hi, there"))
        << ViewText(toAlice).toStdString();
    const QTextCharFormat drawn = FormatOf(toAlice, "hi, there");
    EXPECT_EQ(drawn.font().family(), "Arial");
    EXPECT_EQ(drawn.font().pointSize(), 14);
    EXPECT_TRUE(drawn.font().bold());
    EXPECT_EQ(drawn.foreground().color(), QColor(Qt::red));
    EXPECT_EQ(bob.playedSounds(), QStringList({bob.soundFile("incoming.wav")}));
    EXPECT_TRUE(toAlice->StatusText().startsWith("Last message received: "));

    // A sound from the list: sent as its index, played on both sides.
    const int index = 3;
    const QString file = bob.soundFile(TPar::NamedSoundFile(index));
    ASSERT_EQ(toBob->ComboSound->itemText(index), TPar::NamedSoundName(index));
    toBob->ComboSoundClick(index);
    const auto sound = FrameFrom(net, "alice", 1053, mark);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->raw, QByteArray("  1053<bob{p}alice{p}3{p}{pe>"));
    EXPECT_EQ(alice.playedSounds().last(), alice.soundFile(TPar::NamedSoundFile(index)));
    ASSERT_TRUE(kivWaitFor([&] { return ViewText(toAlice).contains("alice sent a sound"); }));
    EXPECT_EQ(bob.playedSounds().last(), file);
    // Still one window for alice.
    int windows = 0;
    for (QWidget* f : b.Forms())
        windows += qobject_cast<TfrmPM*>(f) ? 1 : 0;
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(a.FErrorLog().isEmpty()) << a.FErrorLog().join('\n').toStdString();
    EXPECT_TRUE(b.FErrorLog().isEmpty()) << b.FErrorLog().join('\n').toStdString();
}

// A message that comes while the window just closed is still being freed opens a new one.
TEST_F(TwoMembers, AMessageForAWindowJustClosedOpensANewOne)
{
    TfrmMain& b = bob.logOn(net);
    b.OpenPMWindow("alice");
    QPointer<TfrmPM> closed = b.FindPMWindow("alice");
    ASSERT_TRUE(closed);
    closed->close();
    ASSERT_TRUE(closed) << "freed later";
    b.HandleServerCommand(SRV_PM, TextMessageParams("bob", "alice", "are you there?", QString()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    TfrmPM* toAlice = b.FindPMWindow("alice");
    ASSERT_NE(toAlice, nullptr);
    EXPECT_TRUE(toAlice->isVisible());
    EXPECT_TRUE(ViewText(toAlice).startsWith("alice: are you there?"))
        << ViewText(toAlice).toStdString();
    EXPECT_TRUE(b.FErrorLog().isEmpty()) << b.FErrorLog().join('\n').toStdString();
}

// bob's policy against what alice sends; the answers as the server receives them.
TEST_F(TwoMembers, PolicyTableWithTheAnswersOnTheWire)
{
    TfrmMain& b = bob.logOn(net);
    const QByteArray blockAnswer = "  1055<alice{p}bob{p}{pe>";
    const QByteArray refuseAnswer = "  1057<alice{p}bob{p}{pe>";
    struct Row
    {
        const char* what;
        int command; // 1051 or 1054
        int status;
        bool blocked;
        bool isFriend;
        QByteArray answer; // empty: delivered
    };
    const Row rows[] = {
        {"message, all", 1051, 0, false, false, {}},
        {"message, friends only, a friend", 1051, 1, false, true, {}},
        {"message, friends only, not a friend", 1051, 1, false, false, refuseAnswer},
        {"message, none, a friend", 1051, 2, false, true, refuseAnswer},
        {"message, unknown policy taken as all", 1051, 7, false, false, {}},
        {"message, all, blocked", 1051, 0, true, false, blockAnswer},
        {"message, friends only, blocked friend", 1051, 1, true, true, blockAnswer},
        {"message, none, blocked", 1051, 2, true, false, blockAnswer},
        {"sound, none", 1054, 2, false, false, {}},
        {"sound, friends only, not a friend", 1054, 1, false, false, {}},
        {"sound, unknown policy", 1054, 7, false, false, {}},
        {"sound, all, blocked", 1054, 0, true, false, blockAnswer},
        {"sound, friends only, blocked friend", 1054, 1, true, true, blockAnswer},
    };
    const int index = 7;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CloseAllPMWindows(b);
        b.DataMod().Unblock("alice");
        b.DataMod().RemoveFriend("alice");
        if (row.blocked) {
            ASSERT_TRUE(b.DataMod().Block("alice"));
        }
        if (row.isFriend) {
            ASSERT_TRUE(b.DataMod().AddFriend("alice", "0", "1"));
        }
        b.Settings().FMsgStatus = row.status;
        bob.sounds.played.clear();

        const qsizetype mark = net.frames().size();
        if (row.command == 1051)
            relayToBob(1051, "bob{p}alice{p}hello{p}" + DefaultFont + "{p}");
        else
            relayToBob(1054, "bob{p}alice{p}" + QString::number(index) + "{p}");

        if (!row.answer.isEmpty()) {
            const auto answer = net.waitForFrame(
                [](const NetFrame& f) {
                    return f.user == "bob" && (f.command == 1055 || f.command == 1057);
                },
                5000, mark);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->raw, row.answer);
            EXPECT_EQ(b.FindPMWindow("alice"), nullptr);
            EXPECT_TRUE(bob.playedSounds().isEmpty());
            continue;
        }
        ASSERT_TRUE(kivWaitFor([&] { return b.FindPMWindow("alice") != nullptr; }));
        TfrmPM* pm = b.FindPMWindow("alice");
        if (row.command == 1051) {
            EXPECT_TRUE(ViewText(pm).startsWith("alice: hello"));
            EXPECT_EQ(bob.playedSounds(), QStringList({bob.soundFile("incoming.wav")}));
        } else {
            EXPECT_TRUE(ViewText(pm).startsWith("alice sent a sound"));
            // A window made for a sound opens normally, without the new-message sound.
            EXPECT_FALSE(pm->isMinimized());
            EXPECT_EQ(bob.playedSounds(),
                      QStringList({bob.soundFile(TPar::NamedSoundFile(index))}));
        }
        QTest::qWait(30);
        for (qsizetype i = mark; i < net.frames().size(); ++i)
            EXPECT_FALSE(net.frames()[i].command == 1055 || net.frames()[i].command == 1057)
                << net.frames()[i].raw.toStdString();
    }
    EXPECT_TRUE(bob.errors().isEmpty()) << bob.errors().join('\n').toStdString();
}

// A message typed with the frames' own marks in it reaches the partner through the server as
// typed: the server reads all four parameters, the partner's window shows the text whole
// (what followed "{p}" was read as the font and lost), and the sender's shows the same.
TEST_F(TwoMembers, TypedMarksReachThePartnerAsTyped)
{
    TfrmMain& a = alice.logOn(net);
    TfrmMain& b = bob.logOn(net);
    a.OpenPMWindow("bob");
    TfrmPM* toBob = a.FindPMWindow("bob");
    ASSERT_NE(toBob, nullptr);
    const QString texts[] = {"see {p} here", "a {pe> b", "{p}{p}{pe>{rm}{u}", "fine"};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const qsizetype mark = net.frames().size();
        QTest::keyClicks(toBob->MemoOut, text);
        QTest::keyClick(toBob->MemoOut, Qt::Key_Return);
        const auto sent = FrameFrom(net, "alice", 1050, mark);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->paramList.size(), 4) << sent->raw.toStdString();
        EXPECT_EQ(sent->paramList.value(3), DefaultFont);
        ASSERT_TRUE(kivWaitFor([&] { return b.FindPMWindow("alice") != nullptr; }));
        TfrmPM* toAlice = b.FindPMWindow("alice");
        ASSERT_TRUE(ViewShows(toAlice, "alice: " + text + "\n")) << ViewText(toAlice).toStdString();
        EXPECT_TRUE(ViewText(toBob).endsWith("alice: " + text + "\n"))
            << ViewText(toBob).toStdString();
    }
    EXPECT_TRUE(a.ServerOnline());
    EXPECT_TRUE(b.ServerOnline());
    EXPECT_TRUE(alice.quiet());
    EXPECT_TRUE(bob.quiet());
}

// Names the network accepts beyond letters, digits and "_": the message window's "Block User"
// and "Add Friend" store each one the lists' files can hold; one the friends file cannot hold
// is refused with a box that says why, and the block still holds.
TEST_F(TwoMembers, UsersWithAnyNameTheNetworkAcceptsCanBeBlockedAndBefriended)
{
    struct Sender
    {
        QString name;
        bool friendStored;
    };
    const Sender senders[] = {{"anne-marie", true}, {"j.o'neil", true}, {"x]y", false}};
    TfrmMain& b = bob.logOn(net);
    int code = 3000;
    for (const Sender& sender : senders) {
        SCOPED_TRACE(sender.name.toStdString());
        const QString password = "pw" + QString::number(++code);
        net.addAccount(sender.name, password, QString::number(code));
        PMMember member;
        member.storeLogon(net, sender.name, password, QString::number(code));
        TfrmMain& m = member.logOn(net);
        m.OpenPMWindow("bob");
        ASSERT_TRUE(m.FindPMWindow("bob")->SendText("hello"));
        ASSERT_TRUE(kivWaitFor([&] { return b.FindPMWindow(sender.name) != nullptr; }));
        TfrmPM* pm = b.FindPMWindow(sender.name);
        ASSERT_TRUE(ViewShows(pm, sender.name + ": hello"));

        const qsizetype boxes = bob.prompts.asked.size();
        pm->findChild<QAction*>("ActionFriend")->trigger();
        EXPECT_EQ(b.DataMod().IsFriend(sender.name), sender.friendStored);
        if (sender.friendStored) {
            EXPECT_EQ(bob.prompts.asked.size(), boxes);
        } else {
            ASSERT_EQ(bob.prompts.asked.size(), boxes + 1);
            const PromptsScripted::Record& box = bob.prompts.asked.last();
            EXPECT_EQ(box.caption, "Add Friend");
            EXPECT_TRUE(box.text.contains("\"" + sender.name + "\"")) << box.text.toStdString();
            EXPECT_TRUE(box.text.contains("\"]\"")) << box.text.toStdString();
        }
        pm->findChild<QAction*>("ActionBlock")->trigger();
        EXPECT_EQ(bob.prompts.asked.size(), boxes + (sender.friendStored ? 0 : 1));
        EXPECT_TRUE(b.DataMod().IsBlocked(sender.name));

        // The next message is answered as blocked and never shown.
        const qsizetype mark = net.frames().size();
        ASSERT_TRUE(m.FindPMWindow("bob")->SendText("again"));
        const auto answer = FrameFrom(net, "bob", 1055, mark);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->paramList.value(0), sender.name);
        EXPECT_FALSE(ViewText(pm).contains("again"));
        EXPECT_TRUE(member.quiet());
    }
    // Both files give the names back at the next start.
    TDataMod reread(b.DataMod().BlockedFile().section('/', 0, -2) + '/');
    EXPECT_EQ(reread.BlockedNames(), (QStringList{"anne-marie", "j.o'neil", "x]y"}));
    EXPECT_EQ(reread.FriendNames(), (QStringList{"anne-marie", "j.o'neil"}));
    EXPECT_EQ(bob.errors(),
              QStringList{"TDataMod Error: The friends list cannot hold the name: x]y"});
}

// The sender's side of a refusal and of an absent partner.
TEST_F(TwoMembers, NoticesReachTheSendersWindow)
{
    TfrmMain& a = alice.logOn(net);
    TfrmMain& b = bob.logOn(net);

    b.Settings().FMsgStatus = 2;
    a.OpenPMWindow("bob");
    TfrmPM* toBob = a.FindPMWindow("bob");
    ASSERT_NE(toBob, nullptr);
    ASSERT_TRUE(toBob->SendText("anyone?"));
    ASSERT_TRUE(
        kivWaitFor([&] { return ViewText(toBob).contains("bob is not accepting any messages."); }));
    EXPECT_EQ(b.FindPMWindow("alice"), nullptr);

    b.Settings().FMsgStatus = 0;
    b.DataMod().Block("alice");
    ASSERT_TRUE(toBob->SendText("and now?"));
    ASSERT_TRUE(kivWaitFor(
        [&] { return ViewText(toBob).contains("bob has blocked you from sending messages."); }));

    // Nobody named carol is online: the server answers 1052, and carol's window shows the box.
    a.OpenPMWindow("carol");
    TfrmPM* toCarol = a.FindPMWindow("carol");
    ASSERT_NE(toCarol, nullptr);
    ASSERT_TRUE(toCarol->SendText("hello carol"));
    ASSERT_TRUE(kivWaitFor([&] { return alice.prompts.asked.size() == 1; }));
    EXPECT_EQ(alice.prompts.asked[0].caption, "User Offline");
    EXPECT_EQ(alice.prompts.asked[0].text, "The User: carol has gone offline.");
    EXPECT_EQ(alice.prompts.asked[0].icon, Prompts::Icon::Information);
    EXPECT_EQ(alice.prompts.asked[0].parent, toCarol);
    EXPECT_TRUE(toCarol->isVisible());

    // With no window for the user, an offline notice shows nothing.
    CloseAllPMWindows(a);
    ASSERT_TRUE(net.sendRaw("alice", TPar::BuildFrame(1052, "dave{p}")));
    QTest::qWait(100);
    EXPECT_EQ(a.FindPMWindow("dave"), nullptr);
    EXPECT_EQ(alice.prompts.asked.size(), 1);

    // A notice from a partner without a window opens one in its normal state, even when new
    // message windows start minimised.
    a.Settings().FPMType = 1;
    ASSERT_TRUE(net.sendRaw("alice", TPar::BuildFrame(1058, "alice{p}erin{p}")));
    ASSERT_TRUE(kivWaitFor([&] { return a.FindPMWindow("erin") != nullptr; }));
    EXPECT_FALSE(a.FindPMWindow("erin")->isMinimized());
    EXPECT_TRUE(ViewText(a.FindPMWindow("erin")).contains("erin is not accepting any messages."));
    EXPECT_TRUE(alice.errors().isEmpty()) << alice.errors().join('\n').toStdString();
}

TEST_F(TwoMembers, MessageWindowsStartMinimisedWhenAsked)
{
    TfrmMain& b = bob.logOn(net);
    b.Settings().FPMType = 1;
    relayToBob(1051, "bob{p}alice{p}psst{p}" + DefaultFont + "{p}");
    ASSERT_TRUE(kivWaitFor([&] { return b.FindPMWindow("alice") != nullptr; }));
    TfrmPM* pm = b.FindPMWindow("alice");
    EXPECT_TRUE(pm->isMinimized());
    EXPECT_TRUE(pm->isVisible());
    EXPECT_EQ(bob.playedSounds(), QStringList({bob.soundFile("incoming.wav")}));

    // A second message goes to the same window; names differing in case are different users.
    relayToBob(1051, "bob{p}alice{p}again{p}" + DefaultFont + "{p}");
    relayToBob(1051, "bob{p}Alice{p}other{p}" + DefaultFont + "{p}");
    ASSERT_TRUE(kivWaitFor([&] { return b.FindPMWindow("Alice") != nullptr; }));
    EXPECT_NE(b.FindPMWindow("Alice"), pm);
    EXPECT_TRUE(ViewText(pm).contains("alice: again"));
    EXPECT_FALSE(ViewText(pm).contains("other"));
    EXPECT_TRUE(b.FindPMWindow("Alice")->objectName().startsWith("frmPM_"));
}

// What another member's client or the server sends cannot end bob's session: a relayed
// command that cannot be read is logged and dropped, and the next one is handled.
TEST_F(TwoMembers, UnreadableRelayedCommandsAreLoggedAndDropped)
{
    TfrmMain& b = bob.logOn(net);
    struct Row
    {
        const char* what;
        QByteArray line;
    };
    const Row rows[] = {
        {"message without a sender", "  1051<bob{p}{pe>\r\n"},
        {"message without its font", "  1051<bob{p}alice{p}hi{p}{pe>\r\n"},
        {"message without parameters", "  1051<{pe>\r\n"},
        {"sound whose index is no number", "  1054<bob{p}alice{p}loud{p}{pe>\r\n"},
        {"sound without an index", "  1054<bob{p}alice{p}{pe>\r\n"},
        {"offline notice without a user", "  1052<{pe>\r\n"},
        {"blocked notice without a user", "  1056<bob{p}{pe>\r\n"},
        {"refused notice without a user", "  1058<{pe>\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const qsizetype logged = b.FErrorLog().size();
        ASSERT_TRUE(net.sendRaw("bob", row.line));
        ASSERT_TRUE(kivWaitFor([&] { return b.FErrorLog().size() > logged; }));
        EXPECT_EQ(bob.errors().mid(logged), QStringList({"Server Command"}));
        EXPECT_TRUE(b.Session().IsConnected());
        EXPECT_EQ(b.FindPMWindow("alice"), nullptr);
    }

    // A font whose fields are not numbers draws with the defaults; a sound outside the table
    // plays nothing; the session is still up to deliver both.
    bob.sounds.played.clear();
    relayToBob(1051, "bob{p}alice{p}odd font{p}Courier New{f}clBlue{f}huge{f}x{p}");
    ASSERT_TRUE(kivWaitFor([&] { return b.FindPMWindow("alice") != nullptr; }));
    TfrmPM* pm = b.FindPMWindow("alice");
    const QTextCharFormat drawn = FormatOf(pm, "odd font");
    EXPECT_EQ(drawn.font().family(), "Courier New");
    EXPECT_EQ(drawn.font().pointSize(), 10);
    EXPECT_FALSE(drawn.font().bold());
    EXPECT_EQ(drawn.foreground().color(), QColor(Qt::blue));
    bob.sounds.played.clear();
    relayToBob(1054, "bob{p}alice{p}51{p}");
    relayToBob(1054, "bob{p}alice{p}-1{p}");
    ASSERT_TRUE(kivWaitFor([&] { return ViewText(pm).count("alice sent a sound") == 2; }));
    EXPECT_TRUE(bob.playedSounds().isEmpty()) << bob.playedSounds().join(' ').toStdString();
    EXPECT_TRUE(b.Session().IsConnected());
    EXPECT_EQ(net.onlineUsers(), QStringList({"bob"}));
}

} // namespace
