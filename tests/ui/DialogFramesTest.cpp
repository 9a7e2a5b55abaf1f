// The frames the dialogs ask the window manager for: a title with the system menu and the close
// box, a minimise box only where the window names one, never a maximise box on a window of a
// fixed size.

#include "UiTestSupport.h"
#include "fakes/TestMain.h"
#include "ui/conversation/FilesIn.h"
#include "ui/main/AboutBox.h"
#include "ui/main/CreateChat.h"
#include "ui/main/PrefUnit.h"
#include "ui/main/ReqUnit.h"
#include "ui/main/regInfo.h"
#include "ui/platform/PromptsWidgets.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One window to check; its name also names the test instance.
struct FrameCase
{
    const char* name;
    // Makes the window over the main window and hands it to `check` while it is shown.
    std::function<void(UiMember&, TfrmMain&, const std::function<void(QWidget*)>&)> open;
    // Whether the frame must offer a minimise box; only the receiving window sets it.
    bool minimise;
};

// The frame must ask for the title, system menu and close box, never a maximise box, and a
// minimise box exactly when the case says so.
void ExpectFrame(QWidget* window, bool minimise)
{
    ASSERT_TRUE(window);
    const Qt::WindowFlags f = window->windowFlags();
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(f.testFlag(Qt::CustomizeWindowHint)) << "else the platform adds every button";
    EXPECT_TRUE(f.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(f.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(f.testFlag(Qt::WindowMinimizeButtonHint), minimise);
}

void ExpectFixedSize(QWidget* window)
{
    // Equal minimum and maximum sizes mean the window cannot be resized, which is why no maximise
    // box may appear.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "a fixed-size window";
}

// Each case builds its window over the main window, checks its size, hands it to check exactly
// once and closes it.
const FrameCase kCases[] = {
    {"about box",
     [](UiMember&, TfrmMain& w, const auto& check) {
         QWidget* box = w.ActionAboutExecute();
         ExpectFixedSize(box);
         check(box);
         box->close();
     },
     false},
    {"preferences",
     [](UiMember&, TfrmMain& w, const auto& check) {
         QWidget* prefs = w.ActionPrefsExecute();
         ExpectFixedSize(prefs);
         check(prefs);
         prefs->close();
     },
     false},
    {"request dialog",
     [](UiMember& m, TfrmMain& w, const auto& check) {
         auto* dialog = new TfrmRequest(m.ctx, &w);
         dialog->ShowRequest({rkChatInvitation, "bob", "127.0.0.1", "3960", {}, 0});
         ExpectFixedSize(dialog);
         check(dialog);
         dialog->close();
     },
     false},
    {"logon wizard",
     [](UiMember& m, TfrmMain& w, const auto& check) {
         // The wizard lives on the stack and is destroyed when the lambda returns, so it needs no
         // close.
         TfrmRegInfo wizard(m.ctx, w.Settings(), &w);
         wizard.show();
         ExpectFixedSize(&wizard);
         check(&wizard);
     },
     false},
    {"room creation",
     [](UiMember& m, TfrmMain& w, const auto& check) {
         auto* dialog = new TfrmCreateRoom(
             m.ctx, [](const QString&, int, const QString&) { return true; }, &w);
         dialog->show();
         ExpectFixedSize(dialog);
         check(dialog);
         dialog->close();
     },
     false},
    {"receiving window",
     [](UiMember& m, TfrmMain& w, const auto& check) {
         auto* in = new TfrmFilesIn(m.ctx, w, &w);
         in->show();
         ExpectFixedSize(in);
         check(in);
         in->close();
     },
     true},
    {"message box",
     [](UiMember&, TfrmMain& w, const auto& check) {
         PromptsWidgets prompts;
         bool seen = false;
         // message() blocks in its own modal loop, so the check is queued on a zero-time timer
         // that runs inside that loop; closing the box ends the loop and lets message() return.
         QTimer::singleShot(0, [&] {
             QWidget* box = QApplication::activeModalWidget();
             seen = qobject_cast<QMessageBox*>(box) != nullptr;
             check(box);
             if (box)
                 box->close();
         });
         prompts.message(&w, "Cannot Open", "text", Prompts::Icon::Information,
                         Prompts::Buttons::Ok);
         // Proves the active modal widget checked was the message box itself and not another
         // window.
         EXPECT_TRUE(seen);
     },
     false},
};

class DialogFrames : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P(DialogFrames, AskForTheirOwnButtonsOnly)
{
    UiMember m;
    auto w = m.makeWindow();
    w->show();
    // Counts calls to check; it must be one, so a case that never reaches its check, or checks
    // twice, fails.
    int checked = 0;
    GetParam().open(m, *w, [&](QWidget* window) {
        ++checked;
        ExpectFrame(window, GetParam().minimise);
    });
    EXPECT_EQ(checked, 1);
}

// Test names may not hold spaces, so "about box" becomes "about_box".
INSTANTIATE_TEST_SUITE_P(Windows, DialogFrames, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == ' ')
            c = '_';
    return name;
});

} // namespace
