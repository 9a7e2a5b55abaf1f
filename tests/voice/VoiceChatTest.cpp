// Voice inside a private chat, end to end: members on the test network with their own main
// windows, listeners and scripted sound devices; the invitation and its panel, the two voice
// links handed over by the inviter's listener, talking, Auto Voice, volume and meters, the
// time-out, one voice chat at a time, and the end.

#include "../peerchat/PeerChatSupport.h"

#include "core/RegDataUnit.h"
#include "core/protocol/Commands.h"
#include "fakes/FreePort.h"
#include "fakes/ScreenPixels.h"
#include "fakes/TestMain.h"
#include "fakes/WaveAudioFake.h"
#include "media/VoiceMod.h"
#include "ui/media/LevelMeter.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace {

// Bytes 20, 21, ... 239, 20, ...: loud and telling where they came from.
QByteArray Speech(int bytes, int from = 0)
{
    QByteArray b(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        b[i] = char(20 + (from + i) % 220);
    return b;
}

void RunClock(WaveAudioFake& audio, int ms)
{
    for (int done = 0; done < ms; done += 20) {
        audio.advance(20);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

quint32 VolumeOf(WaveAudioFake& audio)
{
    quint32 volume = 0;
    if (WaveOut* out = audio.openOut())
        out->getVolume(volume);
    return volume;
}

// A member with scripted sound devices and a short invitation time-out.
struct VoiceMember : PeerMember
{
    VoiceMember()
    {
        ctx.waveAudio = &audio;
        ctx.timings.invitationMs = 300;
    }
    // The windows and their voice modules go before the sound system they play on.
    ~VoiceMember() { window.reset(); }
    WaveAudioFake audio;
};

class VoiceChat : public TwoMemberNet<VoiceMember>
{
protected:
    void SetUp() override
    {
        net.addAccount("carol", "carol-pw", "3333");
        ASSERT_NO_FATAL_FAILURE(TwoMemberNet::SetUp());
        carol.storeLogon(net, "carol", "carol-pw", "3333");
    }

    void TearDown() override
    {
        for (VoiceMember* m : {&alice, &bob, &carol})
            EXPECT_TRUE(m->quiet());
    }

    // The inviter's window turns voice on; true once the invited member's panel asks.
    bool Invite(TfrmPChat* inviter, TfrmPChat* invited)
    {
        inviter->ActionVoice->trigger();
        return kivWaitFor([&] { return invited->PReq->isVisible(); });
    }

    // The invitation, and the invited member accepts: both sides' controls on.
    bool StartVoice(TfrmPChat* inviter, TfrmPChat* invited)
    {
        if (!Invite(inviter, invited))
            return false;
        invited->ButAccept->click();
        return kivWaitFor(
            [&] { return inviter->PVoice->isVisible() && invited->PVoice->isVisible(); });
    }

    VoiceMember carol;
};

TEST_F(VoiceChat, TwoMembersTalkInsideTheirPrivateChat)
{
    PeerMain& a = alice.logOn(net);
    PeerMain& b = bob.logOn(net);
    auto [toBob, toAlice] = OpenChat(alice, bob);
    ASSERT_TRUE(toBob && toAlice);

    toBob->ActionVoice->trigger();
    EXPECT_TRUE(toBob->ActionVoice->isChecked());
    EXPECT_EQ(toBob->ActionVoice->text(), "Voice On");
    EXPECT_EQ(ViewLines(toBob).last(), "An invitation for voice chat was sent to bob.");
    EXPECT_EQ(a.FVoiceInUse.Count(), 1);
    // The token is a random positive number, expected only from bob's address.
    EXPECT_GT(toBob->Tag, 0);
    EXPECT_TRUE(a.Listener().ExpectsVoice(toBob->Tag));

    ASSERT_TRUE(kivWaitFor([&] { return toAlice->PReq->isVisible(); }));
    EXPECT_EQ(toAlice->LabReq->text(),
              "alice has invited you to use voice chat. Would you like to accept?");
    EXPECT_EQ(toAlice->FVoiceToken, toBob->Tag);
    EXPECT_EQ(toAlice->FVoicePort, QString::number(alice.listenPort));
    EXPECT_EQ(b.FVoiceInUse.Count(), 1);

    toAlice->ButAccept->click();
    EXPECT_FALSE(toAlice->PReq->isVisible());
    ASSERT_TRUE(
        kivWaitFor([&] { return toBob->PVoice->isVisible() && toAlice->PVoice->isVisible(); }));
    for (TfrmPChat* w : {toBob.data(), toAlice.data()}) {
        EXPECT_EQ(w->ActionVoice->text(), "Voice Off");
        EXPECT_TRUE(w->ActionVoice->isChecked());
        EXPECT_TRUE(w->TalkButton->isEnabled());
        EXPECT_TRUE(w->VoiceBar->isEnabled());
        EXPECT_TRUE(w->CheckHFree->isEnabled());
        EXPECT_EQ(w->StatusText(), "Voice is connected");
    }
    // The bar's first position 2 is 80 %.
    EXPECT_EQ(VolumeOf(alice.audio), 0xCCCCCCCCu);
    EXPECT_EQ(VolumeOf(bob.audio), 0xCCCCCCCCu);
    toAlice->VoiceBar->setValue(5);
    EXPECT_EQ(VolumeOf(bob.audio), 0x7FFF7FFFu);

    // Bob holds Talk: his words reach alice's speakers, both meters move.
    bob.audio.input = Speech(2 * 1024);
    QTest::mousePress(toAlice->TalkButton, Qt::LeftButton);
    RunClock(bob.audio, 2 * 160);
    // Released on a buffer's edge: the one it returns is empty and leaves the meters as they are.
    QTest::mouseRelease(toAlice->TalkButton, Qt::LeftButton);
    ASSERT_TRUE(kivWaitFor([&] { return alice.audio.written.size() >= 2 * 1024; }));
    EXPECT_EQ(alice.audio.written.left(2 * 1024), bob.audio.input);
    EXPECT_GT(toAlice->PBOut->Level(), 0);
    EXPECT_GT(toBob->PBIn->Level(), 0);

    // Auto Voice on alice's side: the recorder runs, only loud buffers travel.
    QTest::mouseClick(toBob->CheckHFree, Qt::LeftButton);
    ASSERT_TRUE(toBob->CheckHFree->isChecked());
    EXPECT_FALSE(toBob->TalkButton->isEnabled());
    const QByteArray words = Speech(1024, 5);
    alice.audio.input = QByteArray(2 * 1024, char(0x80)) + words;
    RunClock(alice.audio, 3 * 160 + 20);
    ASSERT_TRUE(kivWaitFor([&] { return bob.audio.written.endsWith(words); }));
    EXPECT_EQ(bob.audio.written, words) << "the quiet buffers stayed home";
    QTest::mouseClick(toBob->CheckHFree, Qt::LeftButton);
    EXPECT_TRUE(toBob->TalkButton->isEnabled());
    EXPECT_FALSE(toBob->Voice()->Recorder().Recording());

    // Alice turns voice off: both sides' controls go off, the modules go.
    toBob->ActionVoice->trigger();
    ASSERT_TRUE(kivWaitFor([&] { return !toAlice->PVoice->isVisible(); }));
    for (TfrmPChat* w : {toBob.data(), toAlice.data()}) {
        EXPECT_FALSE(w->PVoice->isVisible());
        EXPECT_EQ(w->ActionVoice->text(), "Voice On");
        EXPECT_FALSE(w->ActionVoice->isChecked());
        EXPECT_FALSE(w->TalkButton->isEnabled());
        EXPECT_EQ(w->Voice(), nullptr);
    }
    EXPECT_EQ(ViewLines(toAlice).last(), "Voice Connection Closed...");
    Settle();
    EXPECT_EQ(a.FVoiceInUse.Count(), 0);
    EXPECT_EQ(b.FVoiceInUse.Count(), 0);
    EXPECT_FALSE(a.Listener().ExpectsVoice(toBob->Tag));
    // The chat goes on.
    ASSERT_TRUE(toAlice->SendText("still here"));
    ASSERT_TRUE(kivWaitFor([&] { return ViewHasLine(toBob, "bob: still here"); }));

    // And a second voice chat in the same windows, this time bob inviting.
    ASSERT_TRUE(StartVoice(toAlice, toBob));
    toBob->close();
    Settle();
    ASSERT_TRUE(kivWaitFor([&] { return !toAlice->PVoice->isVisible(); }));
    Settle();
    EXPECT_EQ(a.FVoiceInUse.Count(), 0);
    EXPECT_EQ(b.FVoiceInUse.Count(), 0);
}

TEST_F(VoiceChat, AnUnansweredInvitationIsDeclinedAfterItsTimeOut)
{
    PeerMain& a = alice.logOn(net);
    PeerMain& b = bob.logOn(net);
    auto [toBob, toAlice] = OpenChat(alice, bob);
    ASSERT_TRUE(toBob && toAlice);
    ASSERT_TRUE(Invite(toBob, toAlice));
    ASSERT_TRUE(kivWaitFor([&] { return !toAlice->PReq->isVisible(); }));
    EXPECT_EQ(ViewLines(toAlice).last(), "Voice request has been declined.");
    ASSERT_TRUE(kivWaitFor(
        [&] { return ViewHasLine(toBob, "bob has declined your voice chat invitation."); }));
    EXPECT_FALSE(toBob->ActionVoice->isChecked());
    EXPECT_EQ(toBob->ActionVoice->text(), "Voice On");
    Settle();
    EXPECT_EQ(a.FVoiceInUse.Count(), 0);
    EXPECT_EQ(b.FVoiceInUse.Count(), 0);
}

// The inviter gives up while the partner's panel still asks: the partner's Accept opens a link
// that nobody waits for, which the inviter's listener closes.
TEST_F(VoiceChat, AnAcceptAfterTheInviterGaveUpEndsTheAttempt)
{
    PeerMain& a = alice.logOn(net);
    PeerMain& b = bob.logOn(net);
    auto [toBob, toAlice] = OpenChat(alice, bob);
    ASSERT_TRUE(toBob && toAlice);
    ASSERT_TRUE(Invite(toBob, toAlice));
    toBob->ActionVoice->trigger(); // unchecked: alice's module goes
    Settle();
    EXPECT_EQ(a.FVoiceInUse.Count(), 0);
    EXPECT_FALSE(a.Listener().ExpectsVoice(toBob->Tag));
    toAlice->ButAccept->click();
    ASSERT_TRUE(kivWaitFor([&] { return toAlice->Voice() == nullptr; }));
    EXPECT_EQ(ViewLines(toAlice).last(), "Voice Connection Closed...");
    Settle();
    EXPECT_EQ(b.FVoiceInUse.Count(), 0);
    EXPECT_FALSE(toBob->PVoice->isVisible());
}

TEST_F(VoiceChat, OneVoiceChatAtATime)
{
    PeerMain& a = alice.logOn(net);
    PeerMain& b = bob.logOn(net);
    carol.logOn(net);
    auto [toBob, toAlice] = OpenChat(alice, bob);
    ASSERT_TRUE(toBob && toAlice);
    auto [toCarol, carolToBob] = OpenChat(bob, carol);
    ASSERT_TRUE(toCarol && carolToBob);
    ASSERT_TRUE(StartVoice(toBob, toAlice));
    TVoice* running = toAlice->Voice();

    // Bob cannot invite carol while talking to alice.
    const qsizetype asked = bob.prompts.asked.size();
    toCarol->ActionVoice->trigger();
    ASSERT_EQ(bob.prompts.asked.size(), asked + 1);
    EXPECT_EQ(bob.prompts.asked.last().caption, "Voice Chat");
    EXPECT_EQ(bob.prompts.asked.last().text, "You can only have one voice chat at a time.");
    EXPECT_FALSE(toCarol->ActionVoice->isChecked());
    EXPECT_EQ(toCarol->Voice(), nullptr);

    // Carol invites bob: he answers that he is unable, and his voice chat with alice goes on.
    carolToBob->ActionVoice->trigger();
    ASSERT_TRUE(
        kivWaitFor([&] { return ViewHasLine(carolToBob, "bob is unable to do voice chat."); }));
    EXPECT_FALSE(carolToBob->ActionVoice->isChecked());
    EXPECT_TRUE(ViewHasLine(toCarol, "carol invited you to a voice chat, but you can only have "
                                     "one voice chat at a time."));
    EXPECT_FALSE(toCarol->PReq->isVisible());
    EXPECT_EQ(toAlice->Voice(), running);
    EXPECT_TRUE(running->Active());
    EXPECT_EQ(b.FVoiceInUse.Count(), 1);
    EXPECT_EQ(a.FVoiceInUse.Count(), 1);
}

TEST_F(VoiceChat, WithoutASoundFormatThePartnerIsTold)
{
    alice.logOn(net);
    bob.logOn(net);
    bob.audio.accepts = [](int, const WaveFormat&) { return false; };
    auto [toBob, toAlice] = OpenChat(alice, bob);
    ASSERT_TRUE(toBob && toAlice);
    toBob->ActionVoice->trigger();
    const QString unable =
        "Your computer is unable to do voice at this time, please run the audio wizard.";
    ASSERT_TRUE(kivWaitFor([&] { return ViewHasLine(toBob, "bob is unable to do voice chat."); }));
    EXPECT_EQ(ViewLines(toAlice).last(), unable);
    EXPECT_FALSE(toAlice->PReq->isVisible());
    EXPECT_FALSE(toBob->ActionVoice->isChecked());
    // And on the inviting side nothing is sent.
    Settle();
    toAlice->ActionVoice->trigger();
    EXPECT_EQ(ViewLines(toAlice).last(), unable);
    EXPECT_FALSE(toAlice->ActionVoice->isChecked());
}

// --- One voice chat at a time, and what counts as one ----------------------------------------

// Alice and carol each in a chat with bob; alice's cam is set up, so that her "Webcam" invites.
class BusyRule : public VoiceChat
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(VoiceChat::SetUp());
        // No panel times out while a sequence runs.
        bob.ctx.timings.invitationMs = 3600000;
        alice.ctx.timings.camTickMs = 3600000;
        TReg reg(alice.ctx);
        reg.WriteBool("WebCam", "MustRequest", false);
        reg.WriteString("Server", "CamListenPort", QString::number(FreePort()));
        alice.logOn(net);
        bob.logOn(net);
        carol.logOn(net);
        std::tie(aliceToBob, bobToAlice) = OpenChat(alice, bob);
        std::tie(carolToBob, bobToCarol) = OpenChat(carol, bob);
        ASSERT_TRUE(aliceToBob && bobToAlice && carolToBob && bobToCarol);
    }

public:
    QPointer<TfrmPChat> aliceToBob, bobToAlice, carolToBob, bobToCarol;
};

enum class Step
{
    AliceVoiceOn,
    AliceVoiceOff,
    AliceWebcam,
    CarolVoiceOn
};

struct BusyCase
{
    const char* name;
    QList<Step> steps;
    // Then bob's panels (empty: hidden) and how many voice modules he runs.
    QString panelForAlice, panelForCarol;
    int bobModules;
    bool aliceRefused, carolRefused; // told "bob is unable to do voice chat."
    // Then bob accepts in this window (none: nobody) and talks with its partner.
    QPointer<TfrmPChat> BusyRule::*accept;
};

void PrintTo(const BusyCase& c, std::ostream* os)
{
    *os << c.name;
}

const QString VoiceAsked = " has invited you to use voice chat. Would you like to accept?";
const QString CamAsked = " has invited you to view thier cam. Would you like to accept?";

class BusyRules : public BusyRule, public ::testing::WithParamInterface<BusyCase>
{
};

TEST_P(BusyRules, OnlyARunningVoiceChatRefusesAnother)
{
    const BusyCase& c = GetParam();
    for (Step step : c.steps) {
        switch (step) {
        case Step::AliceVoiceOn:
            aliceToBob->ActionVoice->trigger();
            // Bob answers by asking or by refusing.
            ASSERT_TRUE(kivWaitFor([&] {
                return (bobToAlice->LabReq->text().endsWith(VoiceAsked) &&
                        bobToAlice->FVoiceToken == aliceToBob->Tag) ||
                       !aliceToBob->ActionVoice->isChecked();
            }));
            break;
        case Step::AliceVoiceOff:
            aliceToBob->ActionVoice->trigger();
            Settle();
            break;
        case Step::AliceWebcam:
            aliceToBob->ActionCam->trigger();
            ASSERT_TRUE(kivWaitFor([&] { return bobToAlice->LabReq->text().endsWith(CamAsked); }));
            break;
        case Step::CarolVoiceOn:
            carolToBob->ActionVoice->trigger();
            ASSERT_TRUE(kivWaitFor([&] {
                return !bobToCarol->PReq->isHidden() || !carolToBob->ActionVoice->isChecked();
            }));
            break;
        }
    }
    Settle();
    auto panel = [](TfrmPChat* w) { return w->PReq->isHidden() ? QString() : w->LabReq->text(); };
    EXPECT_EQ(panel(bobToAlice), c.panelForAlice.isEmpty() ? "" : "alice" + c.panelForAlice);
    EXPECT_EQ(panel(bobToCarol), c.panelForCarol.isEmpty() ? "" : "carol" + c.panelForCarol);
    EXPECT_EQ(bob.window->FVoiceInUse.Count(), c.bobModules);
    const QString unable = "bob is unable to do voice chat.";
    EXPECT_EQ(ViewHasLine(aliceToBob, unable), c.aliceRefused);
    EXPECT_EQ(ViewHasLine(carolToBob, unable), c.carolRefused);
    if (!c.accept)
        return;

    TfrmPChat* invited = this->*c.accept;
    TfrmPChat* inviter = invited == bobToAlice ? aliceToBob.data() : carolToBob.data();
    invited->ButAccept->click();
    ASSERT_TRUE(
        kivWaitFor([&] { return invited->PVoice->isVisible() && inviter->PVoice->isVisible(); }));
    EXPECT_EQ(invited->ActionVoice->text(), "Voice Off");
    Settle();
    EXPECT_EQ(bob.window->FVoiceInUse.Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Sequences, BusyRules,
                         ::testing::Values(
                             // Voice on, off and on again while bob's panel still asks: the second
                             // invitation replaces the first, and bob's Accept takes it.
                             BusyCase{"ReInvite",
                                      {Step::AliceVoiceOn, Step::AliceVoiceOff, Step::AliceVoiceOn},
                                      VoiceAsked,
                                      {},
                                      1,
                                      false,
                                      false,
                                      &BusyRule::bobToAlice},
                             // A cam invitation in place of a voice one lets the voice module go:
                             // carol's voice invitation is asked, not refused.
                             BusyCase{"CamOverVoice",
                                      {Step::AliceVoiceOn, Step::AliceWebcam, Step::CarolVoiceOn},
                                      CamAsked,
                                      VoiceAsked,
                                      1,
                                      false,
                                      false,
                                      &BusyRule::bobToCarol},
                             BusyCase{"VoiceOverCam",
                                      {Step::AliceWebcam, Step::AliceVoiceOn},
                                      VoiceAsked,
                                      {},
                                      1,
                                      false,
                                      false,
                                      &BusyRule::bobToAlice},
                             // Carol's invitation still asked in another window is a voice chat of
                             // bob's: alice is told he cannot, and carol's stays.
                             BusyCase{"AskedInAnotherWindow",
                                      {Step::CarolVoiceOn, Step::AliceVoiceOn},
                                      {},
                                      VoiceAsked,
                                      1,
                                      true,
                                      false,
                                      &BusyRule::bobToCarol}),
                         [](const auto& info) { return std::string(info.param.name); });

// The inviter's listener may hand the sending link (3098) over before the receiving one
// (3099): the controls come on only once both are there.
TEST_F(VoiceChat, TheControlsWaitForBothLinksWhicheverComesFirst)
{
    PeerMain& a = alice.logOn(net);
    bob.logOn(net);
    auto [toBob, toAlice] = OpenChat(alice, bob);
    ASSERT_TRUE(toBob && toAlice);
    toBob->ActionVoice->trigger();
    ASSERT_TRUE(kivWaitFor([&] { return toAlice->PReq->isVisible(); }));
    const QByteArray token = QByteArray::number(toBob->Tag) + "{p}";

    // Bob's side by hand, from the chat link's address: the link for alice's sound first.
    struct HandLink
    {
        QTcpSocket socket;
        QByteArray heard;
    };
    auto open = [&](int command) {
        auto link = std::make_unique<HandLink>();
        HandLink* l = link.get();
        QObject::connect(&l->socket, &QTcpSocket::readyRead, [l, command, token] {
            l->heard += l->socket.readAll();
            if (l->heard == "  3000<{pe>\r\n")
                l->socket.write("  " + QByteArray::number(command) + "<" + token + "{pe>\r\n");
        });
        l->socket.connectToHost(QHostAddress::LocalHost, alice.listenPort);
        EXPECT_TRUE(kivWaitFor([&] { return l->heard.size() > 13; })) << l->heard.toStdString();
        return link;
    };
    const std::unique_ptr<HandLink> out = open(PEER_VOICE_OUT);
    EXPECT_TRUE(out->heard.endsWith("  3105<{pe>\r\n")) << out->heard.toStdString();
    Settle();
    EXPECT_FALSE(toBob->PVoice->isVisible());
    EXPECT_EQ(toBob->ActionVoice->text(), "Voice On");
    EXPECT_FALSE(toBob->TalkButton->isEnabled());

    const std::unique_ptr<HandLink> in = open(PEER_VOICE_IN);
    EXPECT_TRUE(in->heard.endsWith("  3107<{pe>\r\n")) << in->heard.toStdString();
    ASSERT_TRUE(kivWaitFor([&] { return toBob->PVoice->isVisible(); }));
    EXPECT_EQ(toBob->ActionVoice->text(), "Voice Off");
    EXPECT_TRUE(toBob->Voice()->Active());
    EXPECT_EQ(a.FVoiceInUse.Count(), 1);
}

// --- Meters ----------------------------------------------------------------------------------

// A meter repainted for any other cause than a level (the window uncovered) shows its empty
// frame until the next level; its neighbour keeps what it shows.
TEST(Meters, ARepaintShowsTheEmptyFrameUntilTheNextLevel)
{
    QWidget panel;
    panel.resize(110, 30);
    const QColor fill(0xBE, 0xCE, 0xE4);
    const TLevelMeter::Style style{1, 2, QColor(0, 0x61, 0x96), fill};
    TLevelMeter out(style, &panel);
    TLevelMeter in(style, &panel);
    out.setGeometry(0, 0, 104, 10);
    in.setGeometry(0, 14, 104, 10);
    panel.show();
    const QColor lime(0, 255, 0);
    auto shownAt = [](TLevelMeter& meter, int x) { return OnScreen(&meter).pixelColor(x, 5); };

    out.DrawLevel(50);
    in.DrawLevel(40);
    LetPaintsRun();
    ASSERT_EQ(shownAt(out, 30), lime);
    ASSERT_EQ(shownAt(in, 30), lime);

    out.update();
    LetPaintsRun();
    EXPECT_EQ(shownAt(out, 30), fill);
    EXPECT_EQ(out.Level(), 0);
    EXPECT_EQ(shownAt(in, 30), lime) << "the other meter is not touched";
    EXPECT_EQ(in.Level(), 40);

    out.DrawLevel(20);
    LetPaintsRun();
    EXPECT_EQ(shownAt(out, 10), lime);
    EXPECT_EQ(shownAt(out, 30), fill);
}

struct MeterCase
{
    const char* name;
    int unit;
    int level;
    // x positions that must be lime, yellow, red, and the frame's fill
    QList<int> lime, yellow, red, empty;
};

class MeterPixels : public ::testing::TestWithParam<MeterCase>
{
};

TEST_P(MeterPixels, DrawBandsAtTheirPixels)
{
    const MeterCase& c = GetParam();
    const QSize size(c.unit == 1 ? 104 : 204, 10);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QColor fill(0xBE, 0xCE, 0xE4);
    {
        QPainter painter(&image);
        TLevelMeter::Paint(painter, size, c.level, {c.unit, 2, QColor(0, 0x61, 0x96), fill});
    }
    auto at = [&](int x) { return QColor(image.pixel(x, 5)); };
    for (int x : c.lime)
        EXPECT_EQ(at(x), QColor(0, 255, 0)) << "x " << x;
    for (int x : c.yellow)
        EXPECT_EQ(at(x), QColor(255, 255, 0)) << "x " << x;
    for (int x : c.red)
        EXPECT_EQ(at(x), QColor(255, 0, 0)) << "x " << x;
    for (int x : c.empty)
        EXPECT_EQ(at(x), fill) << "x " << x;
    EXPECT_NE(QColor(image.pixel(5, 1)), QColor(0, 255, 0)) << "bars start at y 2";
    EXPECT_NE(QColor(image.pixel(5, 8)), QColor(0, 255, 0)) << "and stop before H - 2";
}

INSTANTIATE_TEST_SUITE_P(Meters, MeterPixels,
                         ::testing::Values(
                             // The chat's meters, one pixel a level.
                             MeterCase{"Chat70", 1, 70, {2, 61}, {62, 91}, {}, {92, 101}},
                             MeterCase{"Chat96", 1, 96, {2, 61}, {62, 91}, {92, 97}, {98, 101}},
                             MeterCase{"Chat30", 1, 30, {2, 31}, {}, {}, {32, 90}},
                             MeterCase{"Chat0", 1, 0, {}, {}, {}, {2, 50, 101}},
                             // The audio wizard's meter, two pixels a level.
                             MeterCase{"Wizard70", 2, 70, {2, 121}, {122, 181}, {}, {182, 200}},
                             MeterCase{
                                 "Wizard96", 2, 96, {2, 121}, {122, 181}, {182, 193}, {194, 200}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
