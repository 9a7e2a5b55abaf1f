// A window's own start runs at its first show only, once the window is on the screen; hiding
// and showing it again, or minimising and restoring it, does not run it again.

#include "ui/platform/FirstShow.h"

#include <QDialog>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Probe : FirstShow<QDialog>
{
    void FormShow() override
    {
        ++runs;
        visibleAtStart = isVisible();
    }
    int runs = 0;
    bool visibleAtStart = false;
};

TEST(FirstShow, TheStartRunsAtTheFirstShowOnly)
{
    Probe w;
    EXPECT_EQ(w.runs, 0) << "not before the show";
    w.show();
    EXPECT_EQ(w.runs, 1);
    EXPECT_TRUE(w.visibleAtStart);
    w.hide();
    w.show();
    w.showMinimized();
    w.showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.runs, 1);
}

} // namespace
