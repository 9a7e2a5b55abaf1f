/*
 * Builds and runs one cam window: a fixed-size window whose three tab pages (preview, device
 * settings, image text) are stacked over a read-only log, which the status line brings forward
 * while it is pressed. The constructor connects the video grabber's signals, reads the WebCam
 * settings, asks the host whether video may start and restores the window's place. FormShow then
 * lists the devices and starts the preview. Each captured frame passes through m_pipeline into the
 * picture and, when a sender exists, goes out as JPEG. Any failure clears FVideoEnabled. Closing
 * saves the place and settings, closes the sender, stops the preview and stores cam status "0".
 */
#include "ui/media/CamWindow.h"

#include "conversation/ColorText.h"
#include "core/RegDataUnit.h"
#include "media/CamSender.h"
#include "platform/Prompts.h"
#include "ui/media/CamWidgets.h"
#include "ui/media/DeviceDialogs.h"
#include "ui/platform/WindowFrame.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedLayout>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The settings key under which all values of this window and the device settings are kept.
const QString WebCam = QStringLiteral("WebCam");

QColor Drawn(TColor value)
{
    return QColor::fromRgb(ColorToRgb(value));
}

// setAutoFillBackground is needed, or the Window colour of the palette is never painted.
void Paint(QWidget* w, TColor background, TColor text)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Drawn(background));
    pal.setColor(QPalette::WindowText, Drawn(text));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

} // namespace

