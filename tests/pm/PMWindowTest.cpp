// The private message window on its own (the main window offline) and the longest message
// on the test network.

#include "PMSupport.h"

#include "core/PrivateMessages.h"
#include "core/RegDataUnit.h"
#include "fakes/TestMain.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// A member named "me" whose main window is made but never shown, so it stays offline.
class OfflineWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TReg(m.ctx).WriteString("User", "UserName", "me");
        main = std::make_unique<TfrmMain>(m.ctx);
        pm = open("anna");
    }

    TfrmPM* open(const QString& partner)
    {
        main->OpenPMWindow(partner);
        return main->FindPMWindow(partner);
    }

    PMMember m;
    std::unique_ptr<TfrmMain> main;
    TfrmPM* pm = nullptr;
};

TEST_F(OfflineWindow, EnterSendsCtrlEnterDoesNothingTabPutsFourBlanks)
{
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->windowTitle(), "anna Private Message");
    QPlainTextEdit* box = pm->MemoOut;

    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(ViewText(pm).isEmpty());
    EXPECT_FALSE(pm->ActionSend->isEnabled());

    QTest::keyClicks(box, "one two");
    EXPECT_TRUE(pm->ActionSend->isEnabled());
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_EQ(box->toPlainText(), "one two");
    EXPECT_TRUE(ViewText(pm).isEmpty());

    // "two" selected, then Tab.
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(box->toPlainText(), "one     ");

    // Offline: nothing goes out, the own line is shown all the same, followed by the line
    // that it was not sent, and the box empties.
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_EQ(ViewText(pm), "me: one     \nYour message was not sent.\n");
    EXPECT_TRUE(box->toPlainText().isEmpty());
    EXPECT_FALSE(pm->ActionSend->isEnabled());
}

// Whatever is typed or pasted, the box keeps a text whose 1050 frame fits one line; what
// does not fit is refused with a beep.
TEST_F(OfflineWindow, ToolBarCaptionsShowWholeAndTheWindowLiesOnTheWorkArea)
{
    ASSERT_NE(pm, nullptr);
    ASSERT_TRUE(kivWaitFor([&] { return pm->isVisible(); }));
    for (QAction* action : pm->TBMain->actions()) {
        QWidget* button = pm->TBMain->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible()) << action->text().toStdString() << ": behind the edge";
        EXPECT_GE(button->width(), button->sizeHint().width()) << action->text().toStdString();
    }
    // A size stored on a larger desktop still opens the window wholly on this one.
    CloseAllPMWindows(*main);
    TReg(m.ctx).WriteInteger("TfrmPM", "Width", 5000);
    TReg(m.ctx).WriteInteger("TfrmPM", "Height", 4000);
    TfrmPM* big = open("carl");
    ASSERT_NE(big, nullptr);
    const QRect area = big->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(big->frameGeometry()))
        << big->frameGeometry().width() << "x" << big->frameGeometry().height() << " on "
        << area.width() << "x" << area.height();
}

