// The logon wizard as the main window runs it: on a first start without a user name, and
// from "Logon Information" while connected.

#include "TreesSupport.h"
#include "core/protocol/Commands.h"
#include "fakes/TestMain.h"
#include "testnet/KivNet.h"
#include "ui/main/MainWidgets.h"
#include "ui/main/regInfo.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Waits for the modal wizard to show and then works it: fills the entries and finishes, or
// cancels. It runs from a timer because the wizard's own event loop is the one running.
class WizardDriver : public QObject
{
public:
    struct Entries
    {
        QString user, password, code;
        int gender = 0, rating = 0;
    };

    // `onSeen` runs when the wizard is first seen, before it is worked.
    explicit WizardDriver(std::optional<Entries> entries, std::function<void()> onSeen = {})
        : m_entries(std::move(entries)), m_onSeen(std::move(onSeen))
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start();
    }

    int seen = 0;

private:
    void Poll()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* wizard = qobject_cast<TfrmRegInfo*>(w);
            if (!wizard || !wizard->isVisible() || QApplication::activeModalWidget() != wizard)
                continue;
            m_timer.stop();
            ++seen;
            if (m_onSeen)
                m_onSeen();
            if (!m_entries) {
                wizard->Button2->click();
                return;
            }
            wizard->Button1->click();
            wizard->EditUser->setText(m_entries->user);
            wizard->Button1->click();
            wizard->EditPass->setText(m_entries->password);
            wizard->Button1->click();
            wizard->EditAuth->setText(m_entries->code);
            wizard->Button1->click();
            wizard->ComboGender->setCurrentIndex(m_entries->gender);
            wizard->Button1->click();
            wizard->ComboRate->setCurrentIndex(m_entries->rating);
            wizard->Button1->click(); // Finish
            return;
        }
    }

    std::optional<Entries> m_entries;
    std::function<void()> m_onSeen;
    QTimer m_timer;
};

class LogonWizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        net.addAccount("member7", "secret7", "7777");
        net.addAccount("member8", "secret8", "8888");
        net.keepLogs();
        ASSERT_TRUE(net.start());
        m.storeServer(net.port());
    }

    KivNet net;
    TreeMember m;
};

TEST_F(LogonWizard, FirstStartWithoutUserNameRunsItThenLogsOn)
{
    WizardDriver driver(WizardDriver::Entries{"member7", "secret7", "7777", 1, 2});
    RecordingMain& w = m.open();
    ASSERT_TRUE(kivWaitFor([&] { return w.windowTitle() == "member7 (Online)"; }));
    EXPECT_EQ(driver.seen, 1);
    EXPECT_EQ(w.PMain->caption(), "Logon as member7");
    ASSERT_TRUE(kivWaitFor([&] { return childCaptions(w.OnTree(), 1) == QStringList("member7"); }));
    // Rating 2 and gender female went with the logon: the A-row female picture.
    EXPECT_EQ(imageOf(w.OnTree()->topLevelItem(1)->child(0)), 7);
}

TEST_F(LogonWizard, CancelOnFirstStartConnectsNothing)
{
    WizardDriver driver(std::nullopt);
    RecordingMain& w = m.open();
    ASSERT_TRUE(kivWaitFor([&] { return driver.seen == 1; }));
    // Give a connect that should not happen the time to show.
    kivWaitFor([] { return false; }, 200);
    EXPECT_EQ(net.sessionCount(), 0);
    EXPECT_EQ(w.windowTitle(), "KIV Messenger (Offline)");
    EXPECT_EQ(w.PMain->caption(), "Logon as ");
    EXPECT_TRUE(w.Settings().FUserName.isEmpty());
}

