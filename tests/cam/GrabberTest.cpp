/*
 * Tests the video grabbers through the shared VideoGrabber signals. The SyntheticTest fixture
 * keeps one synthetic device on demand, so each capture needs CaptureFrame and then DeliverFrame,
 * and its completion arrives only once the event loop runs. Other tests cover a failed start, a
 * lost device, errors, resizes, JPEG snapshots, the chosen format and adjustments. The registry
 * tests show that device choice, format and adjustments are written only while storing is on and
 * the WebCam key exists, and that the next device opens with them. The last tests pick the grabber
 * kind by environment and check the system camera backend with no devices.
 */
#include "core/RegDataUnit.h"
#include "fakes/RegistryMemory.h"
#include "media/CamJpeg.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/SyntheticGrabber.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Upper bound for every signal wait, so a signal that never comes fails the test after five
// seconds instead of hanging it.
constexpr int WaitMs = 5000;

// A synthetic device that answers only when the test says so, and a record of its events.
class SyntheticTest : public ::testing::Test
{
protected:
    // On demand, no capture completes until the test calls DeliverFrame;
    // AutomaticPaceAnswersByItself switches this back.
    void SetUp() override { grabber.SetPace(SyntheticGrabber::Pace::OnDemand); }

    bool Start()
    {
        // The spy exists before StartPreview, so previewStarted is caught however soon it is sent;
        // true only if the start is accepted and the signal arrives in time.
        QSignalSpy started(&grabber, &VideoGrabber::previewStarted);
        return grabber.StartPreview() && started.wait(WaitMs);
    }

    SyntheticGrabber grabber;
    // Declared after grabber, so it is built once the grabber exists. Its argument slots as read
    // below: 0 the picture, 1 success, 2 the file name, 3 the destination.
    QSignalSpy completed{&grabber, &VideoGrabber::frameCaptureCompleted};
};

TEST_F(SyntheticTest, CompletionIsQueuedAndOneAtATime)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(grabber.CaptureFrame());
    EXPECT_FALSE(grabber.CaptureFrame()); // one outstanding already
    EXPECT_TRUE(grabber.DeliverFrame());
    EXPECT_FALSE(grabber.DeliverFrame()); // the second request made nothing
    // Nothing yet right after DeliverFrame: the completion is queued and only arrives inside wait.
    EXPECT_EQ(completed.size(), 0);       // not from inside the call
    ASSERT_TRUE(completed.wait(WaitMs));
    // Lets any further queued completion arrive, so a count of one proves the refused second
    // request made none.
    QTest::qWait(10);
    ASSERT_EQ(completed.size(), 1);
    const QImage picture = completed[0][0].value<QImage>();
    EXPECT_TRUE(completed[0][1].toBool());
    EXPECT_EQ(picture.size(),
              QSize(SyntheticGrabber::DefaultWidth, SyntheticGrabber::DefaultHeight));
    EXPECT_EQ(completed[0][3].value<CaptureDestination>(), CaptureDestination::Picture);
    EXPECT_FALSE(grabber.CapturePending());
    // Once the completion has arrived, no capture is pending and a new request is accepted.
    EXPECT_TRUE(grabber.CaptureFrame()); // free again
}

TEST_F(SyntheticTest, FailedCaptureCarriesNoPicture)
{
    ASSERT_TRUE(Start());
    // The failure only shows in the completion: slot 1 false and a null picture.
    grabber.FailNextCapture();
    ASSERT_TRUE(grabber.CaptureFrame());
    grabber.DeliverFrame();
    ASSERT_TRUE(completed.wait(WaitMs));
    EXPECT_FALSE(completed[0][1].toBool());
    EXPECT_TRUE(completed[0][0].value<QImage>().isNull());
}

TEST_F(SyntheticTest, AutomaticPaceAnswersByItself)
{
    grabber.SetPace(SyntheticGrabber::Pace::Automatic);
    // At 200 fps the device completes the capture by itself, with no DeliverFrame, and reports
    // that rate once started.
    grabber.SetFrameRate(200);
    ASSERT_TRUE(Start());
    EXPECT_DOUBLE_EQ(grabber.CurrentFrameRate(), 200.0);
    ASSERT_TRUE(grabber.CaptureFrame());
    ASSERT_TRUE(completed.wait(WaitMs));
    EXPECT_TRUE(completed[0][1].toBool());
}

