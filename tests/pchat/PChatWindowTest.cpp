// Two private chat windows in one process over a real loopback link: Ann invited Bob, so
// Ann's window adopts the socket her listener accepted and Bob's window connects by itself.

#include "PChatSupport.h"

#include "conversation/ColorText.h"
#include "core/ParserModule.h"
#include "core/PeerChatLink.h"
#include "core/RegDataUnit.h"
#include "fakes/TestMain.h"
#include "ui/conversation/ConversationView.h"
#include "ui/conversation/SmileyPicker.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// After open() each side is checked on the wire and in its view. Ann's window adopts a socket her
// listener already accepted, so its view holds only the chatting line, while Bob's view records
// each stage of the connection he made himself.
TEST(PChatPair, OpensOnBothSides)
{
    ChatPair pair;
    ASSERT_TRUE(pair.open());

    // Bob's first line to Ann's listener: his own name, bare.
    ASSERT_EQ(pair.listener.firstLines.size(), 1);
    // The listener keeps the bytes exactly as they arrived, padding and CR LF included, so any
    // change to the first line's layout fails here.
    EXPECT_EQ(pair.listener.firstLines[0], QByteArray("  3001<Bob{pe>\r\n"));
    // Bob's tap fills as the event loop delivers data; waiting first keeps last() off an empty
    // list.
    ASSERT_TRUE(kivWaitFor([&] { return !pair.bobWire->lines.isEmpty(); }));
    EXPECT_EQ(pair.bobWire->lines.last(), QByteArray("  3002<{pe>\r\n"));

    EXPECT_EQ(ViewLines(pair.bobWin),
              (QStringList{"Connecting to Ann", "Connected to Ann waiting for authorization...",
                           "Chatting with Ann"}));
    EXPECT_EQ(pair.bobWin->windowTitle(), QStringLiteral("Ann - Private Chat"));
    // Once open, Bob's window shows no status text.
    EXPECT_EQ(pair.bobWin->StatusText(), QString());

    EXPECT_EQ(ViewLines(pair.annWin), QStringList{"Chatting with Bob"});
    EXPECT_TRUE(pair.annWin->Authorized());
    // Shown after the session was accepted: the caption of a shown window.
    EXPECT_EQ(pair.annWin->windowTitle(), QStringLiteral("Bob Private Chat"));
    // Neither host's LogError was called during the handshake.
    EXPECT_TRUE(pair.ann.log.isEmpty());
    EXPECT_TRUE(pair.bob.log.isEmpty());
}

TEST(PChatPair, EmoticonPickerOpensAboveTheBottomPanelInsideTheWindow)
{
    ChatPair pair;
    ASSERT_TRUE(pair.open());
    TfrmPChat* w = pair.annWin;
    w->MemoIn->ActionIcons->trigger();
    QWidget* picker = w->MemoIn->Picker();
    ASSERT_TRUE(picker->isVisible());
    // The picker is a child of the chat window rather than a top-level popup, so its geometry is
    // in the window's coordinates.
    ASSERT_EQ(picker->parentWidget(), w);
    // Its bottom on the tool row's top: it covers none of the row.
    const int pBotTop = w->PBot->mapTo(w, QPoint(0, 0)).y();
    // QRect's bottom is top + height - 1, so with a height of 92 the picker spans pBotTop - 92 to
    // pBotTop - 1 and stops one pixel above the row.
    EXPECT_EQ(picker->geometry(), QRect(10, pBotTop - 92, 114, 92));
    // All twenty cells are inside the window.
    EXPECT_TRUE(w->rect().contains(picker->geometry())) << picker->y() << " " << w->height();
}

// One direction of a text message: who sends, the font the sender sets, the text typed, the exact
// line the receiving window must get, and the font fields the receiver should store.
struct TextCase
{
    bool fromBob;
    FontDesc font;
    QString text;
    QByteArray wire;
    FontSpec seen; // the receiver's incoming fields
};

