/*
 * The Audio Wizard dialog leads the member through five stacked pages with Next, and on Finish
 * writes the chosen input and output device ids to the store; Cancel writes nothing. The
 * constructor sets up a recorder and a player on the same voice audio, reads the stored ids into
 * FInDevice and FOutDevice, and gives them to both devices. On the first show, FormShow fills the
 * two device lists and connects their changes. While Talk is held, each buffer the recorder
 * signals goes through WavRSample, which plays it straight back and draws its level. Any error in
 * this echo test goes to TalkError.
 */
#include "ui/media/audioWiz.h"

#include "conversation/ColorText.h"
#include "core/RegDataUnit.h"
#include "media/VoiceMod.h"
#include "media/WavPlayer.h"
#include "media/WavRecorder.h"
#include "platform/Prompts.h"
#include "ui/media/LevelMeter.h"
#include "ui/platform/WindowFrame.h"
#include "ui/platform/WizardFrame.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

// The store section under which SaveAndClose writes both device ids.
const QString VoiceKey = QStringLiteral("Voice");
// All 32 bits set; FullVolume hands this to the output device's setVolume.
constexpr quint32 FullVolumeValue = 0xFFFFFFFF;
// Shown only when at least one of the two writes in SaveAndClose fails.
const QString NotStoredText =
    QStringLiteral("Your sound devices could not be saved. Voice chats go on using the devices "
                   "that were saved before.");

} // namespace

// The order matters: the devices exist before BuildForm, and the stored ids are set on them before
// FullVolume opens the output.
TfrmAudioWiz::TfrmAudioWiz(const MemberContext& ctx, QWidget* owner,
                           std::function<void(const QString&)> log)
    : FirstShow(owner), m_ctx(ctx), m_log(std::move(log))
{
    // Recorder and player share one WaveAudio, so the echo test runs on the same audio object that
    // voice chats use.
    WaveAudio& audio = VoiceAudio(ctx);
    m_wavR = new TWavRecorder(audio, this, ctx.prompts);
    m_wavP = new TWavPlayer(audio, this);
    // The voice format: 8-bit mono, 6400 Hz, 1024-byte buffers.
    m_wavR->SetAutoStart(false);
    m_wavR->SetAudioFrequency(6400);
    m_wavR->SetSamplesPerBuffer(1024);
    m_wavP->SetAudioFrequency(6400);
    // Every buffer the recorder fills arrives at WavRSample while recording runs.
    connect(m_wavR, &TWavRecorder::OnSample, this, &TfrmAudioWiz::WavRSample);

    setObjectName(QStringLiteral("frmAudioWiz"));
    setWindowTitle(QStringLiteral("Audio Wizard"));
    SetDialogFrame(this);
    // Blocks the program's other windows until the wizard is accepted or rejected.
    setWindowModality(Qt::ApplicationModal);
    BuildForm();

    // The stored ids go to both devices at once, so an echo test with untouched lists uses the
    // saved devices.
    FInDevice = StoredVoiceDevice(ctx, QStringLiteral("InDevice"));
    FOutDevice = StoredVoiceDevice(ctx, QStringLiteral("OutDevice"));
    m_wavR->SetWavInDeviceID(FInDevice);
    m_wavP->SetWavOutDeviceID(FOutDevice);
    PageC->setCurrentIndex(pIntro);
    // QStackedWidget emits currentChanged only when the index actually changes, and the stack is
    // already at page 0, so the labels are set by a direct call.
    PageCChange(pIntro);
    // Opens the output device; one that cannot open raises out of here.
    FullVolume();
}

TfrmAudioWiz::~TfrmAudioWiz() = default;

