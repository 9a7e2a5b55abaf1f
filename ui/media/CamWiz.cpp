/*
 * Runs a five-page webcam setup dialog: welcome, device, picture size, live preview and done,
 * moved through by the Next/Finish and Back buttons. At first show it checks for a capture device
 * and its backend, fills the device list and starts a preview that a timer keeps refreshing, one
 * captured frame per tick, into a label. A snapshot is captured into a new uniquely named file and
 * then offered for saving under another name. Finish writes the chosen picture size into the
 * WebCam settings before closing, while Cancel or Escape closes with device settings storage
 * turned off.
 */
#include "ui/media/CamWiz.h"

#include "conversation/ColorText.h"
#include "core/RegDataUnit.h"
#include "media/CamFiles.h"
#include "media/CamPipeline.h"
#include "platform/Prompts.h"
#include "platform/ReplaceFile.h"
#include "platform/SaveText.h"
#include "ui/media/DeviceDialogs.h"
#include "ui/platform/WindowFrame.h"
#include "ui/platform/WizardFrame.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Settings section holding KIVWide and KIVHigh, and also the path under which the grabber keeps
// its device settings.
const QString WebCam = QStringLiteral("WebCam");

// Client size handed to BuildWizardFrame for the whole dialog.
constexpr int ClientWidth = 487;
constexpr int ClientHeight = 354;
// The live picture's places on its page, small and large.
constexpr QPoint SmallPlace(85, 75);
constexpr QPoint LargePlace(53, 59);

} // namespace

// Order matters: BuildForm must run before PageCChange and the size radios are touched, and the
// grabber's settings key is set before its storing flag.
TfrmCamWiz::TfrmCamWiz(const MemberContext& ctx, CamWizHost& host, QWidget* owner)
    : FirstShow(owner), m_ctx(ctx), m_host(host), m_video(CreateVideoGrabber())
{
    setObjectName(QString::fromLatin1(FormName));
    setWindowTitle(QStringLiteral("WebCam Wizard"));
    SetDialogFrame(this);
    setAttribute(Qt::WA_DeleteOnClose);

    // The device settings beside the WebCam settings; kept only once the key exists.
    TReg reg(m_ctx);
    m_video->SetDeviceSettingsKey(m_ctx.registry, TReg::KeyPath(WebCam));
    // Device settings are stored only when the public key already exists; FormShow and Finish turn
    // storing on later.
    m_video->SetStoreDeviceSettingsInRegistry(reg.HasPublicKey());
    connect(m_video.get(), &VideoGrabber::frameCaptureCompleted, this,
            &TfrmCamWiz::VideoFrameCaptureCompleted);
    connect(m_video.get(), &VideoGrabber::noVideoDevices, this, &TfrmCamWiz::VideoNoVideoDevices);
    connect(m_video.get(), &VideoGrabber::deviceLost, this, &TfrmCamWiz::VideoDeviceLost);
    // Each tick asks for one preview frame unless a snapshot is waiting, see PreviewTick.
    PreviewTime.setInterval(PreviewMs);
    connect(&PreviewTime, &QTimer::timeout, this, &TfrmCamWiz::PreviewTick);

    BuildForm();
    // When the host reports no video, FormShow returns before touching the device.
    FVideoEnabled = !m_host.NoVideo();
    PageC->setCurrentIndex(cwWelcome);
    // Setting the index the stack already shows emits no currentChanged, so the Next and Back
    // buttons are set up by calling the handler directly.
    PageCChange(cwWelcome);

    try {
        FImageWidth = reg.ReadInteger(WebCam, QStringLiteral("KIVWide"), CamSmallPicture.width());
        FImageHeight = reg.ReadInteger(WebCam, QStringLiteral("KIVHigh"), CamSmallPicture.height());
    } catch (const TRegError& e) {
        // On a read failure the size fields keep their prior values and the dialog still opens.
        m_host.LogError(QStringLiteral("Settings: WebCam: %1").arg(QString::fromUtf8(e.what())));
    }
    // Any stored width but the small one counts as large.
    if (FImageWidth == CamSmallPicture.width()) {
        RadioSmall->setChecked(true);
        // setChecked emits no clicked, so the click handler is called by hand to place the view
        // and set FImageWidth and FImageHeight; a stored width of 240 or any other non-small width
        // takes the large branch.
        RadioSmallClick();
    } else {
        RadioLarge->setChecked(true);
        RadioLargeClick();
    }
}