TEST_F(SyntheticTest, NothingWithoutARunningDevice)
{
    EXPECT_FALSE(grabber.CaptureFrame());
    EXPECT_FALSE(grabber.DeliverFrame());
    EXPECT_EQ(grabber.CurrentFrameRate(), 0.0);

    QSignalSpy none(&grabber, &VideoGrabber::noVideoDevices);
    QSignalSpy started(&grabber, &VideoGrabber::previewStarted);
    // With no devices StartPreview returns false; noVideoDevices is queued (zero right after the
    // call) and previewStarted never comes.
    grabber.SetDeviceCount(0);
    EXPECT_FALSE(grabber.StartPreview());
    EXPECT_EQ(none.size(), 0);
    ASSERT_TRUE(none.wait(WaitMs));
    EXPECT_EQ(started.size(), 0);
    EXPECT_FALSE(grabber.IsPreviewing());
}

TEST_F(SyntheticTest, LostDeviceStopsAndDropsTheRequest)
{
    QSignalSpy lost(&grabber, &VideoGrabber::deviceLost);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(grabber.CaptureFrame());
    // The device is lost while a request is outstanding: the preview stops, DeliverFrame has
    // nothing to deliver, and the short wait confirms no late completion.
    grabber.LoseDevice();
    ASSERT_TRUE(lost.wait(WaitMs));
    EXPECT_FALSE(grabber.IsPreviewing());
    EXPECT_FALSE(grabber.DeliverFrame());
    QTest::qWait(10);
    EXPECT_EQ(completed.size(), 0);
}

TEST_F(SyntheticTest, ErrorsAndResizesAreReported)
{
    QSignalSpy errors(&grabber, &VideoGrabber::errorLog);
    QSignalSpy resized(&grabber, &VideoGrabber::resizeVideo);
    // The failed start reports ErrDeviceFailed in slot 0 of errorLog; clearing the flag lets the
    // next start succeed.
    grabber.SetFailStart(true);
    EXPECT_FALSE(grabber.StartPreview());
    ASSERT_TRUE(errors.wait(WaitMs));
    EXPECT_EQ(errors[0][0].toInt(), int(VideoGrabber::ErrDeviceFailed));
    grabber.SetFailStart(false);
    ASSERT_TRUE(Start());
    // Cleared after the start so that slot 0 is the resize sent by SetFrameSize.
    resized.clear();
    grabber.SetFrameSize(QSize(640, 480));
    ASSERT_TRUE(resized.wait(WaitMs));
    EXPECT_EQ(resized[0][1].toSize(), QSize(640, 480));
    EXPECT_EQ(grabber.VideoSize(), QSize(640, 480));
    // Slot 1 carries the message; the preview keeps running after the error.
    grabber.RaiseError(7, QStringLiteral("bad"));
    ASSERT_TRUE(errors.wait(WaitMs));
    EXPECT_EQ(errors.last()[1].toString(), QStringLiteral("bad"));
    EXPECT_TRUE(grabber.IsPreviewing()); // an error does not stop the preview
}

TEST_F(SyntheticTest, TestPictureIsDeterministicAndMoves)
{
    const QSize size(160, 120);
    // RenderFrame depends only on the frame number and size: the same number gives equal pictures,
    // the next number a different one.
    EXPECT_EQ(SyntheticGrabber::RenderFrame(5, size), SyntheticGrabber::RenderFrame(5, size));
    EXPECT_NE(SyntheticGrabber::RenderFrame(5, size), SyntheticGrabber::RenderFrame(6, size));
}

TEST_F(SyntheticTest, SnapshotWritesAJpegFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(Start());
    const QString name = dir.filePath(QStringLiteral("cap1.jpg"));
    grabber.SetJPEGQuality(75);
    ASSERT_TRUE(grabber.CaptureFrameToFile(name));
    grabber.DeliverFrame();
    ASSERT_TRUE(completed.wait(WaitMs));
    EXPECT_TRUE(completed[0][1].toBool());
    EXPECT_EQ(completed[0][2].toString(), name);
    EXPECT_EQ(completed[0][3].value<CaptureDestination>(), CaptureDestination::JpegFile);
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(DecodeCamJpeg(file.readAll()).size(), QSize(320, 240));
}

