// The frame pipeline on the synthetic device through the real public cam window: the preview,
// the picture sizes with their places and qualities, the overlay, the device's failures; the
// main window's rules for opening the cam window.

#include "CamWindowsSupport.h"

#include "core/RegDataUnit.h"
#include "fakes/TestMain.h"
#include "media/CamJpeg.h"
#include "ui/conversation/PMUnit.h"
#include "ui/media/CamWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The public cam window's owner, recording what the window asks.
struct FakePubCamHost : PubCamHost
{
    void LogError(const QString& text) override { errors << text; }
    QString CamUserName() const override { return QStringLiteral("alice"); }
    bool NoVideo() const override { return noVideo; }
    // Sets the flag that NoVideo reports, so a window that finds no devices changes what the next
    // window reads.
    void SetNoVideo() override { noVideo = true; }
    QString FilesFolder() const override { return files; }
    // sent gathers every status the window sends, while stored keeps only the last one stored.
    void SetCamStatus(const QString& status) override { sent << status; }
    void StoreCamStatus(const QString& status) override { stored = status; }
    QString CamServerAddress() const override { return QStringLiteral("127.0.0.1"); }
    QString CamServerPort() const override { return port; }

    QStringList errors;
    QStringList sent;
    QString stored;
    // The port is held as text, as CamServerPort returns it.
    QString port = QStringLiteral("0");
    // Empty until a test sets a folder for the save dialog.
    QString files;
    bool noVideo = false;
};

class CamWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An hour-long cam tick keeps the window's timer from firing during a test, so frames come
        // only when a test asks.
        m.ctx.timings.camTickMs = 3600000;
        // The request-only box starts unchecked unless a test writes this key itself.
        TReg(m.ctx).WriteBool("WebCam", "MustRequest", false);
    }

    // A window shown on the synthetic device, on demand, its preview started.
    TfrmPubCam* Open(const std::function<void(SyntheticGrabber*)>& prepare = {})
    {
        // The window is made first so that its synthetic device can be prepared before show()
        // starts the preview.
        cam = new TfrmPubCam(m.ctx, host);
        SyntheticGrabber* device = Synthetic(cam);
        EXPECT_NE(device, nullptr);
        // Without a synthetic device Open returns null, which fails the callers' ASSERT_TRUE.
        if (!device)
            return nullptr;
        device->SetPace(SyntheticGrabber::Pace::OnDemand);
        if (prepare)
            prepare(device);
        cam->show();
        return cam;
    }

    // The preview counts as started once the window has asked the device for its first frame.
    bool Started()
    {
        return kivWaitFor([&] { return Synthetic(cam)->CapturePending(); });
    }

    // The window may already have deleted itself; the QPointer is then null and the delete does
    // nothing.
    void TearDown() override { delete cam.data(); }

    // Destroyed in reverse order, so the window, deleted in TearDown, goes before its host and the
    // member.
    TestMember m;
    FakePubCamHost host;
    QPointer<TfrmPubCam> cam;
};

TEST_F(CamWindow, PreviewOnTheSyntheticDevice)
{
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Started());
    EXPECT_EQ(cam->objectName(), "frmPubCam");
    EXPECT_EQ(cam->windowTitle(), "My Cam (Public)");
    EXPECT_EQ(cam->size(), QSize(249, 229));
    EXPECT_EQ(cam->StatusText(0), "Frame Rate: 15");
    EXPECT_EQ(cam->StatusText(1), "Viewers (0)");
    EXPECT_EQ(LogTexts(cam),
              QStringList({"DirectX Version Passed.", "Frame Rate: 15", "Ready to broadcast..."}));
    EXPECT_EQ(cam->ComboDevices->count(), Synthetic(cam)->VideoDeviceCount());
    EXPECT_EQ(cam->ComboDevices->currentIndex(), 0);

    // The first frame: drawn on the small picture at its place, compressed at 40.
    Synthetic(cam)->DeliverFrame(true);
    ASSERT_TRUE(kivWaitFor([&] { return cam->Pipeline().HasJpeg(); }));
    // The public window places the small picture at (42, 32) and compresses it at 40, as in the
    // size table.
    EXPECT_EQ(cam->ImageVid->geometry(), QRect(42, 32, 160, 120));
    EXPECT_EQ(cam->ImageVid->pixmap().size(), QSize(160, 120));
    EXPECT_EQ(cam->Video().JPEGQuality(), 40);
    EXPECT_EQ(cam->Pipeline().Quality(), 40);
    EXPECT_EQ(DecodeCamJpeg(cam->Pipeline().Jpeg()).size(), QSize(160, 120));
    // Nothing to send to: the status line says so.
    EXPECT_EQ(cam->StatusText(0), "Not Sending");
}