TEST(PChatPair, TextWithFontBothWays)
{
    // The cases show the style field on the wire: bold alone is sent as 1 and italic alone as 2.
    FontDesc arial{QStringLiteral("Arial"), clRed, 12, true, false};
    FontDesc courier{QStringLiteral("Courier New"), 0x00FF0000, 9, false, true};
    // In the first case the comma of the text travels as {c}; in the second the é is sent as its
    // UTF-8 bytes C3 A9. In both, the receiver's name comes first and the sender's second.
    const TextCase cases[] = {
        {true,
         arial,
         QStringLiteral("Hello, world :)"),
         "  3003<Ann{p}Bob{p}Hello{c} world :){p}Arial{f}clRed{f}12{f}1{p}{pe>\r\n",
         {QStringLiteral("Arial"), QStringLiteral("clRed"), 12, 1}},
        {false,
         courier,
         QStringLiteral("caf\u00e9 ;p"),
         "  3003<Bob{p}Ann{p}caf\xC3\xA9 ;p{p}Courier New{f}clBlue{f}9{f}2{p}{pe>\r\n",
         {QStringLiteral("Courier New"), QStringLiteral("clBlue"), 9, 2}},
    };
    ChatPair pair;
    ASSERT_TRUE(pair.open());
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TfrmPChat* from = c.fromBob ? pair.bobWin.data() : pair.annWin.data();
        TfrmPChat* to = c.fromBob ? pair.annWin.data() : pair.bobWin.data();
        // The tap used is the receiver's, since each tap records what its own window receives.
        WireTap* wire = c.fromBob ? pair.annWire.get() : pair.bobWire.get();
        const QString sender = c.fromBob ? QStringLiteral("Bob") : QStringLiteral("Ann");

        ChatMember& receiver = c.fromBob ? pair.ann : pair.bob;
        // The sender in front: the receiver is told by the text-in sound.
        QApplication::setActiveWindow(from);
        // Activation is carried out by the window system, so the test waits until the receiver is
        // really inactive before counting its sounds.
        ASSERT_TRUE(kivWaitFor([&] { return from->isActiveWindow() && !to->isActiveWindow(); }));
        // Cleared so that only the sound of this message is counted.
        receiver.m.sounds.played.clear();

        // The own font is stored in the looks and then applied to the view before the text is
        // typed, so the message carries this font.
        from->Looks().SetOwnFont(c.font);
        from->View().ApplyOwnFont();
        from->MemoOut->setPlainText(c.text);
        from->ActionSend->trigger();
        // Sending empties the input box before anything arrives at the other side.
        EXPECT_TRUE(from->MemoOut->toPlainText().isEmpty());

        const QString shown = sender + QStringLiteral(": ") + c.text;
        // The receiver shows the text as "<sender>: <text>"; the sender's view must end with the
        // same line.
        ASSERT_TRUE(kivWaitFor([&] { return ViewLines(to).contains(shown); }));
        EXPECT_EQ(wire->lines.last(), c.wire);
        EXPECT_EQ(ViewLines(from).last(), shown);
        const ConversationLooks& looks = to->Looks();
        // The receiver's incoming font fields, as parsed from the line, must match the case.
        EXPECT_EQ((FontSpec{looks.FInFace, looks.FInColor, looks.FInSize, looks.FInStyle}), c.seen);
        // The first four characters are "Hell" and "café"; since the member stores no theme, the
        // face drawn is the one the sender chose.
        const QTextCharFormat drawn = FormatOf(to, c.text.left(4));
        EXPECT_EQ(drawn.fontFamilies().toStringList().value(0), c.font.face);
        EXPECT_EQ(drawn.fontWeight() == QFont::Bold, c.font.bold);
        EXPECT_EQ(drawn.fontItalic(), c.font.italic);
        EXPECT_TRUE(to->StatusText().startsWith(QStringLiteral("Last message received: ")));
        // The time alone, with its seconds, and no zone name.
        const QString zone = QDateTime::currentDateTime().timeZoneAbbreviation();
        // This is only checked when the system gives an abbreviation, because an empty zone would
        // be found in any text.
        EXPECT_FALSE(!zone.isEmpty() && to->StatusText().contains(zone))
            << to->StatusText().toStdString();
        EXPECT_FALSE(to->StatusText().contains(QStringLiteral("UTC")))
            << to->StatusText().toStdString();
        // Either separator is accepted, so "14:05:09" and "14.05.09" both match.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\\d[:.]\\d{2}[:.]\\d{2}"))
                        .match(to->StatusText())
                        .hasMatch())
            << to->StatusText().toStdString();
        // Exactly one sound is expected on the inactive receiver, and it must be the text-in
        // sound.
        ASSERT_EQ(receiver.m.sounds.played.size(), 1);
        EXPECT_TRUE(receiver.m.sounds.played[0].endsWith(QStringLiteral("/textin.wav")));
    }
    // Both messages leave the link up on both sides.
    EXPECT_TRUE(pair.annWin->LinkConnected());
    EXPECT_TRUE(pair.bobWin->LinkConnected());
}

