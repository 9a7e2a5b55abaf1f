/*
 * Drives the registration wizard with simulated mouse and key input over fake registry, prompt and
 * shell services. The fixture builds a fresh wizard over the current fake store on each open(),
 * and its steps go page by page through the Next and Back buttons. The tests cover each page's
 * button captions and focus, the error box and emptied edit on a refused entry, the five values
 * written only on Finish with the password and code kept in protected binary form, the lack of
 * writes on every other way out, and what happens when the store refuses writes. The
 * register-online button, the banner picture and the height of wrapped page text are tested as
 * well.
 */
#include "core/RegDataUnit.h"
#include "fakes/Fakes.h"
#include "fakes/TestMain.h"
#include "kivversion.h"
#include "ui/main/regInfo.h"
#include "ui/platform/WizardFrame.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <memory>

// Widgets need a QApplication, so the test main creates one.
KIV_TEST_MAIN(QApplication)

namespace {

using Kind = PromptsScripted::Kind;

// Every value the wizard stores or reads sits under this key.
const QString kUserKey = TReg::KeyPath("User");

class Wizard : public ::testing::Test
{
protected:
    // A wizard over the current store, shown offscreen as the modal run would show it.
    TfrmRegInfo& open()
    {
        // Replacing the pointer destroys any earlier wizard, so a reference from an earlier open()
        // is no longer valid; log lines from the wizard go into the fixture's log.
        wizard = std::make_unique<TfrmRegInfo>(m.ctx, settings, nullptr,
                                               [this](const QString& t) { log << t; });
        wizard->show();
        return *wizard;
    }

    // The page stack's index is the page number compared with the rp constants.
    int page() const { return wizard->PageC->currentIndex(); }