TfrmCamWiz::~TfrmCamWiz()
{
    // Disconnecting first keeps any signal raised while the preview stops from reaching a dialog
    // being destroyed.
    m_video->disconnect(this);
    m_video->StopPreview();
}

// Pages are added in index order, welcome to done; Button1Click steps by one and
// PageC->widget(cwPreview) relies on that order.
void TfrmCamWiz::BuildForm()
{
    // The banner picture beside the program; without it the panel stays plain.
    const WizardFrame frame = BuildWizardFrame(this, QSize(ClientWidth, ClientHeight),
                                               m_ctx.programDir + QStringLiteral("wizcam.jpg"),
                                               QColor::fromRgb(ColorToRgb(clKivPanel)));
    ImgLogo = frame.ImgLogo;
    PageC = frame.PageC;
    ButBack = frame.ButBack;
    // The first page has no Back; PageCChange keeps this in step afterwards.
    ButBack->setEnabled(false);
    Button1 = frame.Button1;
    Button2 = frame.Button2;

    QVBoxLayout* welcome = AddWizardPageLayout(
        PageC, {QStringLiteral("This wizard will help you setup your webcam for broadcasting. Use "
                               "this wizard for making any adjustments to the settings for your "
                               "webcam."),
                QStringLiteral("If you dont see a DirectX Passed in the area below, use the \"Get "
                               "DirectX Now\" button to download DirectX for free from "
                               "Microsoft.")});
    // Starts as failed; FormShow replaces the text once its checks have run.
    PDX = new QLabel(QStringLiteral("DirectX Failed"));
    PDX->setObjectName(QStringLiteral("PDX"));
    PDX->setAlignment(Qt::AlignCenter);
    PDX->setFrameShape(QFrame::Panel);
    PDX->setFrameShadow(QFrame::Sunken);
    PDX->setMinimumHeight(PDX->sizeHint().height() + 12);
    welcome->addWidget(PDX);
    ButReg = MakeWizardButton(QStringLiteral("ButReg"), QStringLiteral("Get DirectX Now"), nullptr);
    welcome->addWidget(ButReg, 0, Qt::AlignLeft);
    EndWizardPage(welcome, WizardNextHint);

    QVBoxLayout* device = AddWizardPageLayout(
        PageC, {QStringLiteral("Select the device you want to use for your webcam broadcast. All "
                               "available devices should be listed. ")});
    ComboDevices = new QComboBox;
    ComboDevices->setObjectName(QStringLiteral("ComboDevices"));
    ComboDevices->setMinimumWidth(240);
    device->addWidget(ComboDevices, 0, Qt::AlignLeft);
    EndWizardPage(device, WizardNextHint);

    QVBoxLayout* size = AddWizardPageLayout(
        PageC, {QStringLiteral("Select the size of the image you would like broadcast. Small "
                               "images will have better quality and will broadcast faster. ")});
    RadioSmall = new QRadioButton(QStringLiteral("Broadcast Small Image (160 x 120 pixels)"));
    RadioSmall->setObjectName(QStringLiteral("RadioSmall"));
    RadioSmall->setChecked(true);
    RadioLarge = new QRadioButton(QStringLiteral("Broadcast Large Image (240 x 180 pixels)"));
    RadioLarge->setObjectName(QStringLiteral("RadioLarge"));
    size->addWidget(RadioSmall);
    size->addWidget(RadioLarge);
    EndWizardPage(size, WizardNextHint);

    // The live picture keeps its own place on its page; the rest flows around it.
    QVBoxLayout* preview = AddWizardPageLayout(
        PageC, {QStringLiteral("You should see your webcam image below. Use the button labeled "
                               "\"Device Options\" to change any device specific settings.")});
    QWidget* previewPage = PageC->widget(cwPreview);
    // The view is a child of the page but not of its layout, so ApplySize can place it by absolute
    // geometry while the stretch leaves room for it.
    VideoView = new QLabel(previewPage);
    VideoView->setObjectName(QStringLiteral("Video"));
    VideoView->setAutoFillBackground(true);
    QPalette black = VideoView->palette();
    black.setColor(QPalette::Window, Qt::black);
    VideoView->setPalette(black);
    VideoView->setScaledContents(true);
    preview->addStretch(1);
    auto* buttons = new QHBoxLayout;
    ButOptions =
        MakeWizardButton(QStringLiteral("ButOptions"), QStringLiteral("Options"), previewPage);
    connect(ButOptions, &QPushButton::clicked, this, &TfrmCamWiz::ButOptionsClick);
    Button3 = MakeWizardButton(QStringLiteral("Button3"), QStringLiteral("Snap Shot"), previewPage);
    buttons->addWidget(ButOptions);
    buttons->addWidget(Button3);
    buttons->addStretch(1);
    preview->addLayout(buttons);
    preview->addWidget(MakeWizardText(WizardNextHint, previewPage));

    QVBoxLayout* done = AddWizardPageLayout(
        PageC, {QStringLiteral("Congratulations, you have successfully setup your webcam for "
                               "broadcast. Click \"Finish\" to save the settings and close the "
                               "wizard.")});
    EndWizardPage(done, QStringLiteral("Click \"Finish\" to save settings."));

    connect(ButReg, &QPushButton::clicked, this, &TfrmCamWiz::ButRegClick);
    // activated fires only on a user choice, so refilling the list in FormShow does not switch the
    // device.
    connect(ComboDevices, &QComboBox::activated, this, &TfrmCamWiz::ComboDevicesChange);
    connect(RadioSmall, &QRadioButton::clicked, this, &TfrmCamWiz::RadioSmallClick);
    connect(RadioLarge, &QRadioButton::clicked, this, &TfrmCamWiz::RadioLargeClick);
    connect(Button3, &QPushButton::clicked, this, &TfrmCamWiz::Button3Click);
    connect(ButBack, &QPushButton::clicked, this, &TfrmCamWiz::ButBackClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmCamWiz::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmCamWiz::Button2Click);
    connect(PageC, &QStackedWidget::currentChanged, this, &TfrmCamWiz::PageCChange);
}