TEST_F(CamWindow, LargePictureAndBackBySizeMenu)
{
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Started());
    Synthetic(cam)->DeliverFrame(true);
    ASSERT_TRUE(kivWaitFor([&] { return cam->Pipeline().HasJpeg(); }));

    cam->LargeImage1Click();
    // The picture is cleared until the next frame is drawn on the new size.
    EXPECT_TRUE(cam->ImageVid->pixmap().isNull());
    // The large entry places the picture at (2, 2) with quality 25.
    EXPECT_EQ(cam->ImageVid->geometry(), QRect(2, 2, 240, 180));
    EXPECT_EQ(cam->Video().JPEGQuality(), 25);
    EXPECT_TRUE(cam->LargeImage1->isChecked());
    EXPECT_FALSE(cam->SmallImage1->isChecked());
    // Tick drives one more capture so that a frame is drawn at the new size.
    ASSERT_TRUE(Tick(cam));
    EXPECT_EQ(DecodeCamJpeg(cam->Pipeline().Jpeg()).size(), QSize(240, 180));
    EXPECT_EQ(cam->Pipeline().Quality(), 25);
    // The page shows the whole picture.
    EXPECT_TRUE(cam->Panel1->rect().contains(cam->ImageVid->geometry()))
        << cam->Panel1->width() << "x" << cam->Panel1->height();

    cam->SmallImage1Click();
    EXPECT_EQ(cam->ImageVid->geometry(), QRect(42, 32, 160, 120));
    EXPECT_EQ(cam->Video().JPEGQuality(), 40);
    // Opening the size menu refreshes its checks from the current size.
    cam->PopSizePopup();
    EXPECT_TRUE(cam->SmallImage1->isChecked());
}

// Rows of the picture's left part (grey, yellow and cyan bars) that hold red ink.
std::pair<int, int> RedInkRows(const QImage& picture)
{
    int top = -1, bottom = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < 85; ++x) {
            const QRgb p = picture.pixel(x, y);
            // Red above 150 with green and blue under 110 rules out yellow (green high), cyan (red
            // low) and grey (all three close).
            if (qRed(p) > 150 && qGreen(p) < 110 && qBlue(p) < 110) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        }
    return {top, bottom};
}