// The program's first start: the wizard comes before the window, which shows once it is
// answered. A Cancel leaves the window offline and asks no more; a restore while the wizard is
// open shows the window, and the answer still logs on.
TEST_F(LogonWizard, ProgramStartAsksBeforeTheWindowShows)
{
    struct Case
    {
        const char* name;
        std::optional<WizardDriver::Entries> entries;
        bool restoreWhileOpen;
    };
    const Case cases[] = {
        {"finish", WizardDriver::Entries{"member7", "secret7", "7777", 0, 0}, false},
        {"cancel", std::nullopt, false},
        {"restore while open, then finish",
         WizardDriver::Entries{"member8", "secret8", "8888", 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeMember member;
        member.storeServer(net.port());
        RecordingMain w(member.ctx);
        w.Listener().SetListenAddress(NetAddress::LocalHost());
        bool shownUnderWizard = true;
        WizardDriver driver(c.entries, [&] {
            shownUnderWizard = w.isVisible();
            if (c.restoreWhileOpen) {
                w.AppEventsRestore();
                // Long enough for the window to paint and its show to find no name yet.
                kivWaitFor([] { return false; }, 150);
            }
        });
        const qsizetype from = net.frames().size();
        w.Start();
        EXPECT_EQ(driver.seen, 1);
        EXPECT_FALSE(shownUnderWizard);
        EXPECT_TRUE(w.isVisible());
        if (c.entries) {
            EXPECT_TRUE(
                kivWaitFor([&] { return w.windowTitle() == c.entries->user + " (Online)"; }));
            continue;
        }
        WizardDriver again(std::nullopt);
        kivWaitFor([] { return false; }, 300);
        EXPECT_EQ(again.seen, 0);
        EXPECT_FALSE(net.waitForFrame(SRV_LOGON, 0, from));
        EXPECT_EQ(w.windowTitle(), "KIV Messenger (Offline)");
    }
}

TEST_F(LogonWizard, EditLogonInfoWhileConnectedLogsOnAsTheNewMember)
{
    m.storeLogon(net, "member7", "secret7", "7777");
    RecordingMain& w = m.open();
    ASSERT_TRUE(kivWaitFor([&] { return childCaptions(w.OnTree(), 0) == QStringList("member7"); }));

    // Cancelled: nothing is sent.
    {
        const qsizetype from = net.frames().size();
        WizardDriver cancel(std::nullopt);
        w.EditLogonInfo();
        EXPECT_EQ(cancel.seen, 1);
        kivWaitFor([] { return false; }, 150);
        EXPECT_FALSE(net.waitForFrame(SRV_LOGON, 0, from));
    }
    const qsizetype from = net.frames().size();
    WizardDriver driver(WizardDriver::Entries{"member8", "secret8", "8888", 0, 1});
    w.EditLogonInfo();
    EXPECT_EQ(driver.seen, 1);
    EXPECT_EQ(w.PMain->caption(), "Logon as member8");
    const auto logon = net.waitForFrame(SRV_LOGON, 5000, from);
    ASSERT_TRUE(logon);
    EXPECT_EQ(logon->paramList.value(0), "member8");
    ASSERT_TRUE(kivWaitFor([&] { return childCaptions(w.OnTree(), 0) == QStringList("member8"); }));
}

TEST_F(LogonWizard, RefusedLogonIsMendedFromTheOptionsMenu)
{
    m.storeLogon(net, "member7", "wrong7", "7777");
    RecordingMain& w = m.open();
    ASSERT_TRUE(kivWaitFor([&] { return m.prompts.count(PromptsScripted::Kind::Message) == 1; }));
    EXPECT_EQ(m.prompts.asked[0].caption, "Server Message");
    EXPECT_EQ(w.windowTitle(), "member7 (Offline)");

    // "Logon Information" and the server settings are in the Options menu, and work.
    QMenu* options = nullptr;
    for (QAction* a : w.menuBar()->actions()) {
        if (a->text() == "Options")
            options = a->menu();
    }
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->actions().contains(w.ActionPrefs));
    EXPECT_TRUE(w.ActionPrefs->isEnabled());
    ASSERT_TRUE(options->actions().contains(w.ActionRegInfo));
    EXPECT_TRUE(w.ActionRegInfo->isEnabled());
    const qsizetype from = net.frames().size();
    WizardDriver driver(WizardDriver::Entries{"member7", "secret7", "7777", 0, 0});
    w.ActionRegInfo->trigger();
    EXPECT_EQ(driver.seen, 1);
    ASSERT_TRUE(net.waitForFrame(SRV_LOGON, 5000, from));
    ASSERT_TRUE(kivWaitFor([&] { return childCaptions(w.OnTree(), 0) == QStringList("member7"); }));
}

} // namespace