TEST(PChatPair, SoundPlaysOnBothSides)
{
    ChatPair pair;
    ASSERT_TRUE(pair.open());
    // The handler is called directly with the index the combo now shows.
    pair.bobWin->ComboSound->setCurrentIndex(5);
    pair.bobWin->ComboSoundClick(5);
    ASSERT_TRUE(kivWaitFor([&] { return ViewLines(pair.annWin).contains("Bob sent a sound"); }));
    // Ann's tap holds the sound line: receiver, sender, then the sound index.
    EXPECT_EQ(pair.annWire->lines.last(), QByteArray("  3004<Ann{p}Bob{p}5{p}{pe>\r\n"));
    const QString file = TPar::NamedSoundFile(5);
    // The sender plays the file once; the receiver's last sound must be the same file, though
    // other sounds may come before it.
    ASSERT_EQ(pair.bob.m.sounds.played.size(), 1);
    EXPECT_TRUE(pair.bob.m.sounds.played[0].endsWith(file));
    ASSERT_FALSE(pair.ann.m.sounds.played.isEmpty());
    EXPECT_TRUE(pair.ann.m.sounds.played.last().endsWith(file));
    // The "sent a sound" line appears only on the receiving side.
    EXPECT_FALSE(ViewLines(pair.bobWin).contains("Bob sent a sound"));
}

TEST(PChatPair, TypingNoticesArePacedAndEnd)
{
    constexpr int period = 300;
    // The same period is passed to both members as their typing interval.
    ChatPair pair(period);
    ASSERT_TRUE(pair.open());
    QTest::qWait(period * 2); // the receive timer that runs from creation is over
    QPlainTextEdit* box = pair.bobWin->MemoOut;

    // All five keys fall within one period.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(box, Qt::Key_A);
    ASSERT_TRUE(kivWaitFor([&] { return pair.annWire->count(3005) >= 1; }));
    EXPECT_EQ(pair.annWin->StatusText(), QStringLiteral("Bob is typing a message"));
    // One notice for the first key, one when the period ends; nothing more without keys.
    QTest::qWait(period * 3);
    EXPECT_EQ(pair.annWire->count(3005), 2);
    // When the notice ends, the status goes back to the last-message text.
    EXPECT_EQ(pair.annWin->StatusText(), pair.annWin->LastMessageText());

    // A key and then the message at once: no notice follows the message.
    QTest::keyClick(box, Qt::Key_B);
    QTest::keyClick(box, Qt::Key_Return);
    // Return sends the text rather than adding a line to it.
    ASSERT_TRUE(kivWaitFor([&] { return pair.annWire->count(3003) == 1; }));
    QTest::qWait(period * 3);
    // Three notices in all: the one from the B key is added, and none follows the message.
    EXPECT_EQ(pair.annWire->count(3005), 3);
    // The last line on the wire is the message itself, which proves nothing was sent after it.
    EXPECT_EQ(TPar::ParseLine(pair.annWire->lines.last()).command, 3003);
    // The message joins every key typed, five a's and the b.
    EXPECT_EQ(ViewLines(pair.annWin).last(), QStringLiteral("Bob: aaaaab"));
    // The last-message text replaces the notice when it ends.
    EXPECT_TRUE(pair.annWin->StatusText().startsWith(QStringLiteral("Last message received: ")));
}

// The parameter is true when Ann's window closes and false when Bob's does.
class PChatClose : public ::testing::TestWithParam<bool>
{
};