TEST_F(SyntheticTest, SnapshotIntoAMissingFolderFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(Start());
    // The request is accepted even though the folder is missing; the failure appears only as slot
    // 1 false in the completion.
    ASSERT_TRUE(grabber.CaptureFrameToFile(dir.filePath(QStringLiteral("none/cap.jpg"))));
    grabber.DeliverFrame();
    ASSERT_TRUE(completed.wait(WaitMs));
    EXPECT_FALSE(completed[0][1].toBool());
}

// The next frame the device delivers.
QImage NextFrame(SyntheticGrabber& grabber, QSignalSpy& completed)
{
    // Cleared so slot 0 is this frame; the short-circuit returns an empty image before
    // completed[0] is read when any step fails.
    completed.clear();
    if (!grabber.CaptureFrame() || !grabber.DeliverFrame() || !completed.wait(WaitMs))
        return {};
    return completed[0][0].value<QImage>();
}

// A format of the Format dialog takes effect on the running device: its frames have the
// chosen size from the next one on; one the device does not offer is refused.
TEST_F(SyntheticTest, ChosenFormatReachesTheRunningDevice)
{
    ASSERT_TRUE(Start());
    const QList<VideoFormat> formats = grabber.VideoFormats();
    // At least two formats, so a switch is possible; the current one must be among those offered.
    ASSERT_GE(formats.size(), 2);
    EXPECT_TRUE(formats.contains(grabber.CurrentVideoFormat()));
    QSignalSpy resized(&grabber, &VideoGrabber::resizeVideo);
    const VideoFormat large{QSize(640, 480), "RGB32", 15};
    ASSERT_TRUE(formats.contains(large));
    EXPECT_EQ(large.Text(), "640 x 480, RGB32, 15 fps");
    // On the running device the change sends resizeVideo, and NextFrame below proves the following
    // frame already has the new size.
    ASSERT_TRUE(grabber.SetVideoFormat(large));
    ASSERT_TRUE(resized.wait(WaitMs));
    EXPECT_EQ(resized.last()[1].toSize(), QSize(640, 480));
    EXPECT_EQ(grabber.CurrentVideoFormat(), large);
    EXPECT_EQ(NextFrame(grabber, completed).size(), QSize(640, 480));

    const VideoFormat other{QSize(800, 600), "RGB32", 15};
    // 800 x 600 is not in the offered list, so it is refused and the 640 x 480 format stays.
    EXPECT_FALSE(grabber.SetVideoFormat(other));
    EXPECT_EQ(grabber.CurrentVideoFormat(), large);
}

// An adjustment of the Options dialog changes the next frame, within its range; a key the
// device does not offer is refused.
TEST_F(SyntheticTest, AdjustmentsChangeTheNextFrameWithinTheirRange)
{
    ASSERT_TRUE(Start());
    // Rows run in order and each carries the other value forward. Row 3 asks Brightness 500: the
    // device uses 100, with contrast still 150 from row 2. Row 4 asks Contrast -3: it becomes 0.
    const struct
    {
        const char* key;
        int asked;
        int brightness, contrast; // what the device then uses
    } cases[] = {
        {"Brightness", 40, 40, 100}, {"Contrast", 150, 40, 150}, {"Brightness", 500, 100, 150},
        {"Contrast", -3, 100, 0},    {"Brightness", 0, 0, 0},    {"Contrast", 100, 0, 100},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(grabber.SetVideoSetting(c.key, c.asked)) << c.key;
        // The expected picture is the next frame number at the current size, adjusted; this relies
        // on the device numbering frames one after another.
        const quint64 frame = grabber.FrameNumber() + 1;
        const QImage plain = SyntheticGrabber::RenderFrame(frame, grabber.VideoSize());
        EXPECT_EQ(NextFrame(grabber, completed),
                  SyntheticGrabber::Adjusted(plain, c.brightness, c.contrast))
            << c.key << " " << c.asked;
        // Every setting other than Brightness is checked against the expected contrast.
        for (const VideoSetting& setting : grabber.VideoSettings())
            EXPECT_EQ(setting.value, setting.key == "Brightness" ? c.brightness : c.contrast);
    }
    // Adjusted with brightness 30 and contrast 100 differs from the plain frame, so the
    // comparisons above test a real change.
    EXPECT_NE(SyntheticGrabber::Adjusted(SyntheticGrabber::RenderFrame(1, QSize(16, 8)), 30, 100),
              SyntheticGrabber::RenderFrame(1, QSize(16, 8)));
    EXPECT_FALSE(grabber.SetVideoSetting("Hue", 3));
}

