#pragma once

#include "core/MemberContext.h"
#include "ui/platform/FirstShow.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TLevelMeter;
class TWavPlayer;
class TWavRecorder;

// "Audio Wizard": the member chooses the recording and playback devices of voice chats, tries
// them with an echo (every recorded buffer played back at once while Talk is held) and Finish
// stores them as Voice\InDevice and Voice\OutDevice; Cancel stores nothing.
//   TfrmAudioWiz wizard(ctx, this, log); // raises EInOutError when no output device opens
//   wizard.exec();
class TfrmAudioWiz : public FirstShow<QDialog>
{
    Q_OBJECT
public:
    // Reads the stored devices and opens the output device at full volume. `log` takes the
    // errors of the talk test.
    TfrmAudioWiz(const MemberContext& ctx, QWidget* owner = nullptr,
                 std::function<void(const QString&)> log = {});
    ~TfrmAudioWiz() override;

    enum Page
    {
        pIntro,
        pInput,
        pOutput,
        pTalk,
        pFinish
    };

    int FInDevice = -1;
    int FOutDevice = -1;

    QStackedWidget* PageC = nullptr;
    QPushButton* ButBack = nullptr;
    QPushButton* Button1 = nullptr; // "Next >>" / "Finish"
    QPushButton* Button2 = nullptr; // "Cancel"
    QComboBox* ComboDevices = nullptr;
    QComboBox* ComboOutWav = nullptr;
    QToolButton* ButTalk = nullptr;
    TLevelMeter* PBOut = nullptr;
    QLabel* LabTalkError = nullptr; // what went wrong with the talk test, when it did

    TWavRecorder& WavR() { return *m_wavR; }
    TWavPlayer& WavP() { return *m_wavP; }

    void FormShow() override;
    void ComboDevicesChange(int index);
    void ComboOutWavChange(int index);
    void Button1Click();
    void ButBackClick();
    void Button2Click();
    void PageCChange(int page);
    void ButTalkMouseDown();
    void ButTalkMouseUp();
    void WavRSample();
    void ShowLevels(const quint8* data, int bytes);

private:
    void BuildForm();
    void SaveAndClose();
    void FullVolume();
    void TalkError(const QString& text);

    const MemberContext& m_ctx;
    std::function<void(const QString&)> m_log;
    TWavRecorder* m_wavR;
    TWavPlayer* m_wavP;
};
