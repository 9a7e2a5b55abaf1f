// The cam set-up wizard on the synthetic device, offscreen: what Finish and Cancel write,
// the pages and the size, no device or no backend, and the snapshot.

#include "CamWindowsSupport.h"

#include "core/RegDataUnit.h"
#include "fakes/TestMain.h"
#include "ui/media/CamWiz.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Records the errors and URLs the wizard reports. noVideo can be preset by a test and is also set
// by the wizard through SetNoVideo.
class WizHost : public CamWizHost
{
public:
    void LogError(const QString& text) override { errors << text; }
    void OpenUrl(const QString& url) override { urls << url; }
    bool NoVideo() const override { return noVideo; }
    void SetNoVideo() override { noVideo = true; }
    QString SnapShotFolder() const override { return folder; }

    QStringList errors, urls;
    bool noVideo = false;
    QString folder;
};

class CamWizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        member.ctx.programDir = TestMember::realProgramDir();
        ASSERT_TRUE(snapDir.isValid());
        // The snapshot folder is the temporary directory, given with a trailing '/'.
        host.folder = snapDir.path() + '/';
    }

    // A wizard on the synthetic device; `prepare` runs on the device before it is shown.
    TfrmCamWiz* Open(const std::function<void(SyntheticGrabber&)>& prepare = {})
    {
        // A new wizard is made on every Open, and the QPointer clears itself if a wizard is
        // deleted. Only the last wizard opened is closed in TearDown.
        wizard = new TfrmCamWiz(member.ctx, host);
        auto* device = qobject_cast<SyntheticGrabber*>(&wizard->Video());
        EXPECT_NE(device, nullptr);
        // prepare runs before show, so the device count and backend are in place before the first
        // page checks them.
        if (device && prepare)
            prepare(*device);
        wizard->show();
        return wizard;
    }

    void TearDown() override
    {
        if (wizard)
            wizard->close();
        // Runs pending deleteLater calls so that windows scheduled for deletion are gone before
        // the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool WebCamKey() { return TReg(member.ctx).HasWebCamKey(); }

    TestMember member;
    WizHost host;
    QTemporaryDir snapDir;
    QPointer<TfrmCamWiz> wizard;
};

TEST_F(CamWizard, FinishWritesOnlyTheSize)
{
    TfrmCamWiz* w = Open();
    EXPECT_EQ(w->windowTitle(), "WebCam Wizard");
    EXPECT_EQ(w->PDX->text(), "DirectX Passed");
    EXPECT_EQ(w->ComboDevices->count(), 1);
    EXPECT_FALSE(w->ButBack->isEnabled());
    EXPECT_TRUE(w->RadioSmall->isChecked());
    ASSERT_TRUE(kivWaitFor([&] { return !w->VideoView->pixmap().isNull(); }));
    EXPECT_FALSE(WebCamKey());

    // Each Next moves one page up to cwDone, and Back becomes enabled. On the preview page,
    // choosing large moves the view to 240×180 at (53, 59).
    for (int page = TfrmCamWiz::cwDevice; page <= TfrmCamWiz::cwDone; ++page) {
        if (page == TfrmCamWiz::cwPreview) {
            w->RadioLarge->click();
            EXPECT_EQ(w->VideoView->geometry(), QRect(53, 59, 240, 180));
        }
        w->Button1Click();
        EXPECT_EQ(w->CurrentPage(), page);
        EXPECT_TRUE(w->ButBack->isEnabled());
    }
    EXPECT_EQ(w->Button1->text(), "Finish");
    // Going back relabels Finish as Next, and going forward again restores it.
    w->ButBackClick();
    EXPECT_EQ(w->Button1->text(), "Next >>");
    w->Button1Click();

    const int writesBefore = member.registry.writes;
    w->Button1Click(); // "Finish"
    // Only the width and height are written (240 and 180), and the WebCam key exists afterwards.
    EXPECT_EQ(member.registry.writes - writesBefore, 2);
    EXPECT_TRUE(WebCamKey());
    TReg reg(member.ctx);
    EXPECT_EQ(reg.ReadInteger("WebCam", "KIVWide", 0), 240);
    EXPECT_EQ(reg.ReadInteger("WebCam", "KIVHigh", 0), 180);
    EXPECT_TRUE(w->Video().StoreDeviceSettingsInRegistry());
    EXPECT_FALSE(w->isVisible());
}