void TfrmAudioWiz::BuildForm()
{
    // The shared wizard frame supplies the page stack and the three buttons that are used below.
    const WizardFrame frame =
        BuildWizardFrame(this, QSize(487, 354), m_ctx.programDir + QStringLiteral("wizaudio.jpg"),
                         QColor::fromRgb(ColorToRgb(clKivPanel)));
    PageC = frame.PageC;
    ButBack = frame.ButBack;
    Button1 = frame.Button1;
    Button2 = frame.Button2;
    // The wizard goes back with nothing but the pages' own order: the button stays hidden.
    ButBack->setEnabled(false);
    ButBack->setVisible(false);
    // Escape presses Cancel, which rejects.
    Button2->setShortcut(Qt::Key_Escape);

    // Both device lists are built the same way; the 300-pixel minimum leaves room for long device
    // names.
    const auto deviceCombo = [](const QString& name) {
        auto* combo = new QComboBox;
        combo->setObjectName(name);
        combo->setMinimumWidth(300);
        return combo;
    };
    ComboDevices = deviceCombo(QStringLiteral("ComboDevices"));
    ComboOutWav = deviceCombo(QStringLiteral("ComboOutWav"));

    // The control on the talk page: the Talk button beside a column that holds the level meter and
    // the error label.
    auto* talk = new QWidget;
    auto* talkRow = new QHBoxLayout(talk);
    talkRow->setContentsMargins(0, 0, 0, 0);
    ButTalk = new QToolButton(talk);
    ButTalk->setObjectName(QStringLiteral("ButTalk"));
    ButTalk->setText(QStringLiteral("Talk"));
    ButTalk->setFixedSize(57, 49);
    talkRow->addWidget(ButTalk);
    auto* meterColumn = new QVBoxLayout;
    PBOut = new TLevelMeter({2, 2, Qt::black, palette().button().color()}, talk);
    PBOut->setObjectName(QStringLiteral("PBOut"));
    PBOut->setFixedSize(204, 10);
    meterColumn->addWidget(PBOut);
    LabTalkError = new QLabel(talk);
    LabTalkError->setObjectName(QStringLiteral("LabTalkError"));
    // Plain text, so a device error message is shown exactly as given and never read as markup.
    LabTalkError->setTextFormat(Qt::PlainText);
    LabTalkError->setWordWrap(true);
    LabTalkError->setFixedWidth(204);
    meterColumn->addWidget(LabTalkError);
    talkRow->addLayout(meterColumn);

    // The pages in the order of Page: their paragraphs, their control, the hint at the foot.
    const struct
    {
        QStringList texts;
        QWidget* control;
        QString hint;
    } pages[] = {
        {{QStringLiteral("This wizard will help you setup your microphone and speakers for using "
                         "voice chat. Please click \"Next\" to run the Audio Wizard now.")},
         nullptr,
         WizardNextHint},
        {{QStringLiteral("Select the device you want to use for voice recording. All of the system "
                         "recording devices should be listed. It is recommended that you use the "
                         "Microsoft Sound Mapper Device.")},
         ComboDevices,
         WizardNextHint},
        {{QStringLiteral("Select the audio playback device you want to use for playing voice. All "
                         "system playback devices should be listed. It is recommended that you use "
                         "the Microsoft Sound Mapper Device.")},
         ComboOutWav,
         WizardNextHint},
        {{QStringLiteral(
              "Hold down the Talk button and speak into your microphone, you should hear "
              "your voice echoed back to you. If you can hear your own voice, click Next "
              "to proceed."),
          QStringLiteral("If you do not hear your voice, please click Cancel, then run this wizard "
                         "again and try with a different device. The recommended device is the "
                         "Micorsoft Windows Sound Mapper.")},
         talk,
         WizardNextHint},
        {{QStringLiteral("Congratulations, you have successfully setup your audio system for voice "
                         "broadcast. Click \"Finish\" to save the settings and close the wizard.")},
         nullptr,
         QStringLiteral("Click \"Finish\" to save settings.")},
    };
    // Keeps the table and the Page enum the same length, so stack index i is always Page i; adding
    // a page to only one of them fails to compile.
    static_assert(std::size(pages) == pFinish + 1);
    for (const auto& page : pages)
        AddWizardPage(PageC, page.texts, page.control, page.hint);

    connect(Button1, &QPushButton::clicked, this, &TfrmAudioWiz::Button1Click);
    connect(ButBack, &QPushButton::clicked, this, &TfrmAudioWiz::ButBackClick);
    connect(Button2, &QPushButton::clicked, this, &TfrmAudioWiz::Button2Click);
    // Each page change relabels Button1 and sets the Back state.
    connect(PageC, &QStackedWidget::currentChanged, this, &TfrmAudioWiz::PageCChange);
    // Recording runs only while the button is held down: pressed starts it and released stops it.
    connect(ButTalk, &QToolButton::pressed, this, &TfrmAudioWiz::ButTalkMouseDown);
    connect(ButTalk, &QToolButton::released, this, &TfrmAudioWiz::ButTalkMouseUp);
}

// Runs once, at the first show, so the device lists are read when the wizard appears, not when it
// is built.
void TfrmAudioWiz::FormShow()
{
    // The devices by their names, each entry holding its id: a device whose capabilities
    // cannot be read is not listed, so an entry's place need not follow from its id.
    const auto fill = [](QComboBox* combo, const QList<TWavComponent::Device>& devices, int id) {
        // Stops clear, addItem and setCurrentIndex from emitting while the list is refilled.
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (const TWavComponent::Device& device : devices)
            combo->addItem(device.id == WaveMapper
                               ? QStringLiteral("Default device (%1)").arg(device.name)
                               : device.name,
                           device.id);
        // findData gives -1 for an id that is no longer listed (for example, a stored 3 whose
        // device is gone), which leaves the list blank while the device keeps that id.
        combo->setCurrentIndex(combo->findData(id));
    };
    fill(ComboDevices, m_wavR->Devices(), FInDevice);
    fill(ComboOutWav, m_wavP->Devices(), FOutDevice);
    // activated fires only for the member's own choice, never for the filling above;
    // UniqueConnection prevents a second connection.
    connect(ComboDevices, &QComboBox::activated, this, &TfrmAudioWiz::ComboDevicesChange,
            Qt::UniqueConnection);
    connect(ComboOutWav, &QComboBox::activated, this, &TfrmAudioWiz::ComboOutWavChange,
            Qt::UniqueConnection);

    // Centres the window on the primary screen's free area; with no screen, the window stays where
    // it is.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect box = frameGeometry();
        box.moveCenter(screen->availableGeometry().center());
        move(box.topLeft());
    }
}