// Title bar, system menu, minimise and close only: there is no maximise button, because BuildForm
// fixes the size.
TCamWindow::TCamWindow(const MemberContext& ctx, CamWindowHost& host, const CamWindowForm& form,
                       QWidget* owner)
    : FirstShow(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_ctx(ctx), m_camHost(host), m_form(form), m_video(CreateVideoGrabber())
{
    setObjectName(form.name);
    // The window frees itself once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(form.title);

    // The device settings live beside the WebCam settings, and only once the key exists.
    TReg reg(m_ctx);
    m_video->SetDeviceSettingsKey(m_ctx.registry, TReg::KeyPath(WebCam));
    // The device keeps its settings in the registry only if the WebCam key already exists;
    // FormShow turns this on after a successful start.
    m_video->SetStoreDeviceSettingsInRegistry(reg.HasWebCamKey());
    connect(m_video.get(), &VideoGrabber::frameCaptureCompleted, this,
            &TCamWindow::VideoFrameCaptureCompleted);
    connect(m_video.get(), &VideoGrabber::previewStarted, this, &TCamWindow::VideoPreviewStarted);
    connect(m_video.get(), &VideoGrabber::deviceLost, this, &TCamWindow::VideoDeviceLost);
    connect(m_video.get(), &VideoGrabber::noVideoDevices, this, &TCamWindow::VideoNoVideoDevices);
    connect(m_video.get(), &VideoGrabber::errorLog, this, &TCamWindow::VideoErrorLog);
    connect(m_video.get(), &VideoGrabber::resizeVideo, this, &TCamWindow::VideoResizeVideo);
    // Each tick of CamTime asks the device for one frame.
    connect(&CamTime, &QTimer::timeout, this, &TCamWindow::CamTimeTimer);

    // The controls must exist first, because ReadSettings writes into the check boxes and
    // ApplyImageSize moves ImageVid.
    BuildForm();
    ReadSettings();
    // Once the host has recorded that no device exists, FormShow starts no video in this window.
    FVideoEnabled = !m_camHost.NoVideo();
    ApplyImageSize();
    PlaceOverlayText();
    RestoreCamWindowPosition(m_ctx, this, m_form.className,
                             [this](const QString& text) { Log(text); });
}

TCamWindow::~TCamWindow()
{
    // The device's late events must not reach a half-destroyed window.
    m_video->disconnect(this);
    // The preview is stopped only after the disconnect, so its last signals reach no handler.
    m_video->StopPreview();
}

// --- The form --------------------------------------------------------------------------------

void TCamWindow::BuildForm()
{
    // The small dialog font of the desktop's classic forms: the narrow window holds its pages.
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The log lies under the pages and comes to the front while the status line is pressed.
    auto* stackArea = new QWidget(client);
    // In StackAll mode both widgets stay visible and the current one is raised, so the pages
    // simply cover the log.
    m_stack = new QStackedLayout(stackArea);
    m_stack->setStackingMode(QStackedLayout::StackAll);
    Memo = new QPlainTextEdit(stackArea);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setFrameShape(QFrame::NoFrame);
    // No wrapping: each log line stays one line in the narrow window.
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    PageControl = new QTabWidget(stackArea);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setDocumentMode(true);
    // The three tabs fit the narrow window side by side.
    PageControl->setUsesScrollButtons(false);
    PageControl->addTab(BuildPreviewPage(), QStringLiteral("Preview"));
    PageControl->addTab(BuildSettingsPage(), QStringLiteral("Cam Settings"));
    PageControl->addTab(BuildTextPage(), QStringLiteral("Image Text"));
    // The pages hide the log behind them.
    PageControl->setAutoFillBackground(true);
    // Every page fills its background too, or the log would show through the empty parts of a
    // page.
    for (int i = 0; i < PageControl->count(); ++i)
        PageControl->widget(i)->setAutoFillBackground(true);
    m_stack->addWidget(Memo);
    m_stack->addWidget(PageControl);
    // The window starts with the pages in front.
    m_stack->setCurrentWidget(PageControl);
    layout->addWidget(stackArea, 1);

    // One panel per width given by the form; panel 0 holds the status set by SetStatus.
    Stat = new CamStatusBar(m_form.statusPanels, client);
    Stat->setObjectName(QStringLiteral("Stat"));
    // A right press asks for the custom menu; pressed has already shown the log, and StatMouseUp
    // below takes it away again.
    Stat->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Stat, &CamStatusBar::pressed, this, &TCamWindow::StatMouseDown);
    connect(Stat, &CamStatusBar::released, this, &TCamWindow::StatMouseUp);
    PopLog = new QMenu(this);
    PopLog->setObjectName(QStringLiteral("PopLog"));
    SaveLog1 = PopLog->addAction(QStringLiteral("Save Log"));
    SaveLog1->setObjectName(QStringLiteral("SaveLog1"));
    connect(SaveLog1, &QAction::triggered, this, &TCamWindow::SaveLog1Click);
    connect(Stat, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The window may be closed while its menu is open.
        const QPointer<TCamWindow> self(this);
        PopLog->exec(Stat->mapToGlobal(at));
        // The menu took the button's release.
        if (self)
            StatMouseUp();
    });
    layout->addWidget(Stat);

    setCentralWidget(client);
    // The form gives the size of the client area, and it is never changed later.
    setFixedSize(m_form.clientSize);
}

QWidget* TCamWindow::BuildPreviewPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // This caption stays visible until a frame has drawn a picture over it.
    Panel1 = new QLabel(QStringLiteral("Loading Device"), page);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAlignment(Qt::AlignCenter);
    Paint(Panel1, clKivPanel, clWhite);
    layout->addWidget(Panel1);
    // Without a picture the panel's caption shows through.
    ImageVid = new QLabel(Panel1);
    ImageVid->setObjectName(QStringLiteral("ImageVid"));
    ImageVid->setContextMenuPolicy(Qt::CustomContextMenu);
    PopSize = new QMenu(this);
    PopSize->setObjectName(QStringLiteral("PopSize"));
    SmallImage1 = PopSize->addAction(QStringLiteral("Small Image"));
    SmallImage1->setObjectName(QStringLiteral("SmallImage1"));
    SmallImage1->setCheckable(true);
    LargeImage1 = PopSize->addAction(QStringLiteral("Large Image"));
    LargeImage1->setObjectName(QStringLiteral("LargeImage1"));
    LargeImage1->setCheckable(true);
    connect(SmallImage1, &QAction::triggered, this, &TCamWindow::SmallImage1Click);
    connect(LargeImage1, &QAction::triggered, this, &TCamWindow::LargeImage1Click);
    connect(ImageVid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The check marks are set from the current picture size before the menu opens; popup does
        // not wait for a choice.
        PopSizePopup();
        PopSize->popup(ImageVid->mapToGlobal(at));
    });
    return page;
}

