// A private chat window against partners that are not windows: a raw client in the test, a
// partner process that is killed, a port where nothing listens; and the window's own input.

#include "PChatSupport.h"

#include "core/PeerChatLink.h"
#include "core/RegDataUnit.h"
#include "fakes/FreePort.h"
#include "fakes/TestMain.h"
#include "kivversion.h"
#include "platform/Shell.h"

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Ann's window on the listening side; Bob is a raw client of the test.
struct AnnAndRawBob
{
    // When a socket's first 3001 line arrives, a window for Ann is made for the partner named in
    // that line. The window takes over the socket, accepts the session and is shown. annWin is a
    // QPointer, so it reads null once the window has been deleted anywhere.
    AnnAndRawBob()
    {
        listener.onChatOpen = [this](TkivSocket* socket, const QString& partner) {
            TfrmPChat* w = ann.makeWindow(partner);
            annWin = w;
            w->AdoptSocket(socket);
            w->AcceptSession();
            w->show();
        };
    }
    // data() is null if the window is already gone, and deleting null does nothing.
    ~AnnAndRawBob() { delete annWin.data(); }

    // Plays Bob's half of the handshake by hand: wait for the greeting 3000, send 3001 with the
    // name Bob, then wait for the 3002 that acceptance sends. Lines are compared byte for byte,
    // with the two leading blanks and CR LF. It succeeds only if Ann's window was also made.
    bool open()
    {
        bob.connectTo(listener.port());
        if (!bob.waitForLine("  3000<{pe>\r\n"))
            return false;
        bob.sendBytes("  3001<Bob{pe>\r\n");
        return bob.waitForLine("  3002<{pe>\r\n") && annWin;
    }

    ChatMember ann{QStringLiteral("Ann")};
    TestListener listener;
    RawPeer bob;
    QPointer<TfrmPChat> annWin;
};

// One kind of partner input: the raw line Bob sends, whether the link should survive it, the view
// lines it should add, the error-log entries it should cause, and the line Ann should send back,
// if any.
struct PartnerCase
{
    const char* name;
    QByteArray line;
    bool staysOpen;
    QStringList lines; // what the view shows for it
    QStringList log;   // what the error log gets
    QByteArray answer; // what the window answers, if anything
};

// A well-formed text frame whose 6000-byte text carries the line past PChat::ReceiveSize, the
// amount the window reads of one line.
QByteArray overlongText()
{
    return "  3003<Ann{p}Bob{p}" + QByteArray(6000, 'x') +
           "{p}Verdana{f}clBlack{f}10{f}0{p}{pe>\r\n";
}

// A valid text frame sent after every surviving case; it shows that the window still splits and
// reads lines in step.
const QByteArray StillHere =
    "  3003<Ann{p}Bob{p}still here{p}Verdana{f}clBlack{f}10{f}0{p}{pe>\r\n";

class PChatPartnerInput : public ::testing::TestWithParam<PartnerCase>
{
};

// Each case opens the link, notes the view, then sends its line. A case that survives then sends
// StillHere and expects exactly its own lines followed by "Bob: still here", so nothing of its
// line is left half-read. A case that ends the link expects Bob's socket closed, the window
// disconnected and the status "Connection Closed...". In every case the window itself stays, the
// log matches, and no sound or beep is played.
TEST_P(PChatPartnerInput, NeverEndsTheWindowAndEndsTheLinkOnlyAsTold)
{
    const PartnerCase& c = GetParam();
    AnnAndRawBob link;
    ASSERT_TRUE(link.open());
    // The lines from the handshake are cut off with mid, so that only what the case adds is
    // compared.
    const QStringList before = ViewLines(link.annWin);
    link.bob.sendBytes(c.line);
    if (c.staysOpen) {
        // A later line still reads: the link is open and in step.
        link.bob.sendBytes(StillHere);
        ASSERT_TRUE(kivWaitFor([&] { return ViewLines(link.annWin).contains("Bob: still here"); }));
        EXPECT_EQ(ViewLines(link.annWin).mid(before.size()),
                  c.lines + QStringList{"Bob: still here"});
        EXPECT_TRUE(link.annWin->LinkConnected());
        if (!c.answer.isEmpty()) {
            // waitForLine looks at every line received so far, so an answer that arrived before
            // StillHere was read still counts.
            EXPECT_TRUE(link.bob.waitForLine(c.answer));
        }
    } else {
        ASSERT_TRUE(link.bob.waitClosed());
        EXPECT_FALSE(link.annWin->LinkConnected());
        EXPECT_EQ(ViewLines(link.annWin).mid(before.size()), c.lines);
        EXPECT_EQ(link.annWin->StatusText(), QStringLiteral("Connection Closed..."));
    }
    EXPECT_EQ(link.ann.log, c.log);
    EXPECT_TRUE(link.ann.m.sounds.played.isEmpty());
    EXPECT_EQ(link.ann.m.sounds.beeps, 0);
}