TEST_F(CamWindow, OverlayAtTheBottomWithTheTimeStamp)
{
    // Written before the window opens so that the overlay ink is red from the first frame.
    TReg(m.ctx).WriteString("WebCam", "Fontcolor", "clRed");
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Started());
    cam->CheckVidText->setChecked(true);
    cam->EditVidText->setText("Hello");
    cam->CheckTime->setChecked(true);
    cam->RadioBot->setChecked(true);
    // An 8-point font at the picture's 96 pixels per inch is 10 pixels high: 120 - 10 - 5.
    EXPECT_EQ(cam->TextPosition(), QPoint(5, 105));
    cam->LargeImage1Click();
    // On the large picture: 180 - 10 - 5 = 165.
    EXPECT_EQ(cam->TextPosition(), QPoint(5, 165));
    EXPECT_TRUE(cam->Pipeline().OverlayText(QTime(12, 0)).startsWith("Hello "));
    // Longer than "Hello " means the time was appended after it.
    EXPECT_GT(cam->Pipeline().OverlayText(QTime(12, 0)).size(), 6);
    cam->RadioTop->setChecked(true);
    EXPECT_EQ(cam->TextPosition(), QPoint(5, 5));

    // The text is in the picture that is sent, hanging from its place.
    cam->RadioBot->setChecked(true);
    Synthetic(cam)->DeliverFrame(true);
    ASSERT_TRUE(kivWaitFor([&] { return cam->Pipeline().HasJpeg(); }));
    const auto [top, bottom] = RedInkRows(cam->Pipeline().Picture());
    // The first ink lies a few rows below the place, above the capitals, and the last stays inside
    // the 180-row picture.
    EXPECT_GE(top, 165);
    EXPECT_LE(top, 168);
    EXPECT_LT(bottom, 180);
    // With the text off, the next frame has no red ink at all.
    cam->CheckVidText->setChecked(false);
    ASSERT_TRUE(Tick(cam));
    EXPECT_EQ(RedInkRows(cam->Pipeline().Picture()).first, -1);

    // The overlay settings are written back at close.
    cam->close();
    // Running deferred deletes finishes the close, after which the settings below have been
    // written.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TReg reg(m.ctx);
    EXPECT_EQ(reg.ReadString("WebCam", "VideoText", ""), "Hello");
    EXPECT_TRUE(reg.ReadBool("WebCam", "TimeStamp", false));
    EXPECT_FALSE(reg.ReadBool("WebCam", "EnableText", true));
    // The large size chosen earlier is stored as its width and height.
    EXPECT_EQ(reg.ReadInteger("WebCam", "KIVWide", 0), 240);
    EXPECT_EQ(reg.ReadInteger("WebCam", "KIVHigh", 0), 180);
    EXPECT_EQ(reg.ReadString("WebCam", "Fontcolor", ""), "clRed");
    // The stored cam status is "0".
    EXPECT_EQ(host.stored, "0");
}

TEST_F(CamWindow, StoredSettingsAreRead)
{
    TReg reg(m.ctx);
    reg.WriteInteger("WebCam", "KIVWide", 240);
    reg.WriteInteger("WebCam", "KIVHigh", 180);
    reg.WriteBool("WebCam", "EnableText", true);
    reg.WriteString("WebCam", "VideoText", "From settings");
    reg.WriteBool("WebCam", "MustRequest", true);
    // Read at open, this keeps the window on top.
    reg.WriteBool("WebCam", "MyCamTop", true);
    ASSERT_TRUE(Open());
    EXPECT_TRUE(cam->CheckVidText->isChecked());
    EXPECT_EQ(cam->EditVidText->text(), "From settings");
    EXPECT_TRUE(cam->CheckRequestOnly->isChecked());
    EXPECT_EQ(cam->ImageVid->geometry(), QRect(2, 2, 240, 180));
    EXPECT_TRUE(cam->windowFlags() & Qt::WindowStaysOnTopHint);
    // Request only, but no link: no cam status is sent.
    EXPECT_TRUE(host.sent.isEmpty());
}