QWidget* TCamWindow::BuildSettingsPage()
{
    auto* page = new QWidget;
    m_settingsLayout = new QVBoxLayout(page);
    m_settingsLayout->setContentsMargins(6, 6, 6, 6);
    m_settingsLayout->setSpacing(4);
    auto* deviceRow = new QHBoxLayout;
    auto* deviceLabel = new QLabel(QStringLiteral("Device:"), page);
    ComboDevices = new QComboBox(page);
    ComboDevices->setObjectName(QStringLiteral("ComboDevices"));
    ComboDevices->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Lets long device names shrink the box instead of widening the fixed window.
    ComboDevices->setMinimumContentsLength(8);
    deviceRow->addWidget(deviceLabel);
    deviceRow->addWidget(ComboDevices, 1);
    m_settingsLayout->addLayout(deviceRow);
    // activated fires only on the user's choice, so setting the index in FormShow does not switch
    // the device.
    connect(ComboDevices, &QComboBox::activated, this, &TCamWindow::ComboDevicesChange);

    auto* buttonRow = new QHBoxLayout;
    ButOptions = new QPushButton(QStringLiteral("Options"), page);
    ButOptions->setObjectName(QStringLiteral("ButOptions"));
    ButFormat = new QPushButton(QStringLiteral("Format"), page);
    ButFormat->setObjectName(QStringLiteral("ButFormat"));
    connect(ButOptions, &QPushButton::clicked, this, &TCamWindow::ButOptionsClick);
    connect(ButFormat, &QPushButton::clicked, this, &TCamWindow::ButFormatClick);
    buttonRow->addWidget(ButOptions);
    buttonRow->addWidget(ButFormat);
    buttonRow->addStretch(1);
    m_settingsLayout->addLayout(buttonRow);

    // The caption comes from the form, so the public and private windows can word it differently.
    CheckPause = new QCheckBox(m_form.pauseCaption, page);
    CheckPause->setObjectName(QStringLiteral("CheckPause"));
    m_settingsLayout->addWidget(CheckPause);
    // clicked, not toggled: only the user's clicks are logged.
    connect(CheckPause, &QCheckBox::clicked, this, &TCamWindow::CheckPauseClick);
    return page;
}

QWidget* TCamWindow::BuildTextPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    CheckVidText = new QCheckBox(QStringLiteral("Enable Video Text"), page);
    CheckVidText->setObjectName(QStringLiteral("CheckVidText"));
    layout->addWidget(CheckVidText);
    auto* textRow = new QHBoxLayout;
    // Only a starting text; ReadSettings replaces it with the stored one.
    EditVidText = new QLineEdit(QStringLiteral("Enter Video Text"), page);
    EditVidText->setObjectName(QStringLiteral("EditVidText"));
    Button1 = new QPushButton(QStringLiteral("Font"), page);
    Button1->setObjectName(QStringLiteral("Button1"));
    textRow->addWidget(EditVidText, 1);
    textRow->addWidget(Button1);
    layout->addLayout(textRow);
    auto* sideRow = new QHBoxLayout;
    RadioTop = new QRadioButton(QStringLiteral("Text at Top"), page);
    RadioTop->setObjectName(QStringLiteral("RadioTop"));
    // The two radios share a parent and so exclude each other; PlaceOverlayText reads only
    // RadioBot.
    RadioTop->setChecked(true);
    RadioBot = new QRadioButton(QStringLiteral("Text at Bottom"), page);
    RadioBot->setObjectName(QStringLiteral("RadioBot"));
    sideRow->addWidget(RadioTop);
    sideRow->addWidget(RadioBot);
    sideRow->addStretch(1);
    layout->addLayout(sideRow);
    CheckTime = new QCheckBox(QStringLiteral("Include Time Stamp"), page);
    CheckTime->setObjectName(QStringLiteral("CheckTime"));
    layout->addWidget(CheckTime);
    layout->addStretch(1);

    connect(Button1, &QPushButton::clicked, this, &TCamWindow::Button1Click);
    connect(CheckVidText, &QCheckBox::toggled, this, &TCamWindow::PlaceOverlayText);
    // Toggling RadioTop also covers clicks on RadioBot, because the two always change together.
    connect(RadioTop, &QRadioButton::toggled, this, &TCamWindow::PlaceOverlayText);
    connect(CheckTime, &QCheckBox::toggled, this, &TCamWindow::PlaceOverlayText);
    // editingFinished comes on Enter or when focus leaves, not on every key.
    connect(EditVidText, &QLineEdit::editingFinished, this, &TCamWindow::PlaceOverlayText);
    return page;
}

