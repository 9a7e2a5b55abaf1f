// What the view shows on the screen after scrolling is what a fresh paint of the same place
// shows: the theme's picture must not be left behind by the pixels Qt moves.

#include "ViewTestSupport.h"
#include "fakes/ScreenPixels.h"
#include "fakes/TestMain.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// A picture whose every pixel tells where in the picture it is.
void WritePatternPicture(const QString& path)
{
    QImage picture(23, 17, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor::fromHsv((x * 15 + y * 21) % 360, 160, 230));
    QPainter(&picture).drawLine(0, 0, 22, 16);
    ASSERT_TRUE(picture.save(path, "BMP"));
}

QImage FreshPaint(QWidget* viewport)
{
    return viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

struct PictureCase
{
    const char* name;
    int imgStyle;
    int margin;
};

void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScrolledView : public ::testing::TestWithParam<PictureCase>
{
};

TEST_P(ScrolledView, ShowsWhatAFreshPaintOfThePlaceShows)
{
    const PictureCase& c = GetParam();
    ViewFixture f(ConversationKind::PrivateChat, 0,
                  QString("[Theme3]\nBgImg=pattern.bmp\nImgStyle=%1\nMargin=%2\n")
                      .arg(c.imgStyle)
                      .arg(c.margin));
    WritePatternPicture(f.m.ctx.programDir + "Themes/pattern.bmp");
    f.view->ApplyTheme(3);
    f.view->resize(320, 240);
    f.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.view.get()));
    for (int i = 0; i < 60; ++i)
        f.view->ShowIncomingLine(TPar::EncodeEmoticons(QString("line %1 :) of the chat").arg(i)) +
                                 "\r\n");
    LetPaintsRun();
    QWidget* viewport = f.view->View()->viewport();
    QScrollBar* bar = f.view->View()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100) << "the lines must overflow the view";
    ASSERT_EQ(bar->value(), bar->maximum()) << "the newest line is in sight";
    ASSERT_EQ(DifferentPixels(OnScreen(viewport), FreshPaint(viewport)), 0);

    // Up 37 pixels, then down 11, as a wheel or the scroll bar moves it.
    for (const int step : {-37, 11}) {
        bar->setValue(bar->value() + step);
        LetPaintsRun();
        const QImage screen = OnScreen(viewport);
        const int differ = DifferentPixels(screen, FreshPaint(viewport));
        EXPECT_EQ(differ, 0) << "after a step of " << step << ": " << differ << " of "
                             << screen.width() * screen.height() << " pixels differ";
    }
}

// The scroll bar repaints only when its look changes: what the screen holds is what a fresh
// paint shows, while the handle shrinks with the first lines and after it reached its
// smallest size, and after the member scrolled up.
TEST(ScrollBarLook, ShowsWhatAFreshPaintShowsWhileLinesArrive)
{
    ViewFixture f;
    f.view->resize(320, 240);
    f.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.view.get()));
    QScrollBar* bar = f.view->View()->verticalScrollBar();
    int line = 0;
    const auto addLines = [&](int n) {
        for (int i = 0; i < n; ++i, ++line) {
            f.view->ShowIncomingLine(QString("line %1 of the chat").arg(line) + "\r\n");
            QCoreApplication::processEvents();
        }
        LetPaintsRun();
    };
    const auto expectFresh = [&](const char* when) {
        ASSERT_TRUE(bar->isVisible()) << when;
        const QImage screen = OnScreen(bar);
        const int differ = DifferentPixels(screen, FreshPaint(bar));
        EXPECT_EQ(differ, 0) << when << ": " << differ << " of " << screen.width() * screen.height()
                             << " pixels differ";
    };
    addLines(20);
    expectFresh("a few screens");
    addLines(300);
    expectFresh("the smallest handle");
    bar->setValue(bar->maximum() / 2);
    LetPaintsRun();
    expectFresh("scrolled up");
    addLines(5);
    expectFresh("lines below the place shown");
    bar->setValue(bar->maximum());
    LetPaintsRun();
    addLines(3);
    expectFresh("back at the end");
}

INSTANTIATE_TEST_SUITE_P(
    Themes, ScrolledView,
    ::testing::Values(PictureCase{"tiled", 1, 0}, PictureCase{"tiled_with_gutter", 1, 14},
                      PictureCase{"centred", 0, 0}, PictureCase{"stretched", 2, 0}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

} // namespace