// "Format" lists the device's formats with the one in use selected; the one picked reaches the
// running device at once and is kept with the cam settings; Cancel changes nothing.
TEST_F(CamWindow, FormatDialogAppliesThePickedFormatToThePreview)
{
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Started());
    SyntheticGrabber* device = Synthetic(cam);
    ASSERT_TRUE(cam->ButFormat->isEnabled());
    QStringList offered;
    for (const VideoFormat& format : device->VideoFormats())
        offered << format.Text();
    // The index the scripted choice will answer with, for the 640x480 format.
    const int large = int(offered.indexOf("640 x 480, RGB32, 15 fps"));
    ASSERT_GE(large, 0);
    // The Cancel round leaves 320x240 frames and writes no CaptureFormat; the pick switches the
    // device to 640x480 and stores the format's text.
    const struct
    {
        std::optional<int> answer;
        QSize size; // the device's frames then
        const char* kept;
    } cases[] = {{std::nullopt, QSize(320, 240), nullptr},
                 {large, QSize(640, 480), "640 x 480, RGB32, 15 fps"}};
    for (const auto& c : cases) {
        // The answer is queued before the click because the dialog takes it from the queue.
        m.prompts.choices.enqueue(c.answer);
        cam->ButFormat->click();
        const auto& asked = m.prompts.asked.last();
        EXPECT_EQ(asked.kind, PromptsScripted::Kind::Choice);
        EXPECT_EQ(asked.caption, "Video Format");
        EXPECT_EQ(asked.parent, cam.data());
        EXPECT_EQ(asked.items, offered);
        // The Cancel round runs first, so the format in use is 320x240 in both rounds.
        EXPECT_EQ(asked.items.value(asked.current), "320 x 240, RGB32, 15 fps");
        ASSERT_TRUE(kivWaitFor([&] { return device->VideoSize() == c.size; }));
        // A frame is delivered and the test waits until none is pending, so a frame of the new
        // format has gone through the window.
        device->DeliverFrame(true);
        ASSERT_TRUE(kivWaitFor([&] { return !device->CapturePending(); }));
        EXPECT_EQ(TReg(m.ctx).ReadString("WebCam", "CaptureFormat", "none"),
                  c.kept ? c.kept : "none");
        // The picture sent keeps its own size.
        EXPECT_EQ(cam->ImageVid->pixmap().size(), QSize(160, 120));
        if (c.answer)
            break;
        // Runs the window's timer handler by hand between rounds, since the hour-long tick never
        // fires.
        cam->CamTimeTimer();
    }
}

// "Options" shows the device's adjustments at their values; what the member changes reaches the
// next frame and is kept, what stays is not written; Cancel changes nothing.
TEST_F(CamWindow, OptionsDialogAdjustsTheDevice)
{
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Started());
    SyntheticGrabber* device = Synthetic(cam);
    ASSERT_TRUE(cam->ButOptions->isEnabled());
    // value(0) reads the first setting, brightness; it gives a default entry when the list is
    // empty.
    const auto brightness = [&] { return device->VideoSettings().value(0).value; };
    const struct
    {
        std::optional<QList<int>> answer;
        int brightness;
    } cases[] = {{std::nullopt, 0}, {QList<int>{35, 100}, 35}};
    for (const auto& c : cases) {
        m.prompts.settingValues.enqueue(c.answer);
        cam->ButOptions->click();
        const auto& asked = m.prompts.asked.last();
        ASSERT_EQ(asked.kind, PromptsScripted::Kind::Settings);
        EXPECT_EQ(asked.caption, "Device Options");
        ASSERT_EQ(asked.settings.size(), 2);
        EXPECT_EQ(asked.settings[0].name, "Brightness");
        // The dialog shows the values from before the answer; brightness is still 0 in the second
        // round because the first was cancelled.
        EXPECT_EQ(asked.settings[0].value, 0);
        EXPECT_EQ(asked.settings[1].name, "Contrast");
        EXPECT_EQ(asked.settings[1].value, 100);
        EXPECT_EQ(brightness(), c.brightness);
        EXPECT_EQ(TReg(m.ctx).ReadInteger("WebCam", "CaptureBrightness", 0), c.brightness);
        EXPECT_EQ(TReg(m.ctx).ReadInteger("WebCam", "CaptureContrast", -1), -1);
    }
}