int TfrmCamWiz::CurrentPage() const
{
    return PageC->currentIndex();
}

// --- Showing -----------------------------------------------------------------------------------

void TfrmCamWiz::FormShow()
{
    // Each failed check leaves its text in PDX and returns before the preview and timer start; the
    // device count is checked before the backend.
    if (!FVideoEnabled)
        return;
    if (m_video->VideoDeviceCount() == 0) {
        PDX->setText(QStringLiteral("No Video device found."));
        return;
    }
    if (!m_video->BackendPresent()) {
        PDX->setText(QStringLiteral("DirectX Failed"));
        return;
    }
    PDX->setText(QStringLiteral("DirectX Passed"));
    ComboDevices->clear();
    ComboDevices->addItems(m_video->VideoDevices());
    ComboDevices->setCurrentIndex(m_video->VideoDevice());
    if (!m_video->StartPreview()) {
        PDX->setText(QStringLiteral("Video Error"));
        return;
    }
    // UniqueConnection keeps a single error connection if this point is reached again.
    connect(m_video.get(), &VideoGrabber::errorLog, this, &TfrmCamWiz::VideoErrorLog,
            Qt::UniqueConnection);
    // Once the preview runs, device settings are stored even if the WebCam key did not yet exist.
    m_video->SetStoreDeviceSettingsInRegistry(true);
    // Places the view for whichever size radio is checked now that frames will arrive.
    ApplySize();
    PreviewTime.start();
}

