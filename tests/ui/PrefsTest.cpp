// The preferences window over a main window that is not shown (so it never connects).

#include "UiTestSupport.h"
#include "fakes/TestMain.h"
#include "ui/conversation/ColorBox.h"
#include "ui/main/PrefUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using Value = Registry::Value;

class Prefs : public ::testing::Test
{
protected:
    void SetUp() override { w = m.makeWindow(); }

    TfrmPref* open()
    {
        TfrmPref* p = w->ActionPrefsExecute();
        EXPECT_TRUE(p->isVisible());
        return p;
    }
    // Presses OK; true when the window closed.
    bool ok(QPointer<TfrmPref> p)
    {
        // Button1 acts as OK here. Flushing deferred deletions lets a window that deleted itself
        // on close disappear, so the QPointer turns null and the check below sees it.
        p->Button1->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A closed window may be deleted or only hidden, and both count as closed. False means the
        // window stayed open, as after a refused entry or a failed write.
        return p.isNull() || !p->isVisible();
    }
    // Reads back from the fake store. Callers dereference the result straight away, so they rely
    // on the option having been written.
    std::optional<Value> stored(const QString& section, const QString& name) const
    {
        return m.stored(section, name);
    }
    // A top-level tree item's index equals its page index, as the loop in the first test checks.
    void selectNode(TfrmPref* p, int node) { p->Tree->setCurrentItem(p->Tree->topLevelItem(node)); }

    // Members are destroyed in reverse order, so the main window goes before the member that owns
    // the fake store, prompts and data.
    UiMember m;
    std::unique_ptr<TfrmMain> w;
};

TEST_F(Prefs, OpensWithTheRunningOptionsAndTheStoredOnes)
{
    // Stored options go to the store, while the server address below goes only into the running
    // settings. The window must show the running value for the address and the stored ones for the
    // rest.
    m.setString("Fonts", "Overface", "No Such Face Anywhere");
    m.setString("Fonts", "Overcolor", "clRed");
    m.setInteger("Fonts", "Oversize", 14);
    m.setInteger("Fonts", "Overstyle", 3);
    // Theme 4 shows as "Wasteland", and the OK test stores 4 for that same name.
    m.setInteger("Fonts", "DefaultTheme", 4);
    m.setInteger("WebCam", "UserCamTop", 1);
    w->Settings().FServerIP = "running.example"; // differs from the store: the window shows it
    // Tab 3 is shown as "Friends Tab" and private-message type 1 as index 1.
    w->Settings().FOpenTab = 3;
    w->Settings().FPMType = 1;
    TfrmPref* p = open();

    EXPECT_EQ(p->windowTitle(), "My Preferences");
    EXPECT_EQ(p->PageControl->currentIndex(), TfrmPref::pgGeneral);
    EXPECT_EQ(p->ComboTab->currentText(), "Friends Tab");
    EXPECT_EQ(p->ComboPM->currentIndex(), 1);
    EXPECT_EQ(p->ComboTheme->currentText(), "Wasteland");
    EXPECT_EQ(p->Edits[TfrmPref::epServerIP]->text(), "running.example");
    // Nothing set the listening port, so 3960 is the value the window shows by default.
    EXPECT_EQ(p->Edits[TfrmPref::epListenPort]->text(), "3960");
    EXPECT_TRUE(p->CheckCamTop->isChecked());
    EXPECT_FALSE(p->CheckMyCam->isChecked());
    // A face the machine lacks is shown and kept as stored; the example falls back.
    EXPECT_EQ(p->ComboFace->currentText(), "No Such Face Anywhere");
    EXPECT_EQ(p->ComboColor->Selected(), clRed);
    EXPECT_EQ(p->ComboSize->currentText(), "14");
    EXPECT_EQ(p->ComboStyle->currentText(), "Bold & Italic");
    EXPECT_TRUE(p->MemoEx->font().bold());
    EXPECT_TRUE(p->MemoEx->font().italic());
    EXPECT_EQ(p->MemoEx->palette().color(QPalette::Text), QColor(Qt::red));

    // A check box's caption wraps within the page, and a click on it toggles the box.
    auto* caption = p->CheckClose->parentWidget()->findChild<QLabel*>();
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), "Shutdown KIV Messenger when closing main window.");
    EXPECT_LE(caption->geometry().right(), p->CheckClose->parentWidget()->width());
    QTest::mouseClick(caption, Qt::LeftButton);
    EXPECT_TRUE(p->CheckClose->isChecked());

    // Each node shows its page.
    for (int node : {int(TfrmPref::pgBlocking), int(TfrmPref::pgFonts), int(TfrmPref::pgGeneral)}) {
        selectNode(p, node);
        EXPECT_EQ(p->PageControl->currentIndex(), node);
    }

    // The example follows every change of the four font lists at once.
    p->ComboStyle->setCurrentIndex(1);
    EXPECT_TRUE(p->MemoEx->font().bold());
    EXPECT_FALSE(p->MemoEx->font().italic());
    p->ComboSize->setCurrentText("18");
    // Typing a size updates FSize, not just the combo text, and the example's point size follows.
    EXPECT_EQ(p->FSize, 18);
    EXPECT_EQ(p->MemoEx->font().pointSize(), 18);
    p->ComboColor->setCurrentIndex(p->ComboColor->findText("Navy"));
    // FColor keeps the colour's cl name, while the example gets the matching QColor, navy being
    // blue 0x80.
    EXPECT_EQ(p->FColor, "clNavy");
    EXPECT_EQ(p->MemoEx->palette().color(QPalette::Text), QColor(0, 0, 0x80));
    // Closing without OK leaves the store as it was set above.
    p->close();
}