// --- Settings ----------------------------------------------------------------------------

void TCamWindow::ReadSettings()
{
    try {
        TReg reg(m_ctx);
        // With no stored value the picture starts at the small size.
        FImageWidth = reg.ReadInteger(WebCam, QStringLiteral("KIVWide"), CamSmallPicture.width());
        FImageHeight = reg.ReadInteger(WebCam, QStringLiteral("KIVHigh"), CamSmallPicture.height());
        CheckVidText->setChecked(reg.ReadBool(WebCam, QStringLiteral("EnableText"), false));
        CheckTime->setChecked(reg.ReadBool(WebCam, QStringLiteral("TimeStamp"), false));
        EditVidText->setText(reg.ReadString(WebCam, QStringLiteral("VideoText"),
                                            QStringLiteral("Enter Video Text")));
        m_fontFace = reg.ReadString(WebCam, QStringLiteral("Fontface"), QStringLiteral("Tahoma"));
        m_fontColor =
            reg.ReadString(WebCam, QStringLiteral("Fontcolor"), QStringLiteral("clWhite"));
        m_fontSize = reg.ReadInteger(WebCam, QStringLiteral("Fontsize"), 8);
        // Only read here; WriteSettings never writes this value.
        if (reg.ReadBool(WebCam, QStringLiteral("MyCamTop"), false))
            SetStaysOnTop(this, true);
    } catch (const TRegError& e) {
        // A failed read skips the remaining reads, and those values keep their defaults.
        Log(QStringLiteral("Settings: WebCam: %1").arg(QString::fromUtf8(e.what())));
    }
    // A stored size the picture cannot have is taken as the small one.
    if (FImageWidth < 1 || FImageHeight < 1 || FImageWidth > MaxCamPictureSide ||
        FImageHeight > MaxCamPictureSide) {
        // For example, a stored width of 0 or one above MaxCamPictureSide resets both sides, so
        // width and height always come from the same size.
        FImageWidth = CamSmallPicture.width();
        FImageHeight = CamSmallPicture.height();
    }
    // The same bounds, 1 to 72, that the font dialog in Button1Click offers.
    m_fontSize = std::clamp(m_fontSize, 1, 72);
}