// --- Pages -------------------------------------------------------------------------------------

void TfrmCamWiz::Button1Click()
{
    const int page = CurrentPage();
    // Button1 is Next on every page and Finish on the last one.
    if (page == cwDone) {
        Finish();
        return;
    }
    // The index change raises currentChanged, which updates the button texts through PageCChange.
    PageC->setCurrentIndex(page + 1);
}

void TfrmCamWiz::ButBackClick()
{
    const int page = CurrentPage();
    if (page > cwWelcome)
        PageC->setCurrentIndex(page - 1);
}

void TfrmCamWiz::PageCChange(int page)
{
    // Example: arriving on cwDone shows "Finish"; any other page shows "Next >>".
    Button1->setText(page == cwDone ? QStringLiteral("Finish") : QStringLiteral("Next >>"));
    ButBack->setEnabled(page != cwWelcome);
}

void TfrmCamWiz::ButRegClick()
{
    m_host.OpenUrl(QString::fromLatin1(BackendHelpUrl));
}

void TfrmCamWiz::ComboDevicesChange(int index)
{
    // The combo's row is used as the device index, so the list must keep the order VideoDevices
    // returned.
    m_video->SetVideoDevice(index);
}

void TfrmCamWiz::ButOptionsClick()
{
    ShowOptionsDialog(this, m_ctx.prompts, *m_video);
}

void TfrmCamWiz::RadioSmallClick()
{
    ApplySize();
}

void TfrmCamWiz::RadioLargeClick()
{
    ApplySize();
}

void TfrmCamWiz::ApplySize()
{
    // Example: with Large checked the view goes to (53, 59) with CamLargePicture's size, and that
    // size is what Finish writes.
    const bool large = RadioLarge->isChecked();
    const QSize size = large ? CamLargePicture : CamSmallPicture;
    VideoView->setGeometry(QRect(large ? LargePlace : SmallPlace, size));
    FImageWidth = size.width();
    FImageHeight = size.height();
}

// --- The live picture and the snapshot -----------------------------------------------------------

void TfrmCamWiz::PreviewTick()
{
    // While a snapshot waits, no preview capture is asked for; the waiting name is retried only in
    // VideoFrameCaptureCompleted.
    if (m_snapWanted.isEmpty())
        m_video->CaptureFrame();
}

void TfrmCamWiz::VideoFrameCaptureCompleted(const QImage& picture, bool success,
                                            const QString& fileName, CaptureDestination destination)
{
    // Captures sent to a file are snapshots and never reach the preview.
    if (destination == CaptureDestination::JpegFile) {
        SaveSnapShot(fileName, success);
        return;
    }
    if (success && !picture.isNull())
        VideoView->setPixmap(QPixmap::fromImage(picture));
    // A snapshot asked for while this frame was on its way goes now.
    if (!m_snapWanted.isEmpty() && m_video->CaptureFrameToFile(m_snapWanted))
        m_snapWanted.clear();
}

void TfrmCamWiz::Button3Click()
{
    // One snapshot at a time, and only while the preview runs.
    if (!m_snapWanted.isEmpty() || !m_video->IsPreviewing())
        return;
    // The name is made with its file, so no other file of that name is ever written over.
    QString error;
    std::unique_ptr<QFile> file = CreateUniqueFile(m_host.SnapShotFolder(), QStringLiteral("cap"),
                                                   QStringLiteral(".jpg"), &error);
    if (!file) {
        // No file was made, so nothing is pending and nothing is left to remove.
        m_host.LogError(QStringLiteral("Snap Shot: ") + error);
        return;
    }
    const QString name = file->fileName();
    // The handle is closed so the grabber can write the file; if the capture cannot start now, the
    // name waits in m_snapWanted for the next preview frame.
    file->close();
    if (!m_video->CaptureFrameToFile(name))
        m_snapWanted = name;
}

