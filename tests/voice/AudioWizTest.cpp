// The audio wizard offscreen on a scripted sound system: the devices it lists and selects, what
// Finish and Cancel store, and the echo test.

#include "ui/media/audioWiz.h"
#include "core/RegDataUnit.h"
#include "fakes/QtPrint.h"
#include "fakes/TestMain.h"
#include "fakes/TestMember.h"
#include "fakes/WaveAudioFake.h"
#include "media/WavCommon.h"
#include "media/WavPlayer.h"
#include "media/WavRecorder.h"
#include "ui/media/LevelMeter.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

constexpr int NotStored = 99;

struct WizardMember
{
    WizardMember()
    {
        m.ctx.waveAudio = &audio;
        audio.inputs << WaveAudioFake::Device{"Fake Headset"};
        audio.outputs << WaveAudioFake::Device{"Fake Headset"};
    }
    int stored(const char* name) const { return TReg(m.ctx).ReadInteger("Voice", name, NotStored); }
    TestMember m;
    WaveAudioFake audio;
};

void ToLastPage(TfrmAudioWiz& w)
{
    while (w.PageC->currentIndex() < TfrmAudioWiz::pFinish)
        w.Button1->click();
}

TEST(AudioWizard, WithNoStoredValuesTheDefaultsAreChosenAndFinishWritesThem)
{
    WizardMember member;
    TfrmAudioWiz w(member.m.ctx);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Audio Wizard");
    // The devices by name, the system's default first.
    const auto texts = [](const QComboBox* combo) {
        QStringList all;
        for (int i = 0; i < combo->count(); ++i)
            all << combo->itemText(i);
        return all;
    };
    EXPECT_EQ(texts(w.ComboDevices), QStringList({"Default device (Fake Sound Mapper)",
                                                  "Fake Microphone", "Fake Headset"}));
    EXPECT_EQ(texts(w.ComboOutWav),
              QStringList({"Default device (Fake Sound Mapper)", "Fake Speakers", "Fake Headset"}));
    EXPECT_EQ(w.ComboDevices->currentIndex(), 0);
    EXPECT_EQ(w.ComboOutWav->currentIndex(), 0);
    // The output device opened at once, at full volume.
    ASSERT_NE(member.audio.openOut(), nullptr);
    quint32 volume = 0;
    member.audio.openOut()->getVolume(volume);
    EXPECT_EQ(volume, 0xFFFFFFFFu);

    EXPECT_EQ(w.Button1->text(), "Next >>");
    EXPECT_FALSE(w.ButBack->isEnabled());
    ToLastPage(w);
    EXPECT_EQ(w.Button1->text(), "Finish");
    EXPECT_TRUE(w.ButBack->isEnabled());
    EXPECT_FALSE(w.ButBack->isVisible());
    w.Button1->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(member.stored("InDevice"), -1);
    EXPECT_EQ(member.stored("OutDevice"), -1);
}

TEST(AudioWizard, CancelWritesNothingOnAnyPage)
{
    WizardMember member;
    TfrmAudioWiz w(member.m.ctx);
    w.show();
    ToLastPage(w);
    w.Button2->click();
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(member.stored("InDevice"), NotStored);
    EXPECT_EQ(member.stored("OutDevice"), NotStored);
}

TEST(AudioWizard, StoredDevicesAreSelectedAndTheChoiceIsStored)
{
    WizardMember member;
    TReg(member.m.ctx).WriteInteger("Voice", "InDevice", 0);
    TReg(member.m.ctx).WriteInteger("Voice", "OutDevice", 1);
    TfrmAudioWiz w(member.m.ctx);
    w.show();
    EXPECT_EQ(w.ComboDevices->currentIndex(), 1);
    EXPECT_EQ(w.ComboOutWav->currentIndex(), 2);
    EXPECT_EQ(member.audio.outOpenings.last().id, 1);

    // A new output device is used at once, at full volume.
    w.ComboOutWav->setCurrentIndex(0);
    w.ComboOutWavChange(0);
    EXPECT_EQ(member.audio.outOpenings.last().id, -1);
    w.ComboDevices->setCurrentIndex(2);
    w.ComboDevicesChange(2);
    ToLastPage(w);
    w.Button1->click();
    EXPECT_EQ(member.stored("InDevice"), 1);
    EXPECT_EQ(member.stored("OutDevice"), -1);
}