TEST_F(Prefs, UnreadableStoredValuesShowTheirDefaultsAndOkStoresThose)
{
    // Cases run in one store, so each case begins with the defaults the previous OK wrote plus one
    // new bad value.
    struct Case
    {
        const char* section;
        const char* name;
        Value value;
        // True for a wrong type or unparseable text. False for a readable number outside its list,
        // such as style 9 or theme -1 and 12.
        bool logged; // a value that cannot be read at all; one outside its list is not
    };
    const Case cases[] = {
        {"Fonts", "Overcolor", Value::ofString("not a colour"), true},
        {"Fonts", "Overcolor", Value::ofInteger(5), true},
        {"Fonts", "Overface", Value::ofInteger(1), true},
        {"Fonts", "Oversize", Value::ofString("big"), true},
        {"Fonts", "Overstyle", Value::ofInteger(9), false},
        {"Fonts", "DefaultTheme", Value::ofInteger(-1), false},
        {"Fonts", "DefaultTheme", Value::ofInteger(12), false},
        {"WebCam", "MustRequest", Value::ofString("yes"), true},
    };
    for (const Case& c : cases) {
        // The "Section\Name" text that the error log must mention when the case is logged.
        const QString value = QString(c.section) + "\\" + c.name;
        SCOPED_TRACE(value.toStdString());
        m.registry.setValue(TReg::KeyPath(c.section), c.name, c.value);
        // The log's size before opening, so only entries added by this opening are searched.
        const qsizetype logged = w->FErrorLog().size();
        TfrmPref* p = open();
        // Whichever single value is bad, colour, style and theme all show their defaults. The
        // other options hold defaults, written by the last OK or never set.
        EXPECT_EQ(p->ComboColor->Selected(), clBlack);
        EXPECT_EQ(p->ComboStyle->currentText(), "Plain");
        EXPECT_EQ(p->ComboTheme->currentText(), "Normal (Default)");
        EXPECT_EQ(anyContains(w->FErrorLog().mid(logged), value), c.logged);
        // OK stores what the window shows: the defaults, never -1.
        ASSERT_TRUE(ok(p));
        // These six values are the defaults the window writes back: black, Verdana, size 10,
        // plain, theme 1, and no cam request.
        EXPECT_EQ(stored("Fonts", "Overcolor")->text, "clBlack");
        EXPECT_EQ(stored("Fonts", "Overface")->text, "Verdana");
        EXPECT_EQ(stored("Fonts", "Oversize")->number, 10);
        EXPECT_EQ(stored("Fonts", "Overstyle")->number, 0);
        EXPECT_EQ(stored("Fonts", "DefaultTheme")->number, 1);
        EXPECT_EQ(stored("WebCam", "MustRequest")->number, 0);
    }
}

// The font list names families only, as another machine knows them: a stored name with a
// foundry's tag is shown and stored again as its family.
TEST_F(Prefs, FontNamesAreFamiliesWithoutTheFoundry)
{
    // A family name followed by a bracketed foundry tag, as some font lists report it.
    m.setString("Fonts", "Overface", "DejaVu Sans [UKWN]");
    TfrmPref* p = open();
    for (int i = 0; i < p->ComboFace->count(); ++i)
        EXPECT_FALSE(p->ComboFace->itemText(i).contains(" ["))
            << p->ComboFace->itemText(i).toStdString();
    EXPECT_EQ(p->ComboFace->currentText(), "DejaVu Sans");
    // findText returns the first match, so equality with the current index means the family is not
    // listed a second time.
    EXPECT_EQ(p->ComboFace->findText("DejaVu Sans"), p->ComboFace->currentIndex()) << "listed once";
    ASSERT_TRUE(ok(p));
    EXPECT_EQ(stored("Fonts", "Overface")->text, "DejaVu Sans");
}