TEST_F(OfflineWindow, InputStopsWhereTheFrameIsFull)
{
    ASSERT_NE(pm, nullptr);
    const QString font = pm->Looks().OutgoingFontSpec();
    struct Row
    {
        const char* what;
        QString unit; // one character as typed
    };
    const Row rows[] = {
        {"letters, one byte each", "a"},
        {"commas, sent as {c}", ","},
        {"two-byte letters", QString::fromUtf8("é")},
        {"characters outside the basic plane", QString::fromUtf8("😀")},
        {"line breaks, sent as {n}", "\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        pm->MemoOut->clear();
        const int beeps = m.sounds.beeps;
        pm->MemoOut->insertPlainText(row.unit.repeated(9000));
        const QString kept = pm->MemoOut->toPlainText();
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_EQ(kept.size() % row.unit.size(), 0);
        EXPECT_TRUE(kept == row.unit.repeated(kept.size() / row.unit.size()));
        EXPECT_LE(PM::SendFrameBytes("anna", "me", kept, font), MaxFrameBytes);
        EXPECT_GT(PM::SendFrameBytes("anna", "me", kept + row.unit, font), MaxFrameBytes);
        EXPECT_EQ(m.sounds.beeps, beeps + 1);

        // Put in at the start of a full box, one more is refused and the rest stays.
        QTextCursor cursor = pm->MemoOut->textCursor();
        cursor.setPosition(0);
        cursor.insertText(row.unit);
        EXPECT_TRUE(pm->MemoOut->toPlainText() == kept);
        EXPECT_EQ(m.sounds.beeps, beeps + 2);
    }

    // Room for a few more letters: a paste keeps its head, up to the last byte of the line.
    pm->MemoOut->clear();
    pm->MemoOut->insertPlainText(QString(",").repeated(2710));
    const QString start = pm->MemoOut->toPlainText();
    const qsizetype room = MaxFrameBytes - PM::SendFrameBytes("anna", "me", start, font);
    ASSERT_EQ(start.size(), 2710);
    ASSERT_GT(room, 0);
    ASSERT_LT(room, 26);
    const QString letters = "abcdefghijklmnopqrstuvwxyz";
    pm->MemoOut->insertPlainText(letters);
    EXPECT_EQ(pm->MemoOut->toPlainText(), start + letters.left(room));
}

TEST_F(OfflineWindow, ATextThatNoLongerFitsIsRefusedWithABox)
{
    ASSERT_NE(pm, nullptr);
    pm->MemoOut->insertPlainText(QString("a").repeated(9000));
    const QString full = pm->MemoOut->toPlainText();
    // A longer face name makes the frame longer than the line.
    FontDesc font = pm->Looks().FOutFont;
    font.face = "A Font With A Much Longer Name";
    pm->Looks().SetOwnFont(font);
    pm->ActionSend->trigger();
    ASSERT_EQ(m.prompts.asked.size(), 1);
    EXPECT_EQ(m.prompts.asked[0].caption, "Message Too Long");
    EXPECT_EQ(m.prompts.asked[0].parent, pm);
    EXPECT_TRUE(ViewText(pm).isEmpty());
    EXPECT_EQ(pm->MemoOut->toPlainText(), full);
}

TEST_F(OfflineWindow, ActionsReachTheMainWindow)
{
    ASSERT_NE(pm, nullptr);
    pm->ActionHelp->trigger();
    pm->ActionProfile->trigger();
    ASSERT_EQ(m.shell.calls.size(), 2);
    EXPECT_TRUE(m.shell.calls[0].target.endsWith("/help/pm.html"));
    EXPECT_EQ(m.shell.calls[1].target, UserProfileUrl("anna"));

    pm->ActionFriend->trigger();
    EXPECT_TRUE(main->DataMod().IsFriend("anna"));
    pm->ActionBlock->trigger();
    EXPECT_TRUE(main->DataMod().IsBlocked("anna"));

    // The same partner again: the open window, not a second one.
    EXPECT_EQ(open("anna"), pm);
    TfrmPM* other = open("bea");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, pm);
    EXPECT_EQ(other->FMyName, "me");
}

TEST_F(OfflineWindow, CloseKeepsTheFontAndTheSizeForTheNextWindow)
{
    ASSERT_NE(pm, nullptr);
    Prompts::Font chosen;
    chosen.face = "Georgia";
    chosen.size = 12;
    chosen.bold = true;
    m.prompts.fonts.enqueue(chosen);
    pm->View().ActionFont->trigger();
    pm->resize(620, 520);
    CloseAllPMWindows(*main);
    ASSERT_EQ(main->FindPMWindow("anna"), nullptr);

    TReg reg(m.ctx);
    EXPECT_EQ(reg.ReadString("Fonts", "PMface", ""), "Georgia");
    EXPECT_EQ(reg.ReadInteger("Fonts", "PMsize", 0), 12);
    EXPECT_EQ(reg.ReadInteger("Fonts", "PMstyle", 0), 1);
    EXPECT_EQ(reg.ReadInteger("TfrmPM", "Width", 0), 620);
    EXPECT_EQ(reg.ReadInteger("TfrmPM", "Height", 0), 520);

    TfrmPM* next = open("anna");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->size(), QSize(620, 520));
    EXPECT_EQ(next->Looks().FOutFace, "Georgia");
    EXPECT_EQ(next->MemoOut->font().family(), "Georgia");
}

using LongMessage = TwoMemberNet<PMMember>;

// The fullest message the box takes reaches the partner whole, and both stay logged on.
TEST_F(LongMessage, TheFullestMessageArrivesWhole)
{
    TfrmMain& a = alice.logOn(net);
    TfrmMain& b = bob.logOn(net);
    a.OpenPMWindow("bob");
    TfrmPM* toBob = a.FindPMWindow("bob");
    ASSERT_NE(toBob, nullptr);
    toBob->MemoOut->insertPlainText(QString::fromUtf8("é,").repeated(5000));
    const QString text = toBob->MemoOut->toPlainText();
    const qsizetype mark = net.frames().size();
    QTest::keyClick(toBob->MemoOut, Qt::Key_Return);
    const auto sent = FrameFrom(net, "alice", 1050, mark);
    ASSERT_TRUE(sent);
    EXPECT_GT(sent->raw.size() + 2, MaxFrameBytes - 3);
    EXPECT_LE(sent->raw.size() + 2, MaxFrameBytes);
    ASSERT_TRUE(kivWaitFor([&] { return b.FindPMWindow("alice") != nullptr; }));
    EXPECT_TRUE(ViewText(b.FindPMWindow("alice")).contains(text));
    EXPECT_TRUE(a.Session().IsConnected());
    EXPECT_TRUE(b.Session().IsConnected());
    EXPECT_TRUE(alice.errors().isEmpty()) << alice.errors().join('\n').toStdString();
    EXPECT_TRUE(bob.errors().isEmpty()) << bob.errors().join('\n').toStdString();
}

} // namespace
