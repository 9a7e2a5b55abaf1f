// The banner of the private message and room windows fills its bar at any width of the window:
// its left end (the mark and the name) at the left, its right end (the links) at the bar's
// right edge, and no stretch of the bar's own plain colour between or after them.

#include "core/RegDataUnit.h"
#include "fakes/TestMember.h"
#include "ui/conversation/ChatUnit.h"
#include "ui/conversation/PMUnit.h"
#include "ui/main/Main.h"

#include <QCoreApplication>
#include <QImageReader>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kPictureWidth = 300;
const QColor kBar(0x00, 0x61, 0x96); // the bar's own colour, $00966100

struct BannerCase
{
    const char* name;
    std::function<TConversationWindow*(TestMember&, TfrmMain&)> open;
    std::vector<int> widths;
};

const BannerCase kWindows[] = {
    {"private_message",
     [](TestMember&, TfrmMain& main) -> TConversationWindow* {
         main.OpenPMWindow("anna");
         return main.FindPMWindow("anna");
     },
     {480, 700, 955}},
    {"room",
     [](TestMember& m, TfrmMain& main) -> TConversationWindow* {
         auto* chat = new TfrmChat(m.ctx, main, "me", "0", "0", &main);
         chat->setAttribute(Qt::WA_DeleteOnClose);
         chat->show();
         return chat;
     },
     {640, 955, 1300}},
};

// Every column a colour of its own, none of them the bar's.
QImage MakePicture()
{
    QImage picture(kPictureWidth, 40, QImage::Format_RGB32);
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            picture.setPixelColor(x, y, QColor(200 - x / 2, 40 + x / 2, 60 + (y * 4) % 160));
    return picture;
}

bool SameColumn(const QImage& a, int ax, const QImage& b, int bx)
{
    for (int y = 0; y < a.height(); ++y)
        if (a.pixel(ax, y) != b.pixel(bx, y))
            return false;
    return true;
}

bool PlainColumn(const QImage& image, int x)
{
    for (int y = 0; y < image.height(); ++y)
        if (QColor(image.pixel(x, y)) != kBar)
            return false;
    return true;
}

class Banner : public ::testing::TestWithParam<BannerCase>
{
};

TEST_P(Banner, FillsItsBarAtEveryWidth)
{
    TestMember m;
    TReg(m.ctx).WriteString("User", "UserName", "me");
    ASSERT_TRUE(MakePicture().save(m.ctx.programDir + "chatlogo.jpg", "JPG", 100));
    // What the window shows is the picture as the decoder reads it.
    const QImage picture = QImageReader(m.ctx.programDir + "chatlogo.jpg")
                               .read()
                               .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.width(), kPictureWidth);
    TfrmMain main(m.ctx);
    TConversationWindow* window = GetParam().open(m, main);
    ASSERT_NE(window, nullptr);
    auto* bar = window->findChild<QWidget*>("PTop");
    ASSERT_NE(bar, nullptr);

    const int half = kPictureWidth / 2;
    for (const int width : GetParam().widths) {
        SCOPED_TRACE(width);
        window->resize(width, window->height());
        QCoreApplication::processEvents();
        const QImage shown = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_GT(shown.width(), kPictureWidth);
        ASSERT_EQ(shown.height(), picture.height());
        // The left end as drawn, and the right end against the bar's right edge.
        for (int x = 0; x < half; ++x)
            EXPECT_TRUE(SameColumn(shown, x, picture, x)) << "left column " << x;
        for (int x = half; x < kPictureWidth; ++x)
            EXPECT_TRUE(SameColumn(shown, shown.width() - kPictureWidth + x, picture, x))
                << "right column " << x;
        // Between them the picture goes on: nowhere the bar's own colour.
        int plain = 0;
        for (int x = 0; x < shown.width(); ++x)
            plain += PlainColumn(shown, x);
        EXPECT_EQ(plain, 0);
    }
    window->close();
}

INSTANTIATE_TEST_SUITE_P(Windows, Banner, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