TEST_F(Prefs, OkWritesEveryOptionInOrderAndTheMainWindowTakesItsOwn)
{
    // Running tab 9 has no entry, so the list shows index 0, and OK stores 0 and reloads it (see
    // below).
    w->Settings().FOpenTab = 9; // outside the list: shown and stored as the first tab
    TfrmPref* p = open();
    p->Edits[TfrmPref::epCamListenPort]->setText("4001");
    p->Edits[TfrmPref::epServerPort]->setText("9000");
    // Leading and trailing blanks are trimmed before storing, as the stored CamIP shows.
    p->Edits[TfrmPref::epCamIP]->setText(" cams.example.net\t");
    p->ComboTheme->setCurrentText("Wasteland");
    p->ComboPM->setCurrentIndex(1);
    p->CheckKIVTop->setChecked(true);
    p->CheckRequest->setChecked(true);
    // Kept to show the running port really changed after OK.
    const QString port = w->Settings().FServerPort;
    // Clearing the record leaves only the writes OK makes, in order.
    m.registry.written.clear();

    ASSERT_TRUE(ok(p));
    // The expected order is six Server keys, four General, three WebCam, then six Fonts, nineteen
    // writes in all.
    QStringList expected;
    for (const char* name : {"IP", "Port", "CamIP", "CamPort", "CamListenPort", "ListenPort"})
        expected << TReg::KeyPath("Server") + "\\" + name;
    for (const char* name : {"OpenTab", "PMType", "QuickClose", "KIVTop"})
        expected << TReg::KeyPath("General") + "\\" + name;
    for (const char* name : {"MyCamTop", "UserCamTop", "MustRequest"})
        expected << TReg::KeyPath("WebCam") + "\\" + name;
    for (const char* name :
         {"DefaultTheme", "OverRide", "Overface", "Overcolor", "Oversize", "Overstyle"})
        expected << TReg::KeyPath("Fonts") + "\\" + name;
    EXPECT_EQ(m.registry.written, expected);
    EXPECT_EQ(stored("Server", "CamListenPort")->text, "4001");
    EXPECT_EQ(stored("Server", "CamIP")->text, "cams.example.net");
    EXPECT_EQ(stored("General", "OpenTab")->number, 0);
    EXPECT_EQ(stored("Fonts", "DefaultTheme")->number, 4);
    EXPECT_EQ(stored("WebCam", "MustRequest")->number, 1);

    // ReloadSettings: the new endpoints and options serve from now on, on top at once.
    EXPECT_NE(port, "9000");
    EXPECT_EQ(w->Settings().FServerPort, "9000");
    EXPECT_EQ(w->Settings().FCamListenPort, "4001");
    EXPECT_EQ(w->Settings().FPMType, 1);
    EXPECT_EQ(w->Settings().FOpenTab, 0);
    EXPECT_TRUE(w->Settings().FStayOnTop);
    // Checking KIVTop sets FStayOnTop and the main window's stays-on-top flag at once.
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The main window was never shown, and reloading the settings must not show it.
    EXPECT_FALSE(w->isVisible()) << "a window in the tray stays there";
}

TEST_F(Prefs, CloseCheckShowsTheStoredChoiceNotTheUpdatersRun)
{
    // This run started the updater: its close is a real one, but nothing was stored.
    w->Settings().FQuickClose = w->Settings().FQuickCloseThisRun = true;
    TfrmPref* p = open();
    // The check follows the store, which is empty, and not the running flag.
    EXPECT_FALSE(p->CheckClose->isChecked());
    ASSERT_TRUE(ok(p));
    EXPECT_EQ(stored("General", "QuickClose")->number, 0);
    // OK stores the unchecked box as 0, yet the running flag stays true.
    EXPECT_TRUE(w->Settings().FQuickClose) << "the updater's close still ends the program";

    // Once the store holds 1, a newly opened window shows the box checked.
    m.setInteger("General", "QuickClose", 1);
    p = open();
    EXPECT_TRUE(p->CheckClose->isChecked());
    p->close();
}

