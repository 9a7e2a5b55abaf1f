// The four wizards as one family: the same frame, and a side panel that shows each wizard's own
// picture over the whole panel, not a plain column with a small caption.

#include "UiTestSupport.h"
#include "fakes/WaveAudioFake.h"
#include "ui/conversation/FileWiz.h"
#include "ui/main/regInfo.h"
#include "ui/media/CamWiz.h"
#include "ui/media/audioWiz.h"

#include <QLabel>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QColor kPanel(0x00, 0x61, 0x96); // the panel's own colour, $00966100

struct WizardCase
{
    const char* name;
    std::function<std::unique_ptr<QDialog>(UiMember&, TfrmMain&)> make;
};

const WizardCase kWizards[] = {
    {"logon",
     [](UiMember& m, TfrmMain& w) -> std::unique_ptr<QDialog> {
         return std::make_unique<TfrmRegInfo>(m.ctx, w.Settings(), &w);
     }},
    {"cam",
     [](UiMember& m, TfrmMain& w) -> std::unique_ptr<QDialog> {
         qputenv("KIV_VIDEO", "synthetic");
         auto wizard = std::make_unique<TfrmCamWiz>(m.ctx, w, &w);
         wizard->setAttribute(Qt::WA_DeleteOnClose, false);
         return wizard;
     }},
    {"audio",
     [](UiMember& m, TfrmMain& w) -> std::unique_ptr<QDialog> {
         return std::make_unique<TfrmAudioWiz>(m.ctx, &w);
     }},
    {"send_file",
     [](UiMember& m, TfrmMain& w) -> std::unique_ptr<QDialog> {
         auto wizard = std::make_unique<TfrmFileWiz>(m.ctx, w, &w);
         wizard->setAttribute(Qt::WA_DeleteOnClose, false);
         return wizard;
     }},
};

// One wizard, shown, with what the test reads of it.
struct Shown
{
    std::unique_ptr<QDialog> dialog;
    QRect panel;             // the side panel, in the dialog
    QImage picture;          // the panel as drawn
    QPoint cancelFromCorner; // Cancel's bottom right, from the dialog's bottom right
};

class WizardLooks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m.ctx.programDir.isEmpty());
        m.ctx.waveAudio = &audio;
        main = m.makeWindow();
    }

    Shown open(const WizardCase& c)
    {
        Shown s;
        s.dialog = c.make(m, *main);
        s.dialog->show();
        auto* panel = s.dialog->findChild<QLabel*>(QStringLiteral("ImgLogo"));
        EXPECT_NE(panel, nullptr) << c.name;
        const auto* cancel = s.dialog->findChild<QPushButton*>(QStringLiteral("Button2"));
        EXPECT_NE(cancel, nullptr) << c.name;
        if (!panel || !cancel)
            return s;
        s.panel = QRect(panel->mapTo(s.dialog.get(), QPoint(0, 0)), panel->size());
        s.picture = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect button(cancel->mapTo(s.dialog.get(), QPoint(0, 0)), cancel->size());
        s.cancelFromCorner = s.dialog->rect().bottomRight() - button.bottomRight();
        return s;
    }

    UiMember m;
    WaveAudioFake audio;
    std::unique_ptr<TfrmMain> main;
};

double PlainShare(const QImage& image)
{
    qsizetype plain = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            plain += QColor(image.pixel(x, y)) == kPanel;
    return double(plain) / double(image.width() * image.height());
}

TEST_F(WizardLooks, EachShowsItsOwnPictureOverTheWholeSidePanel)
{
    std::vector<Shown> shown;
    for (const WizardCase& c : kWizards) {
        SCOPED_TRACE(c.name);
        Shown s = open(c);
        // The panel runs down the whole left side, 131 pixels wide.
        EXPECT_EQ(s.panel, QRect(0, 0, 131, s.dialog->height()));
        // A picture covers it: next to none of it is the plain panel colour (the small
        // caption alone on the plain column left nine tenths of it plain).
        EXPECT_LT(PlainShare(s.picture), 0.05);
        // At its foot too: the picture is the panel's height, not a strip at its top.
        const QImage foot = s.picture.copy(0, s.picture.height() - 20, s.picture.width(), 20);
        EXPECT_LT(PlainShare(foot), 0.05);
        shown.push_back(std::move(s));
    }
    // Alike but not the same: each wizard has its own picture, and its buttons where the
    // others have theirs.
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            SCOPED_TRACE(std::string(kWizards[i].name) + " and " + kWizards[j].name);
            EXPECT_NE(shown[i].picture, shown[j].picture);
            EXPECT_EQ(shown[i].panel.size(), shown[j].panel.size());
            EXPECT_EQ(shown[i].cancelFromCorner, shown[j].cancelFromCorner);
        }
}

} // namespace