TEST_P(PChatClose, EitherSideEndsTheLink)
{
    const bool annCloses = GetParam();
    ChatPair pair;
    ASSERT_TRUE(pair.open());
    QPointer<TfrmPChat> closer = annCloses ? pair.annWin : pair.bobWin;
    QPointer<TfrmPChat> other = annCloses ? pair.bobWin : pair.annWin;
    ChatMember& closing = annCloses ? pair.ann : pair.bob;
    ChatMember& staying = annCloses ? pair.bob : pair.ann;
    // Guarded pointers make it possible to see when the sockets are freed.
    QPointer<TkivSocket> closerSocket = closer->Socket();
    QPointer<TkivSocket> otherSocket = other->Socket();
    // Kept so that later checks look only at lines added after the close.
    const QStringList before = ViewLines(other);
    // A distinct font set just before closing lets the test see that closing saves it.
    closer->Looks().SetOwnFont(FontDesc{QStringLiteral("Tahoma"), 0x00008000, 11, false, false});
    closer->View().ApplyOwnFont();

    closer->ActionExit->trigger();
    // The test runs outside any event loop: the deferred delete is handed on by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The QPointer turns null once the deferred delete has run.
    ASSERT_FALSE(closer) << "the window frees itself";
    ASSERT_TRUE(kivWaitFor([&] { return ViewLines(other).size() > before.size(); }));
    EXPECT_EQ(ViewLines(other).mid(before.size()), QStringList{"Connection Closed"});
    EXPECT_EQ(other->StatusText(), QStringLiteral("Connection Closed..."));
    EXPECT_FALSE(other->Authorized());
    EXPECT_TRUE(kivWaitFor([&] { return !closerSocket && !otherSocket; }))
        << "both sockets are released";
    // Closing saved the window's size to the registry, and the own font under the "PM" key.
    const WindowPlacement saved = TReg(closing.m.ctx).LoadFormSize(QStringLiteral("TfrmPChat"));
    EXPECT_TRUE(saved.width && saved.height);
    EXPECT_EQ(FontsSettings::ReadFont(closing.m.ctx, QStringLiteral("PM")).face,
              QStringLiteral("Tahoma"));

    // Text and sounds only tell the member that the link is gone, and a text that it was not
    // sent.
    other->MemoOut->setPlainText(QStringLiteral("anyone?"));
    // Return sends the text, and index 3 sends a sound, over the link that is now gone.
    QTest::keyClick(other->MemoOut, Qt::Key_Return);
    other->ComboSoundClick(3);
    // In order: the close line, then one lost line for the text with its not-sent line, then one
    // lost line for the sound.
    EXPECT_EQ(ViewLines(other).mid(before.size()),
              (QStringList{"Connection Closed", "Connection was lost", "Your message was not sent.",
                           "Connection was lost"}));
    // The input box is cleared even though the text was not sent.
    EXPECT_TRUE(other->MemoOut->toPlainText().isEmpty());
    // No sound is played on the side that stayed, and neither host logged an error.
    EXPECT_TRUE(staying.m.sounds.played.isEmpty());
    EXPECT_TRUE(staying.log.isEmpty());
    EXPECT_TRUE(closing.log.isEmpty());
}

// Names the two instances AnnCloses and BobCloses.
INSTANTIATE_TEST_SUITE_P(PChatPair, PChatClose, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "AnnCloses" : "BobCloses"; });

TEST(PChatPair, SocketErrorEndsTheLinkWithItsText)
{
    ChatPair pair;
    ASSERT_TRUE(pair.open());
    const QStringList before = ViewLines(pair.annWin);
    // The error report is called directly with the code; the test expects this exact text for it
    // in the view and in the log.
    pair.bobWin->ReportSocketError(10053);
    EXPECT_EQ(ViewLines(pair.bobWin).last(),
              QStringLiteral("User is behind a firewall...connection aborted"));
    EXPECT_EQ(pair.bob.log, QStringList{"Private Chat Error 10053 : User is behind a "
                                        "firewall...connection aborted"});
    // The report beeps once and drops Bob's link.
    EXPECT_EQ(pair.bob.m.sounds.beeps, 1);
    EXPECT_FALSE(pair.bobWin->LinkConnected());
    // Ann's window then shows Connection Closed, so the report also ends the link on the far side.
    ASSERT_TRUE(kivWaitFor([&] { return ViewLines(pair.annWin).size() > before.size(); }));
    EXPECT_EQ(ViewLines(pair.annWin).last(), QStringLiteral("Connection Closed"));
}

