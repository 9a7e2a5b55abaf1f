// The private chat window: the form, its menus and actions, showing and closing. The chat
// link itself (socket events, the dispatcher, text, sounds and typing notices) is in
// PChatUnitLink.cpp.

#include "ui/conversation/PChatUnit.h"

#include "platform/Shell.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const TConversationWindow::Form PChatForm{
    QStringLiteral("frmPChat"),
    QStringLiteral("TfrmPChat"),
    QStringLiteral("Private Chat"),
    QSize(580, 440),
    QSize(598, 440),
    QStringLiteral("help/pchat.html"),
};
constexpr int TimeCloseMs = 500;
constexpr int TimeCloseRepeats = 3;

} // namespace

TfrmPChat::TfrmPChat(const MemberContext& ctx, PChatHost& host, const QString& userName,
                     QWidget* owner)
    : TConversationWindow(ctx, host, userName, owner, PChatForm), m_chatHost(host)
{
    BuildForm();
    SyncNames();
    FinishBuilding();

    TimeType = new QTimer(this);
    TimeType->setObjectName(QStringLiteral("TimeType"));
    TimeType->setInterval(m_ctx.timings.typingMs);
    connect(TimeType, &QTimer::timeout, this, &TfrmPChat::TimeTypeTimer);
    TimeType->start(); // runs from the start: the status is set once it first fires
    TimerTSent = new QTimer(this);
    TimerTSent->setObjectName(QStringLiteral("TimerTSent"));
    TimerTSent->setInterval(m_ctx.timings.typingMs);
    connect(TimerTSent, &QTimer::timeout, this, &TfrmPChat::TimerTSentTimer);
    TimeClose = new QTimer(this);
    TimeClose->setObjectName(QStringLiteral("TimeClose"));
    TimeClose->setInterval(TimeCloseMs);
    connect(TimeClose, &QTimer::timeout, this, &TfrmPChat::TimeCloseTimer);
}

TfrmPChat::~TfrmPChat()
{
    // The modules must not call back into a window being destroyed.
    ReleaseVoice();
    delete FCamView.data();
    // A socket that another object owns outlives the window: it must not call back.
    ReleaseSocket();
}

void TfrmPChat::BuildActions()
{
    BuildSharedActions(QStringLiteral("Close Chat"), QStringLiteral("Help on Private Chat"));
    ActionCam =
        MakeAction(QStringLiteral("ActionCam"), QStringLiteral("Webcam"),
                   QStringLiteral("Send Invitation for Private Cam"), &TfrmPChat::ActionCamExecute);
    ActionVoice = MakeAction(QStringLiteral("ActionVoice"), QStringLiteral("Voice On"),
                             QStringLiteral("Send Invitation for Voice Chat"));
    // Checks or unchecks itself before its handler runs.
    ActionVoice->setCheckable(true);
    connect(ActionVoice, &QAction::triggered, this, &TfrmPChat::ActionVoiceExecute);
    ActionFile = MakeAction(QStringLiteral("ActionFile"), QStringLiteral("Send File"),
                            QStringLiteral("Send File(s)"), &TfrmPChat::ActionFileExecute);
    ActionMic = MakeAction(QStringLiteral("ActionMic"), QStringLiteral("Microphone Volume"), {},
                           &TfrmPChat::ActionMicExecute);
    ActionSpeakers = MakeAction(QStringLiteral("ActionSpeakers"), QStringLiteral("Speaker Volume"),
                                {}, &TfrmPChat::ActionSpeakersExecute);
}