void TCamWindow::WriteSettings()
{
    try {
        TReg reg(m_ctx);
        // The key is the wizard's to make: without it nothing is written.
        if (!reg.HasWebCamKey())
            return;
        // Reached only when the WebCam key exists; otherwise nothing at all is stored.
        reg.WriteBool(WebCam, QStringLiteral("EnableText"), CheckVidText->isChecked());
        reg.WriteBool(WebCam, QStringLiteral("TimeStamp"), CheckTime->isChecked());
        reg.WriteString(WebCam, QStringLiteral("VideoText"), EditVidText->text());
        reg.WriteString(WebCam, QStringLiteral("Fontface"), m_fontFace);
        // A round trip that writes the colour text in its standard form; text that cannot be read
        // is stored as clWhite.
        reg.WriteString(WebCam, QStringLiteral("Fontcolor"),
                        ColorToText(ColorFromText(m_fontColor, clWhite)));
        reg.WriteInteger(WebCam, QStringLiteral("Fontsize"), m_fontSize);
        reg.WriteInteger(WebCam, QStringLiteral("KIVWide"), FImageWidth);
        reg.WriteInteger(WebCam, QStringLiteral("KIVHigh"), FImageHeight);
    } catch (const TRegError& e) {
        Log(QStringLiteral("Saving Settings: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TCamWindow::Log(const QString& text)
{
    m_camHost.LogError(text);
}

// --- Status and log ------------------------------------------------------------------------

void TCamWindow::SetStatus(const QString& text)
{
    Stat->setPanelText(0, text);
}

QString TCamWindow::StatusText(int panel) const
{
    return Stat->panelText(panel);
}

void TCamWindow::AddLog(const QString& text)
{
    // The same line goes to m_log, which is what Save Log writes, and to the visible Memo.
    const QString line = CamLogLine(text);
    m_log << line;
    Memo->appendPlainText(line);
}

QStringList TCamWindow::LogLines() const
{
    return m_log;
}

void TCamWindow::StatMouseDown()
{
    // Shown only while the mouse button is held on the status line.
    m_stack->setCurrentWidget(Memo);
}

void TCamWindow::StatMouseUp()
{
    m_stack->setCurrentWidget(PageControl);
}

void TCamWindow::SaveLog1Click()
{
    // The result is ignored: SaveCamLog reports a failed write itself.
    SaveCamLog(m_ctx, this, m_camHost.FilesFolder(), m_log);
}

QString TCamWindow::KindText(const char* privateText, const char* publicText) const
{
    // Picks the private or public wording; the private texts are the longer ones.
    return QString::fromLatin1(m_form.kind == CamWindowKind::Private ? privateText : publicText);
}

// --- Video -------------------------------------------------------------------------------

void TCamWindow::FormShow()
{
    // Its own task bar button: the window is not kept above the main window.
    if (QWindow* handle = windowHandle())
        handle->setTransientParent(nullptr);
    // Video is off when the host found no device earlier or when a start has already failed.
    if (!FVideoEnabled)
        return;
    const QString noDevice = QStringLiteral("No Video device found.");
    // The checks run in order: no devices, then no video back end, and only then the device list
    // and the start.
    if (m_video->VideoDeviceCount() == 0) {
        SetStatus(KindText("No Video device found.", "No Video device"));
        AddLog(noDevice);
        return;
    }
    if (!m_video->BackendPresent()) {
        SetStatus(KindText("DirectX 8.0 or better required.", "DirectX 8.0 required."));
        AddLog(QStringLiteral("DirectX 8.0 or better required."));
        return;
    }
    ComboDevices->clear();
    ComboDevices->addItems(m_video->VideoDevices());
    // Shows the device the grabber is set to; this emits no activated signal.
    ComboDevices->setCurrentIndex(m_video->VideoDevice());
    // On failure the window reports the problem and closes itself.
    if (!m_video->StartPreview()) {
        VideoStartFailed();
        return;
    }
    // From now on the device's settings are stored even if the WebCam key did not exist before.
    m_video->SetStoreDeviceSettingsInRegistry(true);
    AddLog(QStringLiteral("DirectX Version Passed."));
}

void TCamWindow::VideoStartFailed()
{
    // The device's own report of the failure would open a second box over this one.
    m_video->disconnect(this);
    FVideoEnabled = false;
    // The box has no parent window, because this window closes right after it.
    if (m_ctx.prompts)
        m_ctx.prompts->message(
            nullptr, QStringLiteral("Video Error"),
            QStringLiteral("There is a problem with the video device, see below for details of "
                           "the possible problem:\n\n1) DirectX 8.0 is required for the video "
                           "funtionality. Upgrade from the Microsoft web site.\n\n2) RUV may "
                           "have detected no Video device, please make sure your device is "
                           "funtioning properly."),
            Prompts::Icon::Error, Prompts::Buttons::Ok);
    // close runs closeEvent, so the place and settings are still saved.
    close();
}

void TCamWindow::VideoPreviewStarted()
{
    // A preview that starts after video was switched off is ignored.
    if (!FVideoEnabled)
        return;
    ApplyImageSize();
    // The size is applied first, then one frame is asked for, so the first picture has the right
    // size.
    m_video->CaptureFrame();
    const QString rate =
        QStringLiteral("Frame Rate: ") + QString::number(int(m_video->CurrentFrameRate()));
    SetStatus(rate);
    AddLog(rate);
    AddLog(QStringLiteral("Ready to broadcast..."));
}

void TCamWindow::VideoDeviceLost()
{
    const QString text = QStringLiteral("Lost Video Device!");
    SetStatus(text);
    AddLog(text);
    FVideoEnabled = false;
    // StopVideo also stops the timer and closes the sender.
    StopVideo();
}

void TCamWindow::VideoNoVideoDevices()
{
    SetStatus(KindText("No Video Devices found.", "No Video Devices"));
    AddLog(QStringLiteral("No Video Devices found."));
    FVideoEnabled = false;
    // Recorded in the host, so a cam window opened later in this run starts no video.
    m_camHost.SetNoVideo();
    StopVideo();
    if (m_ctx.prompts)
        m_ctx.prompts->message(
            this, QStringLiteral("No Cam Device"),
            QStringLiteral("You do not have a valid cam device or it is not configured properly."),
            Prompts::Icon::Information, Prompts::Buttons::Ok);
}

void TCamWindow::VideoErrorLog(int code, const QString& message)
{
    // For example, code 5 with the message "busy" gives "5: busy".
    const QString line = QString::number(code) + QStringLiteral(": ") + message;
    // The private window shows the whole line; the public one shows only "Video Error".
    SetStatus(m_form.kind == CamWindowKind::Private ? line : QStringLiteral("Video Error"));
    AddLog(line);
    // Further preview starts are ignored; a running preview goes on.
    FVideoEnabled = false;
    if (m_ctx.prompts)
        m_ctx.prompts->message(this, QStringLiteral("No Cam Device"),
                               QStringLiteral("There was an error with the cam device, ") + message,
                               Prompts::Icon::Information, Prompts::Buttons::Ok);
}

void TCamWindow::VideoResizeVideo()
{
    // The frames are drawn to the picture's size, whatever the device delivers.
}

void TCamWindow::CamTimeTimer()
{
    m_video->CaptureFrame();
}

void TCamWindow::VideoFrameCaptureCompleted(const QImage& picture, bool success, const QString&,
                                            CaptureDestination destination)
{
    // Frames meant for other destinations are not this window's business.
    if (destination != CaptureDestination::Picture)
        return;
    const bool paused = CheckPause->isChecked();
    // The quality is set again for each frame, so a change made by ApplyImageSize takes effect on
    // the next frame.
    m_pipeline.SetQuality(m_video->JPEGQuality());
    const CamFramePipeline::Result result = m_pipeline.ProcessFrame(picture, success, paused);
    // A dropped frame changes nothing: it is neither shown nor sent.
    if (result == CamFramePipeline::Result::Dropped)
        return;
    // While paused the picture shows the last frame before the pause.
    if (result != CamFramePipeline::Result::Paused)
        ImageVid->setPixmap(QPixmap::fromImage(m_pipeline.Picture()));
    // The paused flag is passed with each frame, so the sender knows the JPEG repeats the frame
    // taken before the pause.
    if (m_sender)
        m_sender->SendFrame(m_pipeline.Jpeg(), paused);
}

void TCamWindow::ComboDevicesChange(int index)
{
    // The combo box lists the devices in the grabber's order, so its index is the device index.
    m_video->SetVideoDevice(index);
}

void TCamWindow::CheckPauseClick()
{
    AddLog(CheckPause->isChecked() ? QStringLiteral("Cam is Paused")
                                   : QStringLiteral("Cam is running again"));
}

void TCamWindow::ButOptionsClick()
{
    ShowOptionsDialog(this, m_ctx.prompts, *m_video);
}

void TCamWindow::ButFormatClick()
{
    ShowFormatDialog(this, m_ctx.prompts, *m_video);
}

// Used when the device is lost or missing: no more frames are asked for and the sender is closed.
void TCamWindow::StopVideo()
{
    m_video->StopPreview();
    CamTime.stop();
    if (m_sender)
        m_sender->Close();
}

// --- Picture size and overlay ---------------------------------------------------------------

void TCamWindow::ApplyImageSize()
{
    // The entry is chosen by width alone and gives the picture's place; the JPEG quality depends
    // on the width and on the window's kind.
    const CamSizeEntry& entry = CamSizeFor(FImageWidth);
    const QSize size(FImageWidth, FImageHeight);
    ImageVid->setGeometry(QRect(entry.place, size));
    m_video->SetJPEGQuality(CamQualityFor(FImageWidth, m_form.kind));
    // The pipeline is changed only when the size really changes.
    if (m_pipeline.PictureSize() != size)
        m_pipeline.SetPictureSize(size);
    ImageVid->update();
    // Lets the window react to the chosen size entry.
    ImageSizeApplied(entry);
}

void TCamWindow::PopSizePopup()
{
    // The check marks follow the picture's real width, not FImageWidth.
    const bool small = ImageVid->width() == CamSmallPicture.width();
    SmallImage1->setChecked(small);
    LargeImage1->setChecked(!small);
}

void TCamWindow::SmallImage1Click()
{
    FImageWidth = CamSmallPicture.width();
    FImageHeight = CamSmallPicture.height();
    // The old picture is cleared so a frame of the other size is not shown in the new place.
    ImageVid->setPixmap(QPixmap());
    ApplyImageSize();
    PopSizePopup();
}

void TCamWindow::LargeImage1Click()
{
    FImageWidth = CamLargePicture.width();
    FImageHeight = CamLargePicture.height();
    ImageVid->setPixmap(QPixmap());
    ApplyImageSize();
    PopSizePopup();
}

void TCamWindow::PlaceOverlayText()
{
    CamOverlay overlay;
    overlay.enabled = CheckVidText->isChecked();
    overlay.text = EditVidText->text();
    overlay.timeStamp = CheckTime->isChecked();
    overlay.atBottom = RadioBot->isChecked();
    overlay.fontFace = m_fontFace;
    overlay.fontColor = m_fontColor;
    overlay.fontSize = m_fontSize;
    // The pipeline keeps this overlay and draws it on every later frame.
    m_pipeline.SetOverlay(overlay);
}

void TCamWindow::Button1Click()
{
    if (!m_ctx.prompts)
        return;
    Prompts::Font initial;
    initial.face = m_fontFace;
    initial.color = ColorFromText(m_fontColor, clWhite);
    initial.size = m_fontSize;
    // Sizes are offered only from 1 to 72; cancelling keeps the font as it was.
    const std::optional<Prompts::Font> chosen = m_ctx.prompts->font(this, initial, 1, 72);
    if (!chosen)
        return;
    m_fontFace = chosen->face;
    m_fontSize = chosen->size;
    // The colour chosen in the font dialog is kept when the colour dialog is cancelled.
    TColor color = chosen->color;
    // The font dialog of this desktop has no colour of its own: the colour is asked next.
    if (const std::optional<quint32> picked = m_ctx.prompts->color(this, color))
        color = *picked;
    // Stored as text, the same form WriteSettings writes.
    m_fontColor = ColorToText(color);
    PlaceOverlayText();
}

// --- Closing -------------------------------------------------------------------------------

void TCamWindow::closeEvent(QCloseEvent* event)
{
    // m_closing makes the query and the saving run once, even if close is asked for again.
    if (!m_closing) {
        if (!FormCloseQuery()) {
            event->ignore();
            return;
        }
        m_closing = true;
        FormClose();
    }
    // The base class accepts the event, and WA_DeleteOnClose then deletes the window.
    QMainWindow::closeEvent(event);
}

bool TCamWindow::FormCloseQuery()
{
    // The timer is stopped first, so no frame is asked for while the settings are saved.
    CamTime.stop();
    SaveCamWindowPosition(m_ctx, this, m_form.className,
                          [this](const QString& text) { Log(text); });
    WriteSettings();
    if (m_sender)
        m_sender->Close();
    // Closing is never refused.
    return true;
}

void TCamWindow::FormClose()
{
    m_video->StopPreview();
    // Stored only, not sent: the member's cam is off once this window is gone.
    m_camHost.StoreCamStatus(QStringLiteral("0"));
}