// A device whose capabilities cannot be read is left out of its list, so the entries after it
// stand one place earlier than their ids: the stored device is found by its id, and the one
// chosen is stored by its id, in either list.
TEST(AudioWizard, ADeviceLeftOutOfTheListMovesNoChoice)
{
    for (const bool input : {true, false}) {
        SCOPED_TRACE(input ? "input" : "output");
        WizardMember member;
        QList<WaveAudioFake::Device>& devices = input ? member.audio.inputs : member.audio.outputs;
        devices = {{"First"}, {"Unreadable", false}, {"Third"}};
        const char* value = input ? "InDevice" : "OutDevice";
        TReg(member.m.ctx).WriteInteger("Voice", value, 2);
        TfrmAudioWiz w(member.m.ctx);
        w.show();
        QComboBox* combo = input ? w.ComboDevices : w.ComboOutWav;
        ASSERT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->currentText(), "Third");
        EXPECT_EQ(combo->findText("Unreadable"), -1);

        const int first = combo->findText("First");
        ASSERT_GE(first, 0);
        combo->setCurrentIndex(first);
        if (input)
            w.ComboDevicesChange(first);
        else
            w.ComboOutWavChange(first);
        ToLastPage(w);
        w.Button1->click();
        EXPECT_EQ(member.stored(value), 0);
    }
}

// Finish closes the wizard either way; only a choice the store refused is told, in a box.
TEST(AudioWizard, FinishTellsTheMemberWhenTheChoiceCannotBeStored)
{
    for (const bool refused : {false, true}) {
        WizardMember member;
        QStringList log;
        member.m.ctx.log = [&](const QString& text) { log << text; };
        member.m.registry.failWrites = refused;
        TfrmAudioWiz w(member.m.ctx);
        w.show();
        ToLastPage(w);
        w.Button1->click();
        EXPECT_EQ(w.result(), QDialog::Accepted) << refused;
        EXPECT_EQ(member.stored("InDevice"), refused ? NotStored : -1);
        EXPECT_EQ(log.size(), refused ? 2 : 0) << log.join('\n').toStdString();
        const auto& asked = member.m.prompts.asked;
        ASSERT_EQ(asked.size(), refused ? 1 : 0);
        if (refused) {
            EXPECT_EQ(asked[0].caption, "Audio Wizard");
            EXPECT_EQ(asked[0].text, "Your sound devices could not be saved. Voice chats go on "
                                     "using the devices that were saved before.");
            EXPECT_EQ(asked[0].icon, Prompts::Icon::Warning);
            EXPECT_EQ(asked[0].parent, &w);
        }
    }
}

TEST(AudioWizard, TalkEchoesEachBufferAndShowsItsLevel)
{
    WizardMember member;
    TfrmAudioWiz w(member.m.ctx);
    w.show();
    ToLastPage(w); // any page: the button is the test's
    // 1024 bytes of a level-70 byte, then 300 of a level-96 one.
    member.audio.input = QByteArray(1024, char(38)) + QByteArray(300, char(251));
    QTest::mousePress(w.ButTalk, Qt::LeftButton);
    EXPECT_TRUE(w.WavR().Recording());
    member.audio.advance(160);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(member.audio.written, member.audio.input.left(1024));
    EXPECT_EQ(w.PBOut->Level(), 70);
    member.audio.advance(50);
    QTest::mouseRelease(w.ButTalk, Qt::LeftButton);
    EXPECT_FALSE(w.WavR().Recording());
    QCoreApplication::sendPostedEvents();
    // The partly filled buffer still plays and moves the meter once more.
    EXPECT_EQ(member.audio.written, member.audio.input + QByteArray(20, char(0x80)));
    EXPECT_EQ(w.PBOut->Level(), 96);
}

TEST(AudioWizard, AMicrophoneThatDoesNotOpenIsShownAndLogged)
{
    WizardMember member;
    QStringList log;
    TfrmAudioWiz w(member.m.ctx, nullptr, [&](const QString& t) { log << t; });
    member.audio.openInResult = WaveResult::Allocated;
    QTest::mousePress(w.ButTalk, Qt::LeftButton);
    QTest::mouseRelease(w.ButTalk, Qt::LeftButton);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("Audio Wizard: waveInOpen: ")) << log[0].toStdString();
    EXPECT_TRUE(w.LabTalkError->text().startsWith("waveInOpen: "));
}

TEST(AudioWizard, WithoutAnOutputDeviceItIsNotMade)
{
    WizardMember member;
    member.audio.openOutResult = WaveResult::Allocated;
    EXPECT_THROW(TfrmAudioWiz(member.m.ctx), EInOutError);
}

} // namespace