// A window without a device says so in both dialogs.
TEST_F(CamWindow, DeviceDialogsOfNoDeviceSaySo)
{
    // The device count is set before show(), so the window opens with no device.
    ASSERT_TRUE(Open([](SyntheticGrabber* d) { d->SetDeviceCount(0); }));
    cam->ButFormat->click();
    cam->ButOptions->click();
    ASSERT_EQ(m.prompts.asked.size(), 2);
    EXPECT_EQ(m.prompts.asked[0].text, "The video device offers no formats to choose from.");
    EXPECT_EQ(m.prompts.asked[1].text, "The video device offers no settings of its own.");
    for (const auto& asked : m.prompts.asked) {
        EXPECT_EQ(asked.kind, PromptsScripted::Kind::Message);
        EXPECT_EQ(asked.icon, Prompts::Icon::Information);
    }
}

TEST_F(CamWindow, NoDeviceAndNoBackendStartNothing)
{
    ASSERT_TRUE(Open([](SyntheticGrabber* d) { d->SetDeviceCount(0); }));
    EXPECT_EQ(cam->StatusText(0), "No Video device");
    EXPECT_EQ(LogTexts(cam), QStringList{"No Video device found."});
    EXPECT_FALSE(cam->Video().IsPreviewing());
    // Deleted so that the second Open starts a fresh window in the same QPointer.
    delete cam.data();

    ASSERT_TRUE(Open([](SyntheticGrabber* d) { d->SetBackendPresent(false); }));
    EXPECT_EQ(cam->StatusText(0), "DirectX 8.0 required.");
    EXPECT_EQ(LogTexts(cam), QStringList{"DirectX 8.0 or better required."});
    EXPECT_FALSE(cam->Video().IsPreviewing());
}

TEST_F(CamWindow, PreviewThatCannotStartShowsTheVideoErrorBoxAndCloses)
{
    QStringList logAtBox;
    // Takes a snapshot of the log at the moment the box opens.
    m.prompts.onPrompt = [&](const PromptsScripted::Record&) { logAtBox = LogTexts(cam); };
    ASSERT_TRUE(Open([](SyntheticGrabber* d) { d->SetFailStart(true); }));
    // The window closes and goes; the device's own report of the failure opens no second box.
    ASSERT_TRUE(kivWaitFor([&] { return cam.isNull(); }));
    // A short wait gives any later report from the device time to show up as a second box.
    QTest::qWait(20);
    ASSERT_EQ(m.prompts.asked.size(), 1);
    const PromptsScripted::Record& box = m.prompts.asked[0];
    EXPECT_EQ(box.caption, "Video Error");
    EXPECT_EQ(box.icon, Prompts::Icon::Error);
    // The box has no parent because its window is on the way out.
    EXPECT_EQ(box.parent, nullptr);
    EXPECT_EQ(box.text, "There is a problem with the video device, see below for details of the "
                        "possible problem:\n\n1) DirectX 8.0 is required for the video "
                        "funtionality. Upgrade from the Microsoft web site.\n\n2) RUV may have "
                        "detected no Video device, please make sure your device is funtioning "
                        "properly.");
    EXPECT_FALSE(logAtBox.contains("DirectX Version Passed.")) << logAtBox.join('\n').toStdString();
}

TEST_F(CamWindow, DeviceLostStopsVideoAndLink)
{
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Started());
    // Losing the device stops the preview and the cam timer and turns video off.
    Synthetic(cam)->LoseDevice();
    ASSERT_TRUE(kivWaitFor([&] { return cam->StatusText(0) == "Lost Video Device!"; }));
    EXPECT_FALSE(cam->FVideoEnabled);
    EXPECT_FALSE(cam->Video().IsPreviewing());
    EXPECT_FALSE(cam->CamTime.isActive());
    EXPECT_TRUE(LogTexts(cam).contains("Lost Video Device!"));
}