TEST_F(CamWizard, CancelAndEscapeWriteNothingTheCloseBoxKeepsStoring)
{
    TfrmCamWiz* w = Open();
    EXPECT_TRUE(w->Video().StoreDeviceSettingsInRegistry());
    // After a device change and a Next, Cancel (Button2) still writes nothing and rejects the
    // dialog.
    w->ComboDevicesChange(0);
    w->Button1Click();
    w->Button2Click();
    EXPECT_EQ(member.registry.writes, 0);
    EXPECT_FALSE(WebCamKey());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Rejected);

    w = Open();
    // Escape turns off storing device settings, while the close box below leaves it on.
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->Video().StoreDeviceSettingsInRegistry());

    w = Open();
    w->close();
    EXPECT_TRUE(w->Video().StoreDeviceSettingsInRegistry());
    EXPECT_EQ(member.registry.writes, 0);
    EXPECT_FALSE(WebCamKey());
}

// "Options" on the preview page adjusts the running device at once; the adjustments are kept
// with the size when the wizard finishes, and not before the cam settings exist.
TEST_F(CamWizard, OptionsAdjustTheDeviceAndAreKeptOnFinish)
{
    TfrmCamWiz* w = Open();
    while (w->CurrentPage() != TfrmCamWiz::cwPreview)
        w->Button1Click();
    ASSERT_TRUE(w->ButOptions->isEnabled());
    // Collects the device's current setting values, in order.
    const auto values = [&] {
        QList<int> now;
        for (const VideoSetting& setting : w->Video().VideoSettings())
            now << setting.value;
        return now;
    };
    const QList<int> standard = values();
    // The first Options prompt is cancelled, which leaves the values at their defaults; the second
    // sets them to -40 and 120 on the running device.
    member.prompts.settingValues.enqueue(std::nullopt);
    member.prompts.settingValues.enqueue(QList<int>{-40, 120});
    w->ButOptionsClick();
    EXPECT_EQ(values(), standard);
    w->ButOptionsClick();
    ASSERT_EQ(member.prompts.count(PromptsScripted::Kind::Settings), 2);
    EXPECT_EQ(member.prompts.asked.last().parent, w);
    EXPECT_EQ(values(), (QList<int>{-40, 120}));
    EXPECT_EQ(member.registry.writes, 0);

    while (w->CurrentPage() != TfrmCamWiz::cwDone)
        w->Button1Click();
    w->Button1Click(); // "Finish"
    // Four writes: the width and height plus brightness and contrast.
    EXPECT_EQ(member.registry.writes, 4);
    TReg reg(member.ctx);
    EXPECT_EQ(reg.ReadInteger("WebCam", "CaptureBrightness", 0), -40);
    EXPECT_EQ(reg.ReadInteger("WebCam", "CaptureContrast", 0), 120);
}

// What the first page says for each device check; the wizard can be finished in each case.
struct CheckCase
{
    // name becomes the test's name, and pdx is the text the first page should show for this case.
    const char* name;
    int devices;
    bool backend;
    bool noVideoBefore;
    const char* pdx;
};

class CamWizardChecks : public CamWizard, public ::testing::WithParamInterface<CheckCase>
{
};

TEST_P(CamWizardChecks, FirstPageSaysSoAndFinishStillWrites)
{
    const CheckCase& c = GetParam();
    host.noVideo = c.noVideoBefore;
    TfrmCamWiz* w = Open([&](SyntheticGrabber& device) {
        device.SetDeviceCount(c.devices);
        device.SetBackendPresent(c.backend);
    });
    EXPECT_EQ(w->PDX->text(), c.pdx);
    EXPECT_FALSE(w->Video().IsPreviewing());
    w->ButRegClick();
    EXPECT_EQ(host.urls, QStringList{TfrmCamWiz::BackendHelpUrl});
    // cwDone presses of Next reach the last page, and the press after the loop is Finish.
    for (int i = 0; i < TfrmCamWiz::cwDone; ++i)
        w->Button1Click();
    w->Button1Click();
    EXPECT_TRUE(WebCamKey());
    // 160 is the small size, which is selected by default.
    EXPECT_EQ(TReg(member.ctx).ReadInteger("WebCam", "KIVWide", 0), 160);
}