TEST_F(Prefs, RefusedEndpointNamesTheFieldAndSavesNothing)
{
    struct Case
    {
        // Each case sets one field to bad text and expects one message naming that field. It also
        // expects the page holding the field.
        TfrmPref::Endpoint field;
        const char* text;
        const char* message;
        int page;
    };
    const Case cases[] = {
        {TfrmPref::epServerIP, "", "Please enter the server address.", TfrmPref::pgServers},
        {TfrmPref::epCamIP, "   ", "Please enter the cam server address.", TfrmPref::pgServers},
        {TfrmPref::epServerPort, "0", "The server port must be a number from 1 to 65535.",
         TfrmPref::pgServers},
        {TfrmPref::epCamPort, "65536", "The cam server port must be a number from 1 to 65535.",
         TfrmPref::pgServers},
        {TfrmPref::epCamListenPort, "39a1",
         "The private cam listening port must be a number from 1 to 65535.",
         TfrmPref::pgListeningPorts},
        {TfrmPref::epListenPort, "", "The listening port must be a number from 1 to 65535.",
         TfrmPref::pgListeningPorts},
        {TfrmPref::epListenPort, " 3960", "The listening port must be a number from 1 to 65535.",
         TfrmPref::pgListeningPorts},
        {TfrmPref::epListenPort, "-1", "The listening port must be a number from 1 to 65535.",
         TfrmPref::pgListeningPorts},
    };
    TfrmPref* p = open();
    // No refused OK may add a single write.
    const int writes = m.registry.writes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString before = p->Edits[c.field]->text();
        p->Edits[c.field]->setText(c.text);
        m.prompts.asked.clear();
        EXPECT_FALSE(ok(p)) << "the window stays open";
        // Each refusal raises exactly one prompt, captioned with the window's title.
        ASSERT_EQ(m.prompts.asked.size(), 1);
        EXPECT_EQ(m.prompts.asked[0].caption, "My Preferences");
        EXPECT_EQ(m.prompts.asked[0].text, c.message);
        EXPECT_EQ(p->PageControl->currentIndex(), c.page);
        EXPECT_EQ(m.registry.writes, writes);
        // The field gets its old text back, so the next case has only its own field wrong.
        p->Edits[c.field]->setText(before);
    }
    // The edge values pass.
    p->Edits[TfrmPref::epServerPort]->setText("1");
    p->Edits[TfrmPref::epListenPort]->setText("65535");
    m.prompts.asked.clear();
    ASSERT_TRUE(ok(p));
    EXPECT_TRUE(m.prompts.asked.isEmpty());
    EXPECT_EQ(stored("Server", "ListenPort")->text, "65535");
}

TEST_F(Prefs, StoreThatRefusesWritesKeepsTheWindowOpen)
{
    TfrmPref* p = open();
    // Every write fails now. OK shows one message and leaves the window open, and the log names
    // the first key in the write order, Server\IP.
    m.registry.failWrites = true;
    EXPECT_FALSE(ok(p));
    ASSERT_EQ(m.prompts.asked.size(), 1);
    EXPECT_EQ(m.prompts.asked[0].text, "Your preferences could not be saved.");
    EXPECT_TRUE(anyContains(w->FErrorLog(), "Settings: Server\\IP: Cannot write"));
    // Once writes succeed again, the same window saves and closes.
    m.registry.failWrites = false;
    EXPECT_TRUE(ok(p));
}

TEST_F(Prefs, RemovalsAndUnblocksActAtOnceWhicheverWayTheWindowEnds)
{
    ASSERT_TRUE(w->DataMod().AddFriend("bob", "", ""));
    ASSERT_TRUE(w->DataMod().AddFriend("carol", "", ""));
    ASSERT_TRUE(w->DataMod().Block("mallory"));
    ASSERT_TRUE(w->DataMod().Block("eve"));
    TfrmPref* p = open();
    // The second window fills its lists when it opens and is not updated by changes made in the
    // first.
    TfrmPref* other = open(); // a second window, with the lists of its own opening
    ASSERT_EQ(p->ListFr->count(), 2);
    // Button4 removes a friend and is enabled only while a row is selected. It turns off again
    // after the removal empties the selection.
    EXPECT_FALSE(p->Button4->isEnabled());
    p->ListFr->setCurrentRow(0);
    EXPECT_TRUE(p->Button4->isEnabled());
    p->Button4->click();
    EXPECT_FALSE(w->DataMod().IsFriend("bob"));
    ASSERT_EQ(p->ListFr->count(), 1);
    EXPECT_EQ(p->ListFr->item(0)->text(), "carol");
    EXPECT_FALSE(p->Button4->isEnabled());

    ASSERT_EQ(p->ListBlock->count(), 2);
    // Button3 unblocks the selected name, with the same enabling rule.
    EXPECT_FALSE(p->Button3->isEnabled());
    p->ListBlock->setCurrentRow(0);
    p->Button3->click();
    EXPECT_FALSE(w->DataMod().IsBlocked("mallory"));
    EXPECT_TRUE(w->DataMod().IsBlocked("eve"));
    ASSERT_EQ(p->ListBlock->count(), 1);
    EXPECT_FALSE(p->Button3->isEnabled());

    // Cancel stores no option but keeps the removal and the unblock, on disk too.
    p->ComboTheme->setCurrentIndex(0);
    const int writes = m.registry.writes;
    // Button2 is Cancel: no option is written, but removals and unblocks already done stay.
    p->Button2->click();
    EXPECT_EQ(m.registry.writes, writes);
    // A fresh TDataMod reading the same data directory proves the changes reached disk.
    TDataMod reread(w->FDataDir);
    EXPECT_FALSE(reread.IsFriend("bob"));
    EXPECT_TRUE(reread.IsFriend("carol"));
    EXPECT_FALSE(reread.IsBlocked("mallory"));
    EXPECT_EQ(other->ListFr->count(), 2);
    other->close();
}