TEST_F(CamWindow, NoVideoDevicesIsRememberedForTheRun)
{
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Started());
    // Emitted directly, as the device would when it finds no devices.
    emit Synthetic(cam)->noVideoDevices();
    EXPECT_EQ(cam->StatusText(0), "No Video Devices");
    EXPECT_TRUE(host.noVideo);
    ASSERT_EQ(m.prompts.asked.size(), 1);
    EXPECT_EQ(m.prompts.asked[0].caption, "No Cam Device");
    EXPECT_EQ(m.prompts.asked[0].text,
              "You do not have a valid cam device or it is not configured properly.");
    EXPECT_EQ(m.prompts.asked[0].parent, cam.data());
    delete cam.data();

    // The next window starts no video and says nothing.
    ASSERT_TRUE(Open());
    // Waits long enough for any late start of the preview to show.
    QTest::qWait(20);
    EXPECT_FALSE(cam->FVideoEnabled);
    EXPECT_FALSE(cam->Video().IsPreviewing());
    EXPECT_TRUE(LogTexts(cam).isEmpty());
    EXPECT_EQ(cam->StatusText(0), "Last Image");
}

TEST_F(CamWindow, DeviceErrorKeepsThePreview)
{
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Started());
    // A device error turns video off and raises one box, but the preview keeps running.
    Synthetic(cam)->RaiseError(7, "flicker");
    ASSERT_TRUE(kivWaitFor([&] { return cam->StatusText(0) == "Video Error"; }));
    EXPECT_TRUE(LogTexts(cam).contains("7: flicker"));
    EXPECT_FALSE(cam->FVideoEnabled);
    EXPECT_TRUE(cam->Video().IsPreviewing());
    ASSERT_EQ(m.prompts.asked.size(), 1);
    EXPECT_EQ(m.prompts.asked[0].text, "There was an error with the cam device, flicker");
}

TEST_F(CamWindow, SaveLogWritesTheLogLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The trailing slash is kept; the test expects the save dialog to start in exactly this
    // folder.
    host.files = dir.path() + u'/';
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Started());
    const QStringList lines = cam->LogLines();
    ASSERT_FALSE(lines.isEmpty());

    // A name typed without an extension gets ".txt".
    m.prompts.files.enqueue(dir.filePath("camlog"));
    cam->SaveLog1Click();
    ASSERT_EQ(m.prompts.count(PromptsScripted::Kind::SaveFile), 1);
    EXPECT_EQ(m.prompts.asked[0].caption, "Save Log");
    EXPECT_EQ(m.prompts.asked[0].folder, host.files);
    QFile saved(dir.filePath("camlog.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved file holds one log line per line, ending with a newline.
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), lines.join(u'\n') + u'\n');
    saved.close();

    // That file now exists: it is replaced only when the member agrees.
    m.prompts.files.enqueue(dir.filePath("camlog"));
    // Refusing to replace the file leaves it unchanged, without the line added just before.
    m.prompts.messages.enqueue(Prompts::Answer::No);
    cam->AddLog("one more line");
    cam->SaveLog1Click();
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), lines.join(u'\n') + u'\n');
    EXPECT_EQ(m.prompts.asked.last().text,
              dir.filePath("camlog.txt") + " already exists.\nDo you want to replace it?");
}

TEST_F(CamWindow, ClosedWhileItsLogMenuIsOpen)
{
    ASSERT_TRUE(Open());
    // A close from outside (the updater's, say) comes while the menu runs its own loop.
    QTimer::singleShot(20, cam, [this] { cam->close(); });
    QTimer::singleShot(200, [] {
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
    });
    emit cam->Stat->customContextMenuRequested(QPoint(2, 2));
    EXPECT_TRUE(cam.isNull());
}

// --- The main window's rules ---------------------------------------------------------------------

class StartPublicCam : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m.ctx.programDir = TestMember::realProgramDir();
        // An hour-long tick keeps the cam timer from firing during these tests.
        m.ctx.timings.camTickMs = 3600000;
        main = std::make_unique<CamMain>(m.ctx);
    }

    TestMember m;
    std::unique_ptr<CamMain> main;
};