INSTANTIATE_TEST_SUITE_P(
    CamWiz, CamWizardChecks,
    ::testing::Values(CheckCase{"NoDevice", 0, true, false, "No Video device found."},
                      CheckCase{"NoBackend", 1, false, false, "DirectX Failed"},
                      CheckCase{"NoVideoEarlier", 1, true, true, "DirectX Failed"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

TEST_F(CamWizard, StoredLargeWidthOpensLarge)
{
    // A stored width of 320 selects large, although the view is shown at 240×180. Switching to
    // small gives 160×120 at (85, 75).
    TReg(member.ctx).WriteInteger("WebCam", "KIVWide", 320);
    TfrmCamWiz* w = Open();
    EXPECT_TRUE(w->RadioLarge->isChecked());
    EXPECT_EQ(w->VideoView->geometry(), QRect(53, 59, 240, 180));
    EXPECT_EQ(w->FImageWidth, 240);
    w->RadioSmall->click();
    EXPECT_EQ(w->VideoView->geometry(), QRect(85, 75, 160, 120));
    EXPECT_EQ(w->FImageHeight, 120);
}

TEST_F(CamWizard, SnapShotsAreNewFilesAndTheChosenCopyIsReplaced)
{
    const QString target = snapDir.filePath("mine.jpg");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The first save prompt returns the target, and the second is cancelled. Both shots still
    // become new cap*.jpg files, but only the first replaces the chosen copy.
    member.prompts.files.enqueue(target);
    member.prompts.files.enqueue(std::nullopt);
    TfrmCamWiz* w = Open();
    ASSERT_TRUE(kivWaitFor([&] { return w->Video().IsPreviewing(); }));
    w->Button3Click();
    ASSERT_TRUE(kivWaitFor([&] { return w->SnapShots().size() == 1; }));
    w->Button3Click();
    ASSERT_TRUE(kivWaitFor([&] { return w->SnapShots().size() == 2; }));

    const QStringList shots = w->SnapShots();
    EXPECT_NE(shots[0], shots[1]);
    for (const QString& shot : shots) {
        const QFileInfo info(shot);
        EXPECT_EQ(info.absolutePath(), QFileInfo(snapDir.path()).absoluteFilePath());
        EXPECT_TRUE(info.fileName().startsWith("cap"));
        EXPECT_TRUE(info.fileName().endsWith(".jpg"));
        EXPECT_FALSE(QImage(shot).isNull());
    }
    ASSERT_EQ(member.prompts.count(PromptsScripted::Kind::SaveFile), 2);
    EXPECT_EQ(member.prompts.asked[0].caption, "Save Snap Shot As...");
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray copied = copy.readAll();
    QFile first(shots[0]);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied, first.readAll());
}

// A name typed without ".jpg" gets it after the dialog asked: the longer name, when it exists,
// is replaced only when the member agrees.
TEST_F(CamWizard, ASnapShotNameWithoutItsExtensionAsksBeforeReplacing)
{
    const QString existing = snapDir.filePath("holiday.jpg");
    {
        QFile old(existing);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // Both prompts name "holiday" without its extension. The first answer, No, keeps the old
    // holiday.jpg; the second, Yes, replaces it with the second shot.
    member.prompts.files.enqueue(snapDir.filePath("holiday"));
    member.prompts.messages.enqueue(Prompts::Answer::No);
    member.prompts.files.enqueue(snapDir.filePath("holiday"));
    member.prompts.messages.enqueue(Prompts::Answer::Yes);
    TfrmCamWiz* w = Open();
    ASSERT_TRUE(kivWaitFor([&] { return w->Video().IsPreviewing(); }));
    const auto contents = [&] {
        QFile file(existing);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    w->Button3Click();
    ASSERT_TRUE(kivWaitFor([&] { return w->SnapShots().size() == 1; }));
    ASSERT_EQ(member.prompts.count(PromptsScripted::Kind::Message), 1);
    EXPECT_EQ(member.prompts.asked.last().text,
              existing + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(contents(), "old");

    w->Button3Click();
    ASSERT_TRUE(kivWaitFor([&] { return w->SnapShots().size() == 2; }));
    EXPECT_EQ(member.prompts.count(PromptsScripted::Kind::Message), 2);
    QFile second(w->SnapShots()[1]);
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(contents(), second.readAll());
}

} // namespace