TEST_F(Prefs, MenusOpenOneMoreWindowEachTime)
{
    QStringList options, help;
    for (QAction* a : w->menuBar()->actions()) {
        // Items are gathered only under the top-level Options and Help menus. Other entries, and
        // actions without a menu, add nothing.
        QStringList* into = a->text() == "Options" ? &options
                            : a->text() == "Help"  ? &help
                                                   : nullptr;
        for (QAction* item : into && a->menu() ? a->menu()->actions() : QList<QAction*>())
            *into << item->text();
    }
    EXPECT_TRUE(options.contains("Logon Information"));
    EXPECT_TRUE(options.contains("My Preferences"));
    EXPECT_TRUE(help.contains("About Box"));

    // Each trigger opens a new window. The second is named with a _1 suffix instead of reusing the
    // first.
    w->ActionPrefs->trigger();
    w->ActionPrefs->trigger();
    EXPECT_TRUE(w->FindForm("frmPref"));
    EXPECT_TRUE(w->FindForm("frmPref_1")) << "several can be open at once";
    w->ActionAbout->trigger();
    auto* box = w->FindForm("frmAbout");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isModal());
    box->close();
}

TEST(ColorBox, NamesAndValues)
{
    struct Case
    {
        const char* name;
        const char* readable;
    };
    // ReadableName drops the cl prefix and starts a new word at each capital. Digits stay with the
    // letters after them, so cl3DDkShadow reads "3D Dk Shadow".
    for (const Case& c : {Case{"clMoneyGreen", "Money Green"}, Case{"clBtnFace", "Btn Face"},
                          Case{"cl3DDkShadow", "3D Dk Shadow"}, Case{"clBlack", "Black"},
                          Case{"clHotLight", "Hot Light"}})
        EXPECT_EQ(TColorBox::ReadableName(c.name), c.readable) << c.name;

    PromptsScripted prompts;
    TColorBox box(&prompts);
    EXPECT_LT(box.findText("None"), 0) << "no colour to draw";
    // A named value selects its entry; any other value goes into the custom entry.
    box.SetSelected(TColor(0x00800000)); // clNavy
    EXPECT_EQ(box.currentText(), "Navy");
    box.SetSelected(TColor(0x00123456));
    // A value without a name goes into entry 0, the custom entry.
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.Selected(), TColor(0x00123456));
    // ColorToText writes "$" and eight hex digits for a custom value.
    EXPECT_EQ(ColorToText(box.Selected()), "$00123456");

    // Choosing the custom entry asks for a colour, starting from the last custom one.
    box.SetSelected(clRed);
    QList<TColor> changes;
    QObject::connect(&box, &TColorBox::colorChanged, [&](TColor c) { changes << c; });
    // The scripted answer the colour prompt will return.
    prompts.colors.enqueue(quint32(0x00ABCDEF));
    box.setCurrentIndex(0);
    // The prompt comes from the activated signal. Once both calls are done, exactly one colour
    // prompt has been asked.
    emit box.activated(0);
    ASSERT_EQ(prompts.count(PromptsScripted::Kind::Color), 1);
    // The prompt starts from the last custom colour, not from red, the colour selected just
    // before.
    EXPECT_EQ(prompts.asked.last().color, 0x00123456u) << "from the last custom colour";
    EXPECT_EQ(box.Selected(), TColor(0x00ABCDEF));
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.last(), TColor(0x00ABCDEF));
    // Cancel keeps the last custom colour.
    emit box.activated(0);
    EXPECT_EQ(box.Selected(), TColor(0x00ABCDEF));
}

} // namespace