    void type(QLineEdit* edit, const QString& text)
    {
        // Clearing first makes typing replace the entry rather than add to it.
        edit->clear();
        // Typed key by key; characters without a key of their own arrive as text.
        for (const QChar c : text) {
            // ASCII characters get real key clicks; others, such as an accented letter, are sent
            // with their text so that the edit receives and keeps them.
            if (c.unicode() < 0x80)
                QTest::keyClick(edit, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }

    // Button1 is Next on every page and Finish on the last one.
    void next() { QTest::mouseClick(wizard->Button1, Qt::LeftButton); }
    void back() { QTest::mouseClick(wizard->ButBack, Qt::LeftButton); }

    // From page 0 to the rating page with valid entries.
    void walkToLastPage(const QString& user, const QString& pass, const QString& code)
    {
        // Five Next clicks go from welcome to rating, and each entry is typed just before its page
        // is left, so every check passes. A failed ASSERT ends only this helper, but the failure
        // is still recorded for the test.
        next();
        type(wizard->EditUser, user);
        next();
        type(wizard->EditPass, pass);
        next();
        type(wizard->EditAuth, code);
        next();
        next();
        ASSERT_EQ(page(), rpRating);
    }

    // Empty when the wizard stored nothing under that name.
    std::optional<Registry::Value> stored(const QString& name) const
    {
        return m.registry.value(kUserKey, name);
    }

    // The whole store as JSON text, so a test can look for a secret stored in the clear anywhere
    // in it.
    QString storeDump() { return QJsonDocument(m.registry.store().toJson()).toJson(); }

    TestMember m;
    MainSettings settings;
    QStringList log;
    std::unique_ptr<TfrmRegInfo> wizard;
};

TEST_F(Wizard, OpensOnTheWelcomePageWithBackDisabled)
{
    TfrmRegInfo& w = open();
    EXPECT_EQ(w.windowTitle(), "Logon Information");
    EXPECT_EQ(w.size(), QSize(489, 354));
    EXPECT_EQ(page(), rpWelcome);
    EXPECT_EQ(w.PageC->count(), 6);
    EXPECT_EQ(w.Button1->text(), "Next >>");
    EXPECT_FALSE(w.ButBack->isEnabled());
    EXPECT_EQ(w.focusWidget(), w.ButReg);
    // The flag starts set, and only a completed Finish clears it.
    EXPECT_TRUE(w.FCancelled);
    EXPECT_EQ(w.ComboGender->currentText(), "Couple");
    EXPECT_EQ(w.ComboRate->currentText(), "(G) Good Clean Chat");
}

TEST_F(Wizard, EachPageSetsCaptionBackAndFocus)
{
    TfrmRegInfo& w = open();
    const struct
    {
        int page;
        const char* caption;
        bool back;
        QWidget* focus;
    } pages[] = {
        {rpUserName, "Next >>", true, w.EditUser},       {rpPassword, "Next >>", true, w.EditPass},
        {rpAuthentication, "Next >>", true, w.EditAuth}, {rpGender, "Next >>", true, w.ComboGender},
        {rpRating, "Finish", true, w.ComboRate},
    };
    // setText fills the entries without key presses so every page check passes on the way forward.
    w.EditUser->setText("member1");
    w.EditPass->setText("secret1");
    w.EditAuth->setText("CODE");
    for (const auto& p : pages) {
        next();
        ASSERT_EQ(page(), p.page);
        EXPECT_EQ(w.Button1->text(), QString(p.caption)) << p.page;
        EXPECT_EQ(w.ButBack->isEnabled(), p.back) << p.page;
        EXPECT_EQ(w.focusWidget(), p.focus) << p.page;
    }
    // One Back click per page above welcome brings the wizard back to the start without any box
    // shown.
    for (int i = rpRating; i > rpWelcome; --i)
        back();
    EXPECT_EQ(w.Button1->text(), "Next >>");
    EXPECT_FALSE(w.ButBack->isEnabled());
    EXPECT_EQ(w.focusWidget(), w.ButReg);
    EXPECT_EQ(m.prompts.asked.size(), 0);
}

struct RefusalCase
{
    const char* label;
    int page;
    QString entry;
    QString caption;
    QString text;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.label;
}

class WizardRefusal : public Wizard, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(WizardRefusal, ShowsTheErrorBoxEmptiesAndFocusesTheEditAndStays)
{
    const RefusalCase& c = GetParam();
    TfrmRegInfo& w = open();
    // Indexed by page number: welcome has no edit, so its slot is null and the table uses only the
    // three edit pages.
    QLineEdit* edits[] = {nullptr, w.EditUser, w.EditPass, w.EditAuth};
    w.EditUser->setText("member1");
    w.EditPass->setText("secret1");
    w.EditAuth->setText("CODE");
    // Earlier pages pass because valid texts were set above.
    while (page() < c.page)
        next();
    QLineEdit* edit = edits[c.page];
    type(edit, c.entry);
    next();

    EXPECT_EQ(page(), c.page);
    ASSERT_EQ(m.prompts.count(Kind::Message), 1);
    const auto& box = m.prompts.asked[0];
    EXPECT_EQ(box.caption, c.caption);
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.icon, Prompts::Icon::Error);
    EXPECT_EQ(box.buttons, Prompts::Buttons::Ok);
    EXPECT_EQ(box.parent, &w);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(w.focusWidget(), edit);
    // A refused page writes nothing to the store.
    EXPECT_EQ(m.registry.writes, 0);
}

const QString kUserError = "Usernames must consist of at least 6 characters, only letters and "
                           "numbers are allowed.";
const QString kPassError = "Passwords must consist of at least 6 characters, only letters and "
                           "numbers are allowed.   \rPlease enter the password you used when "
                           "registering.";
const QString kAuthError =
    "Please enter the authentication code you received in your registration email.";

INSTANTIATE_TEST_SUITE_P(
    Table, WizardRefusal,
    ::testing::Values(
        RefusalCase{"user five", rpUserName, "abcde", "Username Error", kUserError},
        RefusalCase{"user blank", rpUserName, "john smith", "Username Error", kUserError},
        RefusalCase{"user hyphen", rpUserName, "john-smith", "Username Error", kUserError},
        RefusalCase{"user accent", rpUserName, QString::fromUtf8("renée_b"), "Username Error",
                    kUserError},
        RefusalCase{"user empty", rpUserName, "", "Username Error", kUserError},
        RefusalCase{"pass blank", rpPassword, "my secret", "Password Error", kPassError},
        RefusalCase{"pass bang", rpPassword, "secret!", "Password Error", kPassError},
        RefusalCase{"pass five", rpPassword, "short", "Password Error", kPassError},
        RefusalCase{"code empty", rpAuthentication, "", "Authentication Error", kAuthError}));

// Each entry sits at a limit: six characters with an underscore, an 80-character password and a
// code of one space.
TEST_F(Wizard, ValidEntriesAtTheBoundsPass)
{
    TfrmRegInfo& w = open();
    next();
    type(w.EditUser, "ab_c12");
    next();
    EXPECT_EQ(page(), rpPassword);
    type(w.EditPass, QString(80, 'p'));
    next();
    EXPECT_EQ(page(), rpAuthentication);
    type(w.EditAuth, " ");
    next();
    EXPECT_EQ(page(), rpGender);
    EXPECT_EQ(m.prompts.asked.size(), 0);
}

TEST_F(Wizard, UserNameEditTakesNoSixtyFifthCharacter)
{
    TfrmRegInfo& w = open();
    next();
    type(w.EditUser, QString(65, 'u'));
    // The edit keeps at most 64 characters, so the 65th key press is dropped and the name of 64
    // still passes.
    EXPECT_EQ(w.EditUser->text(), QString(64, 'u'));
    next();
    EXPECT_EQ(page(), rpPassword);
}

TEST_F(Wizard, FinishStoresTheFiveValuesSecretsOnlyProtected)
{
    // A password left in the clear by an earlier installation is replaced by its protected form.
    m.registry.setValue(kUserKey, "Password", Registry::Value::ofString("oldpass1"));
    TfrmRegInfo& w = open();
    // A password already stored in the clear is shown at open.
    EXPECT_EQ(w.EditPass->text(), "oldpass1");
    walkToLastPage("member_01", "Pass2word", "AUTH-42 x");
    w.ComboGender->setCurrentIndex(1);
    w.ComboRate->setCurrentIndex(2);
    next();

    EXPECT_FALSE(w.FCancelled);
    EXPECT_FALSE(w.isVisible());
    // The dialog result stays Rejected even after Finish; FCancelled is what tells a completed run
    // apart.
    EXPECT_EQ(w.result(), QDialog::Rejected);

    const struct
    {
        const char* name;
        QString text;
    } plain[] = {{"UserName", "member_01"}, {"Rating", "2"}, {"Sex", "1"}};
    for (const auto& p : plain) {
        const auto v = stored(p.name);
        ASSERT_TRUE(v) << p.name;
        EXPECT_EQ(v->type, Registry::Type::String) << p.name;
        EXPECT_EQ(v->text, p.text) << p.name;
    }
    TReg reg(m.ctx);
    for (const auto& [name, text] :
         {std::pair{"Password", "Pass2word"}, std::pair{"Authentication", "AUTH-42 x"}}) {
        const auto v = stored(name);
        ASSERT_TRUE(v) << name;
        EXPECT_EQ(v->type, Registry::Type::Binary) << name;
        // ReadProtected turns the binary value back into the typed text, so the protected form
        // holds the whole entry.
        EXPECT_EQ(reg.ReadProtected("User", name, {}), text) << name;
    }
    const QString dump = storeDump();
    // None of the typed secrets, nor the old clear password, shows up anywhere in the stored data.
    EXPECT_FALSE(dump.contains("Pass2word"));
    EXPECT_FALSE(dump.contains("AUTH-42"));
    EXPECT_FALSE(dump.contains("oldpass1"));

    EXPECT_EQ(settings.FUserName, "member_01");
    EXPECT_EQ(settings.FPassword, "Pass2word");
    EXPECT_EQ(settings.FAuthentication, "AUTH-42 x");
    EXPECT_EQ(settings.FRating, "2");
    EXPECT_EQ(settings.FSex, "1");
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(Wizard, ReopenedAfterFinishShowsTheStoredValues)
{
    open();
    walkToLastPage("member_02", "secret22", "C0DE");
    wizard->ComboGender->setCurrentIndex(2);
    wizard->ComboRate->setCurrentIndex(1);
    next();
    ASSERT_FALSE(wizard->FCancelled);

    TfrmRegInfo& again = open();
    // A new wizard starts cancelled again while its fields show the values stored by the previous
    // Finish.
    EXPECT_TRUE(again.FCancelled);
    EXPECT_EQ(again.EditUser->text(), "member_02");
    EXPECT_EQ(again.EditPass->text(), "secret22");
    EXPECT_EQ(again.EditAuth->text(), "C0DE");
    EXPECT_EQ(again.ComboGender->currentIndex(), 2);
    EXPECT_EQ(again.ComboRate->currentIndex(), 1);
}

TEST_F(Wizard, EveryWayOutButFinishStoresNothing)
{
    const struct
    {
        const char* label;
        std::function<void(TfrmRegInfo&)> leave;
    } ways[] = {
        {"Cancel", [](TfrmRegInfo& w) { QTest::mouseClick(w.Button2, Qt::LeftButton); }},
        {"Esc", [](TfrmRegInfo& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](TfrmRegInfo& w) { w.close(); }},
    };
    // Settings set before the run have to survive every way out unchanged.
    settings.FUserName = "before";
    settings.FRating = "1";
    for (const auto& way : ways) {
        // Each way builds a new wizard and walks it to the last page with valid entries, so any
        // store write would show.
        TfrmRegInfo& w = open();
        walkToLastPage("member_03", "secret33", "XYZ");
        w.ComboGender->setCurrentIndex(2);
        w.ComboRate->setCurrentIndex(2);
        way.leave(w);
        EXPECT_FALSE(w.isVisible()) << way.label;
        EXPECT_TRUE(w.FCancelled) << way.label;
        EXPECT_EQ(m.registry.writes, 0) << way.label;
        EXPECT_TRUE(m.registry.store().isEmpty()) << way.label;
        EXPECT_EQ(settings.FUserName, "before") << way.label;
        EXPECT_EQ(settings.FRating, "1") << way.label;
        EXPECT_TRUE(settings.FPassword.isEmpty()) << way.label;
    }
}

TEST_F(Wizard, BackThenNextKeepsTheEntriesAndChecksAgain)
{
    TfrmRegInfo& w = open();
    next();
    type(w.EditUser, "member_04");
    next();
    type(w.EditPass, "secret44");
    next();
    type(w.EditAuth, "K3Y");
    back();
    back();
    ASSERT_EQ(page(), rpUserName);
    EXPECT_EQ(w.EditUser->text(), "member_04");
    EXPECT_EQ(w.EditPass->text(), "secret44");
    EXPECT_EQ(w.EditAuth->text(), "K3Y");

    // The name check runs again on the way forward.
    w.EditUser->setText("bad name");
    next();
    EXPECT_EQ(page(), rpUserName);
    ASSERT_EQ(m.prompts.asked.size(), 1);
    EXPECT_EQ(m.prompts.asked[0].caption, "Username Error");

    type(w.EditUser, "member_04");
    next();
    // Two Next clicks pass the user name and password pages and stop on the code page with its
    // entry kept.
    next();
    EXPECT_EQ(page(), rpAuthentication);
    EXPECT_EQ(w.EditAuth->text(), "K3Y");
}

TEST_F(Wizard, StoredIndexOutsideTheListSelectsAndStoresTheFirstEntry)
{
    const struct
    {
        const char* label;
        Registry::Value rating, sex;
        int ratingIndex, sexIndex;
        bool logged;
    } cases[] = {
        {"rating 7", Registry::Value::ofString("7"), Registry::Value::ofString("2"), 0, 2, false},
        {"sex -1", Registry::Value::ofString("1"), Registry::Value::ofString("-1"), 1, 0, false},
        {"not decimal", Registry::Value::ofString("R"), Registry::Value::ofString(""), 0, 0, false},
        // Stored with another type: logged, read as the default, and the window still opens.
        {"integer type", Registry::Value::ofInteger(2), Registry::Value::ofString("1"), 0, 1, true},
    };
    for (const auto& c : cases) {
        // The store is emptied for each case so only the two seeded values are read.
        m.registry.store() = RegistryStore();
        m.registry.setValue(kUserKey, "Rating", c.rating);
        m.registry.setValue(kUserKey, "Sex", c.sex);
        log.clear();
        TfrmRegInfo& w = open();
        EXPECT_EQ(w.ComboRate->currentIndex(), c.ratingIndex) << c.label;
        EXPECT_EQ(w.ComboGender->currentIndex(), c.sexIndex) << c.label;
        // Only a value stored with another type is logged; out-of-range or non-decimal text
        // quietly selects index 0.
        EXPECT_EQ(log.size(), c.logged ? 1 : 0) << c.label;
        walkToLastPage("member_05", "secret55", "Z");
        next();
        ASSERT_FALSE(w.FCancelled) << c.label;
        // After Finish the selected index replaces the stored value, so "7" under Rating becomes
        // "0".
        EXPECT_EQ(stored("Rating")->text, QString::number(c.ratingIndex)) << c.label;
        EXPECT_EQ(stored("Sex")->text, QString::number(c.sexIndex)) << c.label;
        EXPECT_EQ(settings.FRating, QString::number(c.ratingIndex)) << c.label;
    }
}

TEST_F(Wizard, EnterPressesNoButtonAndEscCancels)
{
    TfrmRegInfo& w = open();
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Neither Return nor Enter on the dialog moves it off the welcome page.
        QTest::keyClick(&w, Qt::Key(key));
        EXPECT_EQ(page(), rpWelcome) << key;
    }
    next();
    type(w.EditUser, "member_07");
    QTest::keyClick(w.EditUser, Qt::Key_Return);
    EXPECT_EQ(page(), rpUserName) << "Enter in the edit does not move on";
    EXPECT_TRUE(m.prompts.asked.isEmpty());
    EXPECT_TRUE(w.isVisible());
    // Escape hides the wizard and leaves it cancelled.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.FCancelled);
}

TEST_F(Wizard, RefusedStoreTellsTheMemberAndLogsOnWithWhatWasEntered)
{
    TfrmRegInfo& w = open();
    walkToLastPage("member_06", "secret66", "C0DE66");
    // Every write from here on fails, so Finish meets the refusal.
    m.registry.failWrites = true;
    const qsizetype asked = m.prompts.asked.size();
    next();
    // A warning box is shown, yet FCancelled is cleared and the settings take the entered values.
    ASSERT_EQ(m.prompts.asked.size(), asked + 1) << "the member is told, not left waiting";
    const PromptsScripted::Record& box = m.prompts.asked.back();
    EXPECT_EQ(box.caption, "Logon Information");
    EXPECT_EQ(box.icon, Prompts::Icon::Warning);
    EXPECT_TRUE(box.text.contains("could not be saved")) << box.text.toStdString();
    EXPECT_FALSE(w.FCancelled) << "the logon goes on with this session's values";
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(settings.FUserName, "member_06");
    EXPECT_EQ(settings.FPassword, "secret66");
    // The failure is logged in five lines, and neither the password nor the code appears in them.
    EXPECT_EQ(log.size(), 5) << log.join('\n').toStdString();
    EXPECT_FALSE(log.join('\n').contains("secret66"));
    EXPECT_FALSE(log.join('\n').contains("C0DE66"));
}

TEST_F(Wizard, RegisterOnlineOpensTheRegistrationPage)
{
    TfrmRegInfo& w = open();
    QTest::mouseClick(w.ButReg, Qt::LeftButton);
    ASSERT_EQ(m.shell.calls.size(), 1);
    EXPECT_EQ(m.shell.calls[0].kind, ShellRecorder::Kind::Url);
    // The address is built from the program's site constant and the page name, and the wizard
    // stays on its page.
    EXPECT_EQ(m.shell.calls[0].target, WebSitePage(KIV_WEB_SITE, "register.html"));
    EXPECT_TRUE(m.shell.calls[0].target.endsWith("/register.html"));
    EXPECT_EQ(page(), rpWelcome);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(m.prompts.asked.isEmpty());

    // Without a browser a box shows the page's address, and the wizard stays where it was.
    m.shell.result = false;
    QTest::mouseClick(w.ButReg, Qt::LeftButton);
    ASSERT_EQ(m.prompts.asked.size(), 1);
    EXPECT_EQ(m.prompts.asked[0].caption, "Cannot Open");
    EXPECT_TRUE(m.prompts.asked[0].text.contains(WebSitePage(KIV_WEB_SITE, "register.html")));
    EXPECT_EQ(page(), rpWelcome);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(Wizard, BannerShowsThePictureOrStaysPlain)
{
    // No picture in the program folder: a plain panel in the banner colour.
    TfrmRegInfo& plain = open();
    // Without a picture the banner keeps its fixed width and a solid window colour.
    EXPECT_TRUE(plain.ImgLogo->pixmap().isNull());
    EXPECT_EQ(plain.ImgLogo->width(), 131);
    EXPECT_EQ(plain.ImgLogo->palette().color(QPalette::Window), QColor(0x00, 0x61, 0x96));

    const QString program = TestMember::realProgramDir();
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(QFile::exists(program + "wizlogon.jpg"));
    // Points the context at the real program folder, where the picture exists; the loaded picture
    // is no wider than the banner.
    m.ctx.programDir = program;
    TfrmRegInfo& pictured = open();
    EXPECT_FALSE(pictured.ImgLogo->pixmap().isNull());
    EXPECT_LE(pictured.ImgLogo->pixmap().width(), 131);
}

// A page's paragraph keeps its measured heights only for the text and font it measured: at
// every width, asked in any order, it answers as a plain word-wrapped label does.
TEST(WizardText, HeightFollowsTextAndFont)
{
    QWidget page;
    QLabel* text = MakeWizardText("One short line.", &page);
    QLabel plain("One short line.");
    plain.setWordWrap(true);
    const auto sameAtEveryWidth = [&](const char* step) {
        // Widths come back in a changed order, including widths asked before, so a height kept
        // from an earlier width, text or font would differ from the plain label's.
        for (const int width : {200, 400, 200, 300, 400, 150, 120, 90, 200, 400})
            EXPECT_EQ(text->heightForWidth(width), plain.heightForWidth(width))
                << step << " at " << width;
    };
    sameAtEveryWidth("short");
    const int oneLine = text->heightForWidth(200);

    const QString paragraph =
        QString("A paragraph long enough to wrap onto several lines ").repeated(4);
    text->setText(paragraph);
    plain.setText(paragraph);
    sameAtEveryWidth("paragraph");
    // Wrapping at 200 pixels must give more than two lines of the short text's height.
    EXPECT_GT(text->heightForWidth(200), 2 * oneLine);

    QFont larger = text->font();
    larger.setPointSize(larger.pointSize() * 2);
    // A doubled point size must give new heights, not the ones measured with the old font.
    text->setFont(larger);
    plain.setFont(larger);
    sameAtEveryWidth("larger font");
}

} // namespace