// The format and the adjustments are kept with the device settings, under the same rule:
// only once the WebCam key exists; the next device opens with them.
TEST(GrabberSettings, FormatAndAdjustmentsAreKeptAndOpenTheNextDevice)
{
    // The in-memory registry counts writes, which shows when nothing was written.
    RegistryMemory registry;
    const QString key = TReg::KeyPath(QStringLiteral("WebCam"));
    const VideoFormat small{QSize(160, 120), "RGB32", 30};
    {
        SyntheticGrabber grabber;
        grabber.SetDeviceSettingsKey(&registry, key);
        grabber.SetStoreDeviceSettingsInRegistry(true);
        // The key does not exist yet, so the chosen format is not written.
        ASSERT_TRUE(grabber.SetVideoFormat(small)); // waits for the preview
        EXPECT_EQ(registry.writes, 0) << "no key, nothing written";
        ASSERT_TRUE(registry.createKey(key));
        // Storing off and on again, now that the key exists, writes the choices made so far.
        grabber.SetStoreDeviceSettingsInRegistry(false);
        grabber.SetStoreDeviceSettingsInRegistry(true); // as the wizard's Finish does
        QSignalSpy started(&grabber, &VideoGrabber::previewStarted);
        ASSERT_TRUE(grabber.StartPreview() && started.wait(WaitMs));
        EXPECT_EQ(grabber.CurrentVideoFormat(), small);
        // Brightness -20 is accepted and kept as -20, as the stored value below shows.
        ASSERT_TRUE(grabber.SetVideoSetting("Brightness", -20));
    }
    // Read after the first grabber's scope has ended; contrast was never set, so no value exists
    // for it.
    EXPECT_EQ(registry.value(key, "CaptureFormat")->text, "160 x 120, RGB32, 30 fps");
    EXPECT_EQ(registry.value(key, "CaptureBrightness")->number, -20);
    EXPECT_FALSE(registry.value(key, "CaptureContrast").has_value()) << "never chosen";

    // A new device with storing on opens in the stored 160 x 120 format; its first frame is frame
    // 1 adjusted by brightness -20 and contrast 100, as no contrast was kept.
    SyntheticGrabber next;
    next.SetPace(SyntheticGrabber::Pace::OnDemand);
    next.SetDeviceSettingsKey(&registry, key);
    next.SetStoreDeviceSettingsInRegistry(true);
    QSignalSpy started(&next, &VideoGrabber::previewStarted);
    ASSERT_TRUE(next.StartPreview() && started.wait(WaitMs));
    EXPECT_EQ(next.CurrentVideoFormat(), small);
    QSignalSpy completed(&next, &VideoGrabber::frameCaptureCompleted);
    EXPECT_EQ(
        NextFrame(next, completed),
        SyntheticGrabber::Adjusted(SyntheticGrabber::RenderFrame(1, QSize(160, 120)), -20, 100));

    // Without storing, the kept values are not used.
    SyntheticGrabber plain;
    // Storing was never turned on, so the kept format is ignored and the default size is used.
    plain.SetDeviceSettingsKey(&registry, key);
    QSignalSpy plainStarted(&plain, &VideoGrabber::previewStarted);
    ASSERT_TRUE(plain.StartPreview() && plainStarted.wait(WaitMs));
    EXPECT_EQ(plain.VideoSize(),
              QSize(SyntheticGrabber::DefaultWidth, SyntheticGrabber::DefaultHeight));
}