void TfrmAudioWiz::ComboDevicesChange(int index)
{
    // The echo test uses the device chosen: the input opens anew at the next Talk.
    m_wavR->SetWavInDeviceID(ComboDevices->itemData(index).toInt());
    m_wavR->DestroyHandle();
}

void TfrmAudioWiz::ComboOutWavChange(int index)
{
    // Closes the old output so that FullVolume, through GetHandle, reopens it on the chosen
    // device.
    m_wavP->SetWavOutDeviceID(ComboOutWav->itemData(index).toInt());
    m_wavP->DestroyHandle();
    // Unlike in the constructor, a device that will not open is reported on the talk page and does
    // not raise.
    try {
        FullVolume();
    } catch (const EInOutError& e) {
        TalkError(e.message());
    }
}

void TfrmAudioWiz::FullVolume()
{
    // A null handle means nothing is changed.
    if (WaveOut* device = m_wavP->GetHandle())
        device->setVolume(FullVolumeValue);
}

void TfrmAudioWiz::PageCChange(int page)
{
    // Only the last page offers Finish; every other page offers Next.
    Button1->setText(page == pFinish ? QStringLiteral("Finish") : QStringLiteral("Next >>"));
    ButBack->setEnabled(page != pIntro);
}

// For example, on pTalk (3) this moves to pFinish (4), which relabels the button Finish; a click
// there saves and closes.
void TfrmAudioWiz::Button1Click()
{
    const int page = PageC->currentIndex();
    if (page == pFinish) {
        SaveAndClose();
        return;
    }
    PageC->setCurrentIndex(page + 1);
}

void TfrmAudioWiz::ButBackClick()
{
    // The floor of 0 keeps a click on the first page from going before it.
    PageC->setCurrentIndex(std::max(0, PageC->currentIndex() - 1));
}

void TfrmAudioWiz::Button2Click()
{
    // Cancel closes the wizard without writing, so the stored devices stay as they were.
    reject();
}

void TfrmAudioWiz::SaveAndClose()
{
    // Both values are tried; each failure is logged by the store.
    TReg reg(m_ctx);
    // Saves the ids now set on the devices: the last list choices, or the stored ids when the
    // lists were not touched.
    bool stored =
        reg.WriteInteger(VoiceKey, QStringLiteral("InDevice"), m_wavR->GetWavInDeviceID());
    // The compound assignment does not short-circuit, so the output id is written even after the
    // input write fails.
    stored &= reg.WriteInteger(VoiceKey, QStringLiteral("OutDevice"), m_wavP->GetWavOutDeviceID());
    // The wizard closes all the same; the member learns the choice is not kept.
    if (!stored && m_ctx.prompts)
        m_ctx.prompts->message(this, QStringLiteral("Audio Wizard"), NotStoredText,
                               Prompts::Icon::Warning, Prompts::Buttons::Ok);
    // Runs after any warning box has been closed.
    accept();
}

void TfrmAudioWiz::ButTalkMouseDown()
{
    // Clears the last attempt's error, so the label shows only this press's result.
    LabTalkError->clear();
    try {
        // Reset before Start, so a new hold does not carry over the last hold's buffers.
        m_wavR->Reset();
        m_wavR->Start();
    } catch (const EInOutError& e) {
        TalkError(e.message());
    }
}

void TfrmAudioWiz::ButTalkMouseUp()
{
    // After Stop, no more buffers arrive, so the echo and the meter stop.
    m_wavR->Stop();
}

void TfrmAudioWiz::WavRSample()
{
    const quint8* data = m_wavR->BufferData();
    const int bytes = m_wavR->BufferBytes();
    try {
        // An empty buffer is not played; ShowLevels then draws nothing for it.
        if (bytes > 0)
            m_wavP->Play(data, bytes);
    } catch (const EInOutError& e) {
        TalkError(e.message());
    }
    // Levels are drawn even when playback failed, so the meter still shows that the microphone
    // hears.
    ShowLevels(data, bytes);
}

void TfrmAudioWiz::TalkError(const QString& text)
{
    // Shown where the member looks, and logged.
    LabTalkError->setText(text);
    // The log is optional; without one, the error appears only on the label.
    if (m_log)
        m_log(QStringLiteral("Audio Wizard: ") + text);
}

void TfrmAudioWiz::ShowLevels(const quint8* data, int bytes)
{
    // Draws one meter reading per VoiceLevelStep bytes: with a step of s, a 1024-byte buffer gives
    // 1024/s readings, rounded up.
    for (int i = 0; i < bytes; i += VoiceLevelStep)
        PBOut->DrawLevel(VoiceLevel(data[i]));
}