// Shown by Ann's window for an accepted voice invitation, after which it answers 3103, the same
// command Bob sends in the VoiceUnable case.
const QString VoiceUnable = QStringLiteral(
    "Your computer is unable to do voice at this time, please run the audio wizard.");

// A case that ends the link logs "Process PChat Command: " followed by the line without its blanks
// and CR LF. A case that only adds a view line logs nothing. The view always names the partner as
// Bob, even when the frame names Eve. A repeated 3001 or a line that is not a command ends the
// link silently. The overlong line logs only the first ReceiveSize bytes of the line, less the two
// blanks. The last argument names each instance after the case's name field.
INSTANTIATE_TEST_SUITE_P(
    PChatPartner, PChatPartnerInput,
    ::testing::Values(
        PartnerCase{"SizeNotANumber",
                    "  3003<Ann{p}Bob{p}hi{p}Arial{f}clRed{f}big{f}0{p}{pe>\r\n",
                    false,
                    {},
                    {"Process PChat Command: 3003<Ann{p}Bob{p}hi{p}Arial{f}clRed{f}big{f}0{p}{pe>"},
                    {}},
        PartnerCase{"NoFontSpec",
                    "  3003<Ann{p}Bob{p}hi{p}{p}{pe>\r\n",
                    false,
                    {},
                    {"Process PChat Command: 3003<Ann{p}Bob{p}hi{p}{p}{pe>"},
                    {}},
        PartnerCase{"OddFaceAndColour",
                    "  3003<Ann{p}Bob{p}hi{p}{f}no colour{f}10{f}1{p}{pe>\r\n",
                    true,
                    {"Bob: hi"},
                    {},
                    {}},
        PartnerCase{"BadEmoticonTokens",
                    "  3003<Ann{p}Bob{p}$->99 $->0 $->{p}Verdana{f}clBlack{f}10{f}0{p}{pe>\r\n",
                    true,
                    {"Bob: $->99 $->0 $->"},
                    {},
                    {}},
        PartnerCase{"SenderNamesSomebodyElse",
                    "  3003<Ann{p}Eve{p}it is me{p}Verdana{f}clBlack{f}10{f}0{p}{pe>\r\n",
                    true,
                    {"Bob: it is me"},
                    {},
                    {}},
        PartnerCase{"VoiceTokenNotANumber",
                    "  3051<3960{p}0{p}abc{p}{pe>\r\n",
                    false,
                    {},
                    {"Process PChat Command: 3051<3960{p}0{p}abc{p}{pe>"},
                    {}},
        PartnerCase{"VoiceInvitation",
                    "  3051<3960{p}0{p}12345{p}{pe>\r\n",
                    true,
                    {VoiceUnable},
                    {},
                    "  3103<{pe>\r\n"},
        // The panel asks; nothing is said or answered before the member does.
        PartnerCase{"CamInvitation", "  3050<3961{p}{pe>\r\n", true, {}, {}, {}},
        PartnerCase{"CamDeclined",
                    "  3052<{pe>\r\n",
                    true,
                    {"Bob has declined your cam invitation."},
                    {},
                    {}},
        PartnerCase{"VoiceDeclined",
                    "  3053<{pe>\r\n",
                    true,
                    {"Bob has declined your voice chat invitation."},
                    {},
                    {}},
        PartnerCase{
            "VoiceUnable", "  3103<{pe>\r\n", true, {"Bob is unable to do voice chat."}, {}, {}},
        PartnerCase{"SoundOutsideTheTable",
                    "  3004<Ann{p}Eve{p}99{p}{pe>\r\n",
                    true,
                    {"Bob sent a sound"},
                    {},
                    {}},
        PartnerCase{"TextMissingItsFont",
                    "  3003<Ann{p}Bob{p}hi{p}{pe>\r\n",
                    false,
                    {},
                    {"Process PChat Command: 3003<Ann{p}Bob{p}hi{p}{pe>"},
                    {}},
        PartnerCase{"SoundIndexNotANumber",
                    "  3004<Ann{p}Bob{p}loud{p}{pe>\r\n",
                    false,
                    {},
                    {"Process PChat Command: 3004<Ann{p}Bob{p}loud{p}{pe>"},
                    {}},
        PartnerCase{"ChatOpenAgain", "  3001<Bob{pe>\r\n", false, {}, {}, {}},
        PartnerCase{"NotACommand", "hello there\r\n", false, {}, {}, {}},
        PartnerCase{"OverlongLine",
                    overlongText(),
                    false,
                    {},
                    {"Process PChat Command: " +
                     QString::fromLatin1(overlongText().mid(2, PChat::ReceiveSize - 2))},
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A cam invitation asks on the panel with the partner's port and the link's address, and
// Decline answers on the wire; the "Webcam" invitation names the own cam port, the partner and
// the link's address to the host.
TEST(PChatPartner, CamInvitationsBothWays)
{
    AnnAndRawBob link;
    ASSERT_TRUE(link.open());
    link.bob.sendBytes("  3050<4111{p}{pe>\r\n");
    // The panel appears only once the line has been read, so the test waits for it.
    // FPendingInvitation stays 0 for a cam invitation.
    ASSERT_TRUE(kivWaitFor([&] { return link.annWin->PReq->isVisible(); }));
    EXPECT_EQ(link.annWin->FPendingInvitation, 0);
    EXPECT_EQ(link.annWin->LabReq->text(),
              "Bob has invited you to view thier cam. Would you like to accept?");
    // The port is taken from the invitation's parameter, and the address is the link's peer
    // address, here loopback.
    EXPECT_EQ(link.annWin->FCamPort, "4111");
    EXPECT_EQ(link.annWin->FCamAddr, "127.0.0.1");
    // Declining hides the panel, sends 3052 to Bob, says so in the view and opens no cam view.
    link.annWin->ButDecline->click();
    EXPECT_FALSE(link.annWin->PReq->isVisible());
    EXPECT_TRUE(link.bob.waitForLine("  3052<{pe>\r\n"));
    EXPECT_EQ(ViewLines(link.annWin).last(), "Cam request has been declined.");
    EXPECT_EQ(link.annWin->CamView(), nullptr);

    // In the other direction, the cam action asks the member with the partner and the link's
    // address, then sends 3050 to Bob.
    link.annWin->ActionCam->trigger();
    EXPECT_TRUE(link.bob.waitForLine("  3050<3961{p}{pe>\r\n"));
    EXPECT_EQ(link.ann.asked, QStringList{"cam Bob 127.0.0.1"});
    EXPECT_EQ(ViewLines(link.annWin).last(),
              "An invitation to view your private cam was sent to Bob.");
    EXPECT_TRUE(link.ann.log.isEmpty());
}

// The window is closed from inside the member's cam-sharing callback. Once that callback returns
// with the window deleted, the invitation must not go out: Bob sees the link close and no 3050
// line at all.
TEST(PChatPartner, WindowClosedWhileTheCamAsksSendsNothing)
{
    AnnAndRawBob link;
    ASSERT_TRUE(link.open());
    const QPointer<TfrmPChat> win = link.annWin;
    link.ann.onShareCam = [&] {
        // The close is issued within onShareCam, and the wait ends only when the QPointer reads
        // null, that is, when the window has been deleted.
        kivFromNestedLoop([&] { win->close(); }, [&] { return win.isNull(); });
    };
    win->ActionCam->trigger();
    EXPECT_TRUE(win.isNull());
    EXPECT_EQ(link.ann.asked, QStringList{"cam Bob 127.0.0.1"});
    ASSERT_TRUE(link.bob.waitClosed());
    // Every line Bob received is checked, not just the last one.
    for (const QByteArray& line : link.bob.lines())
        EXPECT_FALSE(line.contains("3050<")) << line.toStdString();
}

// The partner is this same test binary started with --raw-partner and the listener's port. It
// prints "text read" once it has the text, and is then killed. Ann's window should see an ordinary
// close: the view ends with "Connection Closed" and the status reads "Connection Closed...". A
// later send then adds the lost-link lines, and nothing is logged.
TEST(PChatPartner, PartnerProcessGoesAway)
{
    AnnAndRawBob link; // only its listener and Ann's window: the partner is another process
    QProcess partner;
    partner.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--raw-partner"), QString::number(link.listener.port())});
    ASSERT_TRUE(partner.waitForStarted());
    // A longer wait than usual, since a whole process has to start and connect.
    ASSERT_TRUE(kivWaitFor([&] { return link.annWin && link.annWin->Authorized(); }, 10000));
    ASSERT_TRUE(link.annWin->SendText(QStringLiteral("are you there?")));
    // Killed once it has read everything: its system ends the connection in order.
    QByteArray said;
    ASSERT_TRUE(kivWaitFor([&] {
        // Standard output is gathered across polls, because "text read" may arrive split over
        // several reads.
        said += partner.readAllStandardOutput();
        return said.contains("text read");
    }));

    partner.kill();
    partner.waitForFinished();
    ASSERT_TRUE(kivWaitFor([&] { return !link.annWin->LinkConnected(); }));
    EXPECT_EQ(ViewLines(link.annWin).last(), QStringLiteral("Connection Closed"));
    EXPECT_EQ(link.annWin->StatusText(), QStringLiteral("Connection Closed..."));

    link.annWin->SendText(QStringLiteral("hello?"));
    EXPECT_EQ(
        ViewLines(link.annWin).mid(ViewLines(link.annWin).size() - 3),
        (QStringList{"Connection Closed", "Connection was lost", "Your message was not sent."}));
    EXPECT_TRUE(link.ann.log.isEmpty());
}

// With --reset, the partner ends the connection by a reset. The window then reports "The User is
// not online..." instead of an ordinary close, and still logs nothing.
TEST(PChatPartner, PartnerResetsTheConnection)
{
    AnnAndRawBob link;
    QProcess partner;
    partner.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--raw-partner"), QString::number(link.listener.port()),
                   QStringLiteral("--reset")});
    ASSERT_TRUE(partner.waitForStarted());
    ASSERT_TRUE(kivWaitFor([&] { return link.annWin && link.annWin->Authorized(); }, 10000));
    ASSERT_TRUE(link.annWin->SendText(QStringLiteral("are you there?")));

    // A reset is the end of the link with an error code: the partner is not online.
    ASSERT_TRUE(kivWaitFor([&] { return !link.annWin->LinkConnected(); }));
    EXPECT_EQ(ViewLines(link.annWin).last(), QStringLiteral("The User is not online..."))
        << ViewLines(link.annWin).join('\n').toStdString();
    EXPECT_EQ(link.annWin->StatusText(), QStringLiteral("Connection Closed..."));
    EXPECT_TRUE(link.ann.log.isEmpty()) << link.ann.log.join('\n').toStdString();
    // Lets the child exit by itself before the QProcess goes out of scope.
    partner.waitForFinished();
}

// FreePort gives a port where nothing listens, so the connect is refused with 10061. The result is
// the failure title, three view lines, one log line and exactly one beep.
TEST(PChatPartner, ConnectionRefused)
{
    const quint16 port = FreePort();
    ChatMember bob(QStringLiteral("Bob"));
    QPointer<TfrmPChat> w = bob.makeWindow(QStringLiteral("Ann"));
    w->show();
    w->StartConnecting(QStringLiteral("127.0.0.1"), port);
    // The socket is taken before the failure; the QPointer turns null once the window lets go of
    // the socket and it is deleted.
    QPointer<TkivSocket> socket = w->Socket();
    ASSERT_TRUE(kivWaitFor([&] { return !bob.log.isEmpty(); }));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Could not establish Private Chat"));
    EXPECT_EQ(ViewLines(w),
              (QStringList{"Connecting to Ann", "Could not establish connection to Ann",
                           "User is behind a firewall...connection refused"}));
    EXPECT_EQ(
        bob.log,
        QStringList{"Private Chat Error 10061 : User is behind a firewall...connection refused"});
    EXPECT_EQ(bob.m.sounds.beeps, 1);
    EXPECT_EQ(w->StatusText(), QStringLiteral("Connection Closed..."));
    EXPECT_TRUE(kivWaitFor([&] { return !socket; })) << "the socket is released";
    delete w.data();
}

// A failure inside the handling of one of the link's events (here the beep that follows a
// refused connection) is logged as the link's exception and ends the link; the window goes on.
TEST(PChatPartner, FailureInsideALinkEventIsLoggedAndEndsTheLink)
{
    // A sound recorder whose beep throws, so the beep that follows a refused connection fails
    // inside the link's error handling.
    struct NoSoundDevice : SoundsRecorder
    {
        void beep() override { throw std::runtime_error("no sound device"); }
    } sounds;
    const quint16 port = FreePort();
    ChatMember bob(QStringLiteral("Bob"));
    // sounds is declared before bob and w, so it is destroyed after both and the context never
    // points at a dead object.
    bob.m.ctx.sounds = &sounds;
    std::unique_ptr<TfrmPChat> w(bob.makeWindow(QStringLiteral("Ann")));
    w->show();
    w->StartConnecting(QStringLiteral("127.0.0.1"), port);
    QPointer<TkivSocket> socket = w->Socket();
    // Two entries are expected: first the connection error, then the exception text with "PChat
    // Socket Exception: " in front.
    ASSERT_TRUE(kivWaitFor([&] { return bob.log.size() == 2; }))
        << bob.log.join('\n').toStdString();
    EXPECT_EQ(bob.log, (QStringList{"Private Chat Error 10061 : User is behind a "
                                    "firewall...connection refused",
                                    "PChat Socket Exception: no sound device"}));
    EXPECT_TRUE(kivWaitFor([&] { return !socket; })) << "the socket is released";
    EXPECT_FALSE(w->LinkConnected());
    // After the exception, a send still answers with the lost-link lines instead of failing.
    w->SendText(QStringLiteral("hello?"));
    EXPECT_EQ(ViewLines(w.get()).mid(ViewLines(w.get()).size() - 2),
              (QStringList{"Connection was lost", "Your message was not sent."}));
}

// The socket callbacks are called directly, with no network. A nonzero code passed to
// SocketSessionConnected acts as a failed connect, and ReportSocketError then adds its error text
// as the last view line. Each of the two beeps, making two in all.
TEST(PChatPartner, ConnectErrorCaptionAndLines)
{
    ChatMember bob(QStringLiteral("Bob"));
    std::unique_ptr<TfrmPChat> w(bob.makeWindow(QStringLiteral("Ann")));
    w->SocketSessionConnected(10060);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Could not establish Private Chat"));
    EXPECT_EQ(ViewLines(w.get()),
              (QStringList{"Could not establish connection to Ann", "User is not online..."}));
    EXPECT_EQ(bob.log, QStringList{"Private Chat Error 10060 : User is not online..."});
    w->ReportSocketError(10065);
    EXPECT_EQ(ViewLines(w.get()).last(), QStringLiteral("Winsock Error 10065 : No route to host"));
    EXPECT_EQ(bob.m.sounds.beeps, 2);
}

// Ann's listener greets Bob but never accepts: Bob's text goes out, his typing does not.
TEST(PChatPartner, TextBeforeAcceptanceIsSentTypingIsNot)
{
    TestListener listener; // keeps every line, hands nothing over
    // A typing interval of 200 ms, so a typing notice would fall due well within the 500 ms waits
    // below.
    ChatMember bob(QStringLiteral("Bob"), 200);
    std::unique_ptr<TfrmPChat> w(bob.makeWindow(QStringLiteral("Ann")));
    // The status timer runs at the typing interval too; under load it would clear the status
    // before it is read here.
    w->findChild<QTimer*>(QStringLiteral("TimeType"))->stop();
    w->show();
    w->StartConnecting(QStringLiteral("127.0.0.1"), listener.port());
    // Bob's first line is 3001 with his name. This listener has no onChatOpen, so it never
    // accepts, and the window stays unauthorized with the title "Initiating Private Chat".
    ASSERT_TRUE(kivWaitFor([&] { return listener.firstLines.size() == 1; }));
    EXPECT_EQ(listener.firstLines[0], QByteArray("  3001<Bob{pe>\r\n"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Initiating Private Chat"));
    EXPECT_EQ(w->StatusText(), QStringLiteral("Connected..."));
    EXPECT_FALSE(w->Authorized());

    // Types "early" key by key and then waits longer than the typing interval, so a typing notice
    // would have gone out by now if one were allowed.
    for (const Qt::Key key : {Qt::Key_E, Qt::Key_A, Qt::Key_R, Qt::Key_L, Qt::Key_Y})
        QTest::keyClick(w->MemoOut, key);
    QTest::qWait(500);
    QTest::keyClick(w->MemoOut, Qt::Key_Return);
    // The second line is the text frame itself. Another 500 ms later there are still only two
    // lines, so no typing frame was sent at any point.
    ASSERT_TRUE(kivWaitFor([&] { return listener.firstLines.size() == 2; }));
    EXPECT_EQ(listener.firstLines[1],
              QByteArray("  3003<Ann{p}Bob{p}early{p}Verdana{f}clBlack{f}10{f}0{p}{pe>\r\n"));
    EXPECT_EQ(ViewLines(w.get()).last(), QStringLiteral("Bob: early"));
    QTest::qWait(500);
    EXPECT_EQ(listener.firstLines.size(), 2);
}

// --- The input box ---------------------------------------------------------------------------

TEST(PChatInput, KeysOfTheInputBox)
{
    ChatMember ann(QStringLiteral("Ann"));
    std::unique_ptr<TfrmPChat> w(ann.makeWindow(QStringLiteral("Bob")));
    w->show();
    QPlainTextEdit* box = w->MemoOut;

    // Enter in an empty box sends nothing.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(ViewLines(w.get()).isEmpty());

    // Tab: four blanks in place of the selection.
    box->setPlainText(QStringLiteral("abcdef"));
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(2);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(box->toPlainText(), QStringLiteral("ab    ef"));

    // Ctrl+Enter neither sends nor breaks the line.
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(box->toPlainText(), QStringLiteral("ab    ef"));
    EXPECT_TRUE(ViewLines(w.get()).isEmpty());

    // Enter sends (here without a link: only the lines that say so) and empties the box.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(ViewLines(w.get()),
              (QStringList{"Connection was lost", "Your message was not sent."}));
    EXPECT_TRUE(box->toPlainText().isEmpty());
    // With the box emptied by the send, the send action is disabled.
    EXPECT_FALSE(w->ActionSend->isEnabled());
}

// One kind of input used to fill the box to its limit.
struct LimitCase
{
    const char* name;
    QString fill; // typed or pasted many times over
};

class PChatInputLimit : public ::testing::TestWithParam<LimitCase>
{
};

// Inserts 6000 copies of fill into the middle of "head tail". The box keeps as much as fits and
// leaves the text around it whole. The kept text fits, but one more fill would not, so the box is
// exactly full. The cut beeps once, and a further insert at the end changes nothing and beeps
// again. The cases cover characters of different frame sizes: one byte, three-byte commas, line
// breaks, two-byte and four-byte characters.
TEST_P(PChatInputLimit, TheFrameAlwaysFitsThePartnersRead)
{
    const QString fill = GetParam().fill;
    ChatMember ann(QStringLiteral("Ann"));
    std::unique_ptr<TfrmPChat> w(ann.makeWindow(QStringLiteral("Bob")));
    QPlainTextEdit* box = w->MemoOut;

    box->setPlainText(QStringLiteral("head tail"));
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(5);
    box->setTextCursor(cursor);
    box->insertPlainText(fill.repeated(6000));
    const QString kept = box->toPlainText();
    ASSERT_TRUE(kept.startsWith(QStringLiteral("head "))) << "the text around stays";
    ASSERT_TRUE(kept.endsWith(QStringLiteral("tail")));
    EXPECT_TRUE(w->InputFits(kept));
    // InputFits is the window's own check of the text against the partner's frame limit.
    EXPECT_FALSE(w->InputFits(kept + fill)) << "as much as fits is kept";
    EXPECT_EQ(ann.m.sounds.beeps, 1);

    // One more is refused too.
    box->moveCursor(QTextCursor::End);
    box->insertPlainText(fill);
    EXPECT_EQ(box->toPlainText(), kept);
    EXPECT_EQ(ann.m.sounds.beeps, 2);
}

INSTANTIATE_TEST_SUITE_P(PChatInput, PChatInputLimit,
                         ::testing::Values(LimitCase{"Letters", QStringLiteral("a")},
                                           LimitCase{"Commas", QStringLiteral(",")},
                                           LimitCase{"LineBreaks", QStringLiteral("x\n")},
                                           LimitCase{"Accented", QStringLiteral("\u00e9")},
                                           LimitCase{"Emoji",
                                                     QString::fromUtf8("\xF0\x9F\x98\x80")}),
                         [](const auto& info) { return std::string(info.param.name); });

// A size saved through TReg under "TfrmPChat" is applied when the window is shown, and the title
// names the partner.
TEST(PChatInput, ShowingTakesTheSavedSize)
{
    ChatMember ann(QStringLiteral("Ann"));
    WindowPlacement p;
    p.width = 700;
    p.height = 520;
    TReg(ann.m.ctx).SaveFormSize(QStringLiteral("TfrmPChat"), p);
    std::unique_ptr<TfrmPChat> w(ann.makeWindow(QStringLiteral("Bob")));
    w->show();
    EXPECT_EQ(w->size(), QSize(700, 520));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Bob Private Chat"));
}

// Each action asks the member with its verb and the partner. Help asks for a page under
// KIV_WEB_SITE. Without a link the cam request carries no address, and the cam and voice actions
// stay enabled.
TEST(PChatInput, ActionsNameThePartner)
{
    ChatMember ann(QStringLiteral("Ann"));
    std::unique_ptr<TfrmPChat> w(ann.makeWindow(QStringLiteral("Bob")));
    for (QAction* a : {w->ActionProfile, w->ActionFriend, w->ActionFile, w->ActionBlock,
                       w->ActionHelp, w->ActionCam})
        a->trigger();
    // Adds a slash only when the site lacks one, so the expected URL never has a double slash.
    QString site = QStringLiteral(KIV_WEB_SITE);
    if (!site.endsWith(u'/'))
        site += u'/';
    EXPECT_EQ(ann.asked, (QStringList{"profile Bob", "friend Bob", "file Bob", "block Bob",
                                      "url " + site + "help/pchat.html",
                                      // without a link, nobody may watch
                                      "cam Bob"}));
    EXPECT_TRUE(w->ActionCam->isEnabled());
    EXPECT_TRUE(w->ActionVoice->isEnabled());
}

// "Microphone Volume" and "Speaker Volume" start the desktop's volume control on the page of
// those devices, or the other one; a box says so when neither starts.
TEST(PChatVolume, StartsTheVolumeControlOrSaysSo)
{
    // When the shell succeeds, each action makes one call to pavucontrol with its tab argument and
    // shows no box. When it fails, a second attempt goes to pavucontrol-qt, and then a single box
    // with the caption "Volume Control" and the text for that device appears.
    ChatMember bob(QStringLiteral("Bob"));
    QPointer<TfrmPChat> w = bob.makeWindow(QStringLiteral("Ann"));
    // One row per volume action: the action, the tab argument it must pass, and the device whose
    // text the box must show.
    const struct
    {
        QAction* action;
        const char* page;
        VolumeDevices devices;
    } rows[] = {{w->ActionMic, "--tab=4", VolumeDevices::Microphone},
                {w->ActionSpeakers, "--tab=3", VolumeDevices::Speakers}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.page);
        bob.m.shell.result = true;
        bob.m.shell.calls.clear();
        r.action->trigger();
        ASSERT_EQ(bob.m.shell.calls.size(), 1);
        EXPECT_EQ(bob.m.shell.calls[0].kind, ShellRecorder::Kind::Program);
        EXPECT_EQ(bob.m.shell.calls[0].target, "pavucontrol");
        EXPECT_EQ(bob.m.shell.calls[0].arguments, QStringList{r.page});
        EXPECT_TRUE(bob.m.prompts.asked.isEmpty());

        bob.m.shell.result = false;
        bob.m.shell.calls.clear();
        r.action->trigger();
        // The list was cleared before this trigger, so two calls means the first program failed
        // and the second one was tried.
        ASSERT_EQ(bob.m.shell.calls.size(), 2);
        EXPECT_EQ(bob.m.shell.calls[1].target, "pavucontrol-qt");
        ASSERT_EQ(bob.m.prompts.asked.size(), 1);
        EXPECT_EQ(bob.m.prompts.asked[0].caption, "Volume Control");
        EXPECT_EQ(bob.m.prompts.asked[0].text, NoVolumeControlText(r.devices));
        bob.m.prompts.asked.clear();
    }
    // The two texts must differ, so the box tells which device it is about.
    EXPECT_NE(NoVolumeControlText(VolumeDevices::Microphone),
              NoVolumeControlText(VolumeDevices::Speakers));
    delete w;
}

} // namespace