void TfrmPChat::BuildForm()
{
    BuildActions();
    QVBoxLayout* column = BuildFrame();

    TopBar = BuildTopBar(
        QStringLiteral("TopBar"),
        {ActionCam, ActionVoice, ActionFile, ActionFriend, ActionProfile, ActionBlock, ActionHelp},
        62, clKivForm);
    column->addWidget(TopBar);

    // The view with the cam panel at its right.
    auto* middle = new QWidget(PMain);
    middle->setObjectName(QStringLiteral("PMiddle"));
    auto* row = new QHBoxLayout(middle);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    BuildViewPanel(ConversationKind::PrivateChat);
    row->addWidget(PMid, 1);
    BuildCamPanel();
    row->addWidget(PCam);
    column->addWidget(middle, 1);
    BuildInvitationPanel();

    PBot = new QWidget(PMain);
    PBot->setObjectName(QStringLiteral("PBot"));
    PBot->setFixedHeight(76);
    auto* bottom = new QVBoxLayout(PBot);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);

    Ptb = BuildToolStrip(PBot, QStringLiteral("Ptb"), QSize(31, 30));
    ToolBFont->setToolTip(QStringLiteral("Adjust Font"));
    ComboSound->setToolTip(QStringLiteral("Send a Sound"));
    bottom->addWidget(Ptb);

    PMemoOut = new QWidget(PBot);
    PMemoOut->setObjectName(QStringLiteral("PMemoOut"));
    BuildInputStrip(PMemoOut);
    BuildVoiceControls();
    bottom->addWidget(PMemoOut, 1);
    column->addWidget(PBot);
    // The picker opens above the whole bottom panel, as the room window's does.
    MemoIn->SetToolBarPanel(PBot);

    BuildStatusLabel();
    BuildMenu();
}

void TfrmPChat::BuildMenu()
{
    BuildMenuBar();
    MainMenu1->addMenu(MemoIn->ThemesMenu());
    QMenu* actions = MainMenu1->addMenu(QStringLiteral("Actions"));
    actions->addAction(ActionProfile);
    actions->addAction(ActionFriend);
    actions->addSeparator();
    actions->addAction(ActionCam);
    actions->addSeparator();
    actions->addAction(ActionFile);
    actions->addSeparator();
    actions->addAction(ActionBlock);
    QMenu* voice = MainMenu1->addMenu(QStringLiteral("Voice"));
    voice->addAction(ActionVoice);
    voice->addSeparator();
    voice->addAction(ActionMic);
    voice->addAction(ActionSpeakers);
    AddHelpMenu();
}

void TfrmPChat::SyncNames()
{
    MemoIn->FMyName = FMyName;
    MemoIn->FPartner = FPartner;
}

// --- Showing and closing ---------------------------------------------------------------------

void TfrmPChat::showEvent(QShowEvent* event)
{
    // Not the conversation window's once-only rule: this window is shown anew each time but
    // when restored from the task bar.
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmPChat::FormShow()
{
    setWindowTitle(FPartner + QStringLiteral(" Private Chat"));
    SyncNames();
    MemoIn->ApplyOwnFont();
    raise();
    activateWindow();
    RestorePlacement();
}

bool TfrmPChat::FormCloseQuery()
{
    TConversationWindow::FormCloseQuery();
    TimeClose->start();
    // The voice chat and the cam view end before the window goes.
    if (FVoice)
        FVoice->CloseVoice();
    if (FCamView)
        FCamView->StopViewing();
    // No goodbye exists: the partner learns of the end when the link closes.
    CloseLink();
    return true;
}

void TfrmPChat::TimeCloseTimer()
{
    // Only reached when the window outlived its close.
    ++m_closeTag;
    if (m_closeTag <= TimeCloseRepeats)
        close();
    else
        TimeClose->stop();
}

// --- Actions ---------------------------------------------------------------------------------

void TfrmPChat::ActionFileExecute()
{
    // The file travels on its own link, never on the chat link.
    m_chatHost.StartFileWizard(FPartner);
}

// The desktop's volume control, on its recording and its playback devices.
void TfrmPChat::ActionMicExecute()
{
    StartVolumeControl(m_ctx.shell, m_ctx.prompts, this, VolumeDevices::Microphone);
}

void TfrmPChat::ActionSpeakersExecute()
{
    StartVolumeControl(m_ctx.shell, m_ctx.prompts, this, VolumeDevices::Speakers);
}