// The device choice is kept with the cam settings, but the settings key is the wizard's to
// make: without it nothing is written.
TEST(GrabberSettings, DeviceChoiceNeverCreatesTheWebCamKey)
{
    RegistryMemory registry;
    const QString key = TReg::KeyPath(QStringLiteral("WebCam"));
    SyntheticGrabber grabber;
    // Two devices, storing on, but no WebCam key: the choice is neither written nor creates the
    // key.
    grabber.SetDeviceCount(2);
    grabber.SetDeviceSettingsKey(&registry, key);
    grabber.SetStoreDeviceSettingsInRegistry(true);
    grabber.SetVideoDevice(1);
    EXPECT_EQ(grabber.VideoDevice(), 1);
    EXPECT_FALSE(registry.keyExists(key));
    EXPECT_EQ(registry.writes, 0);

    // Storing off: still nothing, even with the key.
    ASSERT_TRUE(registry.createKey(key));
    // With storing off the choice of device 0 is not written, even though the key now exists.
    grabber.SetStoreDeviceSettingsInRegistry(false);
    grabber.SetVideoDevice(0);
    EXPECT_FALSE(registry.value(key, VideoGrabber::DeviceSettingsValueName()).has_value());

    // Storing on again keeps the choice made in this run.
    grabber.SetVideoDevice(1);
    // Turning storing on writes the choice made in this run, device 1, as its device name.
    grabber.SetStoreDeviceSettingsInRegistry(true);
    const auto stored = registry.value(key, VideoGrabber::DeviceSettingsValueName());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->text, QStringLiteral("Synthetic Camera 2"));

    // The next run picks the stored device.
    SyntheticGrabber next;
    // Storing is turned on before the key is set here; the stored device is already chosen once
    // the key is given.
    next.SetDeviceCount(2);
    next.SetStoreDeviceSettingsInRegistry(true);
    next.SetDeviceSettingsKey(&registry, key);
    EXPECT_EQ(next.VideoDevice(), 1);
    const int writes = registry.writes;
    next.SetStoreDeviceSettingsInRegistry(false);
    // This run made no choice, so turning storing on again writes nothing.
    next.SetStoreDeviceSettingsInRegistry(true); // no choice made in this run: nothing written
    EXPECT_EQ(registry.writes, writes);
}

TEST(GrabberFactory, EnvironmentChoosesTheSyntheticDevice)
{
    // KIV_VIDEO set to Synthetic selects the synthetic grabber; once it is unset the camera kind
    // is chosen.
    qputenv("KIV_VIDEO", "Synthetic");
    EXPECT_EQ(ChosenVideoGrabberKind(), VideoGrabberKind::Synthetic);
    EXPECT_NE(dynamic_cast<SyntheticGrabber*>(CreateVideoGrabber().get()), nullptr);
    qunsetenv("KIV_VIDEO");
    EXPECT_EQ(ChosenVideoGrabberKind(), VideoGrabberKind::Camera);
    // The cameras come from the media module, loaded for the first one.
    const std::unique_ptr<VideoGrabber> camera = CreateVideoGrabber();
    EXPECT_TRUE(MediaBackendLoaded()) << MediaBackendFile().toStdString();
    EXPECT_STREQ(camera->metaObject()->className(), "QtVideoGrabber");
}

// No camera on the machines that build this: the system backend says so and starts nothing.
TEST(QtGrabber, ReportsNoDevicesCleanly)
{
    // The camera kind is asked for directly; the test is skipped if a camera is actually attached.
    const std::unique_ptr<VideoGrabber> camera = CreateVideoGrabber(VideoGrabberKind::Camera);
    ASSERT_STREQ(camera->metaObject()->className(), "QtVideoGrabber");
    VideoGrabber& grabber = *camera;
    if (grabber.VideoDeviceCount() > 0)
        GTEST_SKIP() << "a camera is attached";
    EXPECT_TRUE(grabber.VideoDevices().isEmpty());
    QSignalSpy none(&grabber, &VideoGrabber::noVideoDevices);
    QSignalSpy errors(&grabber, &VideoGrabber::errorLog);
    QSignalSpy started(&grabber, &VideoGrabber::previewStarted);
    EXPECT_FALSE(grabber.StartPreview());
    // Either signal ends the wait; which one comes depends on BackendPresent, checked next.
    EXPECT_TRUE(QTest::qWaitFor([&] { return none.size() + errors.size() > 0; }, WaitMs));
    // With a backend the answer is "no devices"; without one, the error.
    EXPECT_EQ(none.size(), grabber.BackendPresent() ? 1 : 0);
    EXPECT_EQ(started.size(), 0);
    EXPECT_FALSE(grabber.IsPreviewing());
    EXPECT_FALSE(grabber.CaptureFrame());
    EXPECT_EQ(grabber.CurrentFrameRate(), 0.0);
    // With no device the frame rate is zero and the video size is empty.
    EXPECT_EQ(grabber.VideoSize(), QSize());
}

} // namespace