TEST(PChatPair, LongestTextArrivesWhole)
{
    ChatPair pair;
    ASSERT_TRUE(pair.open());
    TfrmPChat* bob = pair.bobWin;
    bob->MemoOut->insertPlainText(QString(6000, u','));
    // kept is what the box really holds after the insert.
    const QString kept = bob->MemoOut->toPlainText();
    // The limit sits exactly at kept: it fits, and one more comma does not.
    ASSERT_TRUE(bob->InputFits(kept));
    ASSERT_FALSE(bob->InputFits(kept + u','));
    bob->ActionSend->trigger();
    const QString shown = QStringLiteral("Bob: ") + kept;
    ASSERT_TRUE(kivWaitFor([&] { return ViewLines(pair.annWin).contains(shown); }));
    // Each comma goes on the wire as {c}, three bytes, so the line comes close to the receive
    // size; it must be no larger than that size and at most two bytes short of it.
    EXPECT_GE(pair.annWire->lines.last().size(), PChat::ReceiveSize - 2);
    EXPECT_LE(pair.annWire->lines.last().size(), PChat::ReceiveSize);
    EXPECT_TRUE(pair.annWin->LinkConnected());
    EXPECT_TRUE(pair.ann.log.isEmpty());
}

// The invitation panel over a full conversation, cam or voice: framed in the panel colour all
// round, and its fill hides the conversation under it (nothing in it is lighter than its fill
// but its buttons: the view's ground and text do not show through).
TEST(PChatWindow, InvitationPanelIsFramedAndHidesTheConversation)
{
    // Both colours are converted to QColor so that they can be compared with grabbed pixels.
    const QColor fill = QColor::fromRgb(ColorToRgb(clKivForm));
    const QColor frame = QColor::fromRgb(ColorToRgb(clKivPanel));
    // Each of the two panel kinds is checked on a fresh window.
    for (const int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        ChatMember ann("Ann");
        std::unique_ptr<TfrmPChat> w(ann.makeWindow("Bob"));
        // With delete-on-close off, close() at the end leaves the deletion to the unique_ptr.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->resize(600, 440);
        w->show();
        // Forty long lines fill the view so that the conversation runs under the panel.
        for (int i = 0; i < 40; ++i)
            w->AppendSystemLine(QStringLiteral("line %1 of what was said before the question, "
                                               "long enough to run under the panel")
                                    .arg(i));
        w->ShowInvitationPanel(kind);
        // Layout and painting are processed before grabbing.
        QCoreApplication::processEvents();
        ASSERT_TRUE(w->PReq->isVisible());
        // RGB32 drops alpha, so pixelColor compares plain colours.
        const QImage shown = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The panel's rectangle in the window's coordinates, to match the grabbed image.
        const QRect panel(w->PReq->mapTo(w.get(), QPoint(0, 0)), w->PReq->size());
        const auto buttonAt = [&](const QPoint& at) {
            for (const QWidget* b : {w->ButAccept, w->ButDecline})
                if (QRect(b->mapTo(w.get(), QPoint(0, 0)), b->size()).contains(at))
                    return true;
            return false;
        };
        int frameWrong = 0, lighter = 0;
        // Every pixel of the panel is visited, both edges included.
        for (int y = panel.top(); y <= panel.bottom(); ++y)
            for (int x = panel.left(); x <= panel.right(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                // The outermost one-pixel ring must be exactly the frame colour.
                const bool edge = x == panel.left() || x == panel.right() || y == panel.top() ||
                                  y == panel.bottom();
                if (edge) {
                    frameWrong += c != frame;
                    continue;
                }
                if (!buttonAt({x, y}))
                    lighter +=
                        c.red() > fill.red() || c.green() > fill.green() || c.blue() > fill.blue();
            }
        EXPECT_EQ(frameWrong, 0);
        EXPECT_EQ(lighter, 0);
        w->close();
    }
}

} // namespace