void TfrmCamWiz::SaveSnapShot(const QString& fileName, bool success)
{
    if (!success) {
        // Nothing was captured into it.
        QFile::remove(fileName);
        return;
    }
    // Every successful snapshot's file name is collected here, and the file stays in the snapshot
    // folder whether or not it is saved elsewhere.
    m_snapShots << fileName;
    if (!m_ctx.prompts)
        return;
    const std::optional<QString> target = m_ctx.prompts->saveFile(
        this, QStringLiteral("Save Snap Shot As..."), m_host.SnapShotFolder(),
        QStringLiteral("snapshot.jpg"), QStringLiteral("JPEG Image File (*.jpg)"));
    // A cancelled or empty choice keeps only the copy in the snapshot folder.
    if (!target || target->isEmpty())
        return;
    QString path = *target;
    // The name with ".jpg" added is not the one chosen in the dialog, so MayReplace asks before an
    // existing file of that name is written over.
    if (!path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".jpg");
        if (!MayReplace(*m_ctx.prompts, this, QStringLiteral("Save Snap Shot As..."), path))
            return;
    }
    // Saving onto the snapshot file itself needs no copy.
    if (path == fileName)
        return;
    // Replaced whole or not at all; a copy that fails shows nothing.
    QFile snapShot(fileName);
    if (snapShot.open(QIODevice::ReadOnly))
        ReplaceFile(path, snapShot.readAll());
}

// --- Finishing ---------------------------------------------------------------------------------

void TfrmCamWiz::Finish()
{
    // A write failure is logged and the wizard still closes.
    try {
        // Writing the size makes the WebCam key: the cam windows open from now on.
        TReg reg(m_ctx);
        reg.WriteInteger(WebCam, QStringLiteral("KIVWide"), FImageWidth);
        reg.WriteInteger(WebCam, QStringLiteral("KIVHigh"), FImageHeight);
    } catch (const TRegError& e) {
        m_host.LogError(QStringLiteral("Saving Settings: %1").arg(QString::fromUtf8(e.what())));
    }
    // Storing anew keeps a device chosen before the key existed.
    m_video->SetStoreDeviceSettingsInRegistry(false);
    m_video->SetStoreDeviceSettingsInRegistry(true);
    close();
}

void TfrmCamWiz::Button2Click()
{
    // Cancel turns device settings storage off before closing.
    m_video->SetStoreDeviceSettingsInRegistry(false);
    close();
}

void TfrmCamWiz::keyPressEvent(QKeyEvent* event)
{
    // Escape presses "Cancel"; the close box only closes.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Button2Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmCamWiz::closeEvent(QCloseEvent* event)
{
    // The timer stops before the preview so no tick asks a stopped grabber for a frame; the result
    // is Rejected on every close, Finish included.
    PreviewTime.stop();
    m_video->StopPreview();
    setResult(QDialog::Rejected);
    QDialog::closeEvent(event);
}

// --- Capture events ----------------------------------------------------------------------------

void TfrmCamWiz::VideoErrorLog(int, const QString& message)
{
    // Clears the flag that FormShow checks first, then reports the device's message.
    FVideoEnabled = false;
    if (m_ctx.prompts)
        m_ctx.prompts->message(this, QStringLiteral("No Cam Device"),
                               QStringLiteral("There was an error with the cam device, ") + message,
                               Prompts::Icon::Information, Prompts::Buttons::Ok);
}

void TfrmCamWiz::VideoNoVideoDevices()
{
    FVideoEnabled = false;
    // Also tells the host, whose NoVideo the constructor reads into FVideoEnabled.
    m_host.SetNoVideo();
    if (m_ctx.prompts)
        m_ctx.prompts->message(
            this, QStringLiteral("No Cam Device"),
            QStringLiteral("You do not have a valid cam device or it is not configured properly."),
            Prompts::Icon::Information, Prompts::Buttons::Ok);
}

void TfrmCamWiz::VideoDeviceLost()
{
    // Only the flag changes; no message is shown.
    FVideoEnabled = false;
}