TEST_F(StartPublicCam, RunsTheWizardFirstUntilTheCamIsSetUp)
{
    // With no cam key the wizard runs instead of the window; wizardRuns counts those runs.
    main->ActionStartPublicCamExecute();
    EXPECT_EQ(main->wizardRuns, 1);
    EXPECT_EQ(main->FindForm("frmPubCam"), nullptr);
    // Nothing made the key on the way.
    EXPECT_FALSE(TReg(m.ctx).HasWebCamKey());
    EXPECT_EQ(main->ActionStartPublicCam->text(), "Public (Cam Server)");
}

TEST_F(StartPublicCam, OneCamWindowAtATime)
{
    TReg(m.ctx).WriteBool("WebCam", "MustRequest", false);
    // The private cam window is open.
    auto* privateCam = new QWidget(main.get(), Qt::Window);
    privateCam->setObjectName("frmPrivateCam");
    main->AddForm(privateCam);
    main->ActionStartPublicCamExecute();
    ASSERT_EQ(m.prompts.asked.size(), 1);
    EXPECT_EQ(m.prompts.asked[0].caption, "Close Private Cam");
    EXPECT_EQ(m.prompts.asked[0].text,
              "You already have the Private cam window open, please close that window first.");
    // Refusing to open leaves the private cam window open.
    EXPECT_TRUE(privateCam->isVisible());
    EXPECT_EQ(main->FindForm("frmPubCam"), nullptr);
    // The wizard refuses to run with a cam window open.
    main->ActionCamWizExecute();
    ASSERT_EQ(m.prompts.asked.size(), 2);
    EXPECT_EQ(m.prompts.asked[1].caption, "Close Cam First");
    delete privateCam;

    main->ActionStartPublicCamExecute();
    QWidget* first = main->FindForm("frmPubCam");
    ASSERT_NE(first, nullptr);
    // A second start opens no second window; names starting with frmPubCamView are left out of the
    // count.
    main->ActionStartPublicCamExecute();
    int windows = 0;
    for (QWidget* f : main->Forms())
        windows +=
            f->objectName().startsWith("frmPubCam") && !f->objectName().startsWith("frmPubCamView");
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(main->FindForm("frmPubCam"), first);
}

// The private message window's cam button opens the public cam, then invites.
TEST_F(StartPublicCam, PrivateMessageCamButtonOpensTheCamFirst)
{
    TReg(m.ctx).WriteBool("WebCam", "MustRequest", false);
    main->OpenPMWindow("bob");
    TfrmPM* pm = main->FindPMWindow("bob");
    ASSERT_NE(pm, nullptr);
    pm->ActionCamExecute();
    EXPECT_NE(main->FindForm("frmPubCam"), nullptr);
}

// A close that comes while the member is asked about the other cam deletes the window from the
// box's own loop.
TEST_F(StartPublicCam, PrivateMessageWindowClosedWhileAskedAboutTheOtherCam)
{
    TReg(m.ctx).WriteBool("WebCam", "MustRequest", false);
    auto* privateCam = new QWidget(main.get(), Qt::Window);
    privateCam->setObjectName("frmPrivateCam");
    main->AddForm(privateCam);
    main->OpenPMWindow("bob");
    const QPointer<TfrmPM> pm = main->FindPMWindow("bob");
    ASSERT_TRUE(pm);
    // When the box about the private cam opens, the private message window is closed from a nested
    // loop that runs until the window is deleted. The test then expects ActionCamExecute to return
    // with the window gone and no second box.
    m.prompts.onPrompt = [&](const PromptsScripted::Record&) {
        kivFromNestedLoop([&] { pm->close(); }, [&] { return pm.isNull(); });
    };
    pm->ActionCamExecute();
    EXPECT_TRUE(pm.isNull());
    ASSERT_EQ(m.prompts.asked.size(), 1);
    EXPECT_EQ(m.prompts.asked[0].caption, "Close Private Cam");
}

} // namespace
