// The private chat window: the form, its menus and actions, showing and closing. The chat
// link itself (socket events, the dispatcher, text, sounds and typing notices) is in
// PChatUnitLink.cpp.

#include "ui/conversation/PChatUnit.h"

#include "core/RegDataUnit.h"
#include "platform/Shell.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace CW = ConversationWindow;

namespace {

const QString FormClass = QStringLiteral("TfrmPChat");
const QString FormColor = QStringLiteral("$00E4CEBE");
const QString BackColor = QStringLiteral("$00966100");
constexpr int FormWidth = 598;
constexpr int FormHeight = 440;
constexpr int FormMinWidth = 580;
constexpr int TimeCloseMs = 500;
constexpr int TimeCloseRepeats = 3;

QString helpUrl()
{
    return CW::HelpUrl(QStringLiteral("help/pchat.html"));
}

} // namespace

TfrmPChat::TfrmPChat(const MemberContext& ctx, PChatHost& host, const QString& userName,
                     QWidget* owner)
    : QMainWindow(owner, Qt::Window), FMyName(userName), m_ctx(ctx), m_host(host),
      m_par(ctx)
{
    CW::SetUpWindow(*this, QStringLiteral("frmPChat"), QStringLiteral("Private Chat"),
                    QSize(FormMinWidth, FormHeight), QSize(FormWidth, FormHeight));
    CW::FillWith(this, FormColor);

    BuildActions();
    BuildForm();
    BuildMenu();
    SyncNames();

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

    MemoOut->setFocus();
    MemoOutChange();
    CW::DetachFromOwner(*this);
}

TfrmPChat::~TfrmPChat()
{
    // A socket that another object owns outlives the window: it must not call back.
    ReleaseSocket();
}

void TfrmPChat::BuildActions()
{
    auto make = [this](const QString& name, const QString& caption, const QString& hint,
                       void (TfrmPChat::*slot)()) {
        return CW::MakeAction(this, name, caption, hint, slot);
    };
    ActionSend = make(QStringLiteral("ActionSend"), QStringLiteral("Send"), {},
                      &TfrmPChat::ActionSendExecute);
    ActionExit = make(QStringLiteral("ActionExit"), QStringLiteral("Close Chat"), {},
                      &TfrmPChat::ActionExitExecute);
    // Cam and voice inside a chat are not offered by this window.
    ActionCam = make(QStringLiteral("ActionCam"), QStringLiteral("Webcam"),
                     QStringLiteral("Send Invitation for Private Cam"), nullptr);
    ActionCam->setEnabled(false);
    ActionVoice = make(QStringLiteral("ActionVoice"), QStringLiteral("Voice On"),
                       QStringLiteral("Send Invitation for Voice Chat"), nullptr);
    ActionVoice->setCheckable(true);
    ActionVoice->setEnabled(false);
    ActionFile = make(QStringLiteral("ActionFile"), QStringLiteral("Send File"),
                      QStringLiteral("Send File(s)"), &TfrmPChat::ActionFileExecute);
    ActionFriend = make(QStringLiteral("ActionFriend"), QStringLiteral("Add Friend"),
                        QStringLiteral("Add User to Friends List"), &TfrmPChat::ActionFriendExecute);
    ActionProfile = make(QStringLiteral("ActionProfile"), QStringLiteral("View Profile"),
                         QStringLiteral("View User Profile"), &TfrmPChat::ActionProfileExecute);
    ActionBlock = make(QStringLiteral("ActionBlock"), QStringLiteral("Block User"),
                       QStringLiteral("Block User"), &TfrmPChat::ActionBlockExecute);
    ActionHelp = make(QStringLiteral("ActionHelp"), QStringLiteral("Help"),
                      QStringLiteral("Help on Private Chat"), &TfrmPChat::ActionHelpExecute);
    ActionMic = make(QStringLiteral("ActionMic"), QStringLiteral("Microphone Volume"), {},
                     &TfrmPChat::ActionMicExecute);
    ActionSpeakers = make(QStringLiteral("ActionSpeakers"), QStringLiteral("Speaker Volume"), {},
                          &TfrmPChat::ActionSpeakersExecute);
    ActionFontColor = make(QStringLiteral("ActionFontColor"), QStringLiteral("Font Color"), {},
                           &TfrmPChat::ActionFontColorExecute);
}

void TfrmPChat::BuildForm()
{
    const CW::Frame frame = CW::BuildFrame(
        *this, [this](QPainter& painter, const QRect& box) { PbMainPaint(painter, box); });
    PbMain = frame.paintBox;
    PMain = frame.main;
    QVBoxLayout* column = frame.column;

    TopBar = CW::BuildTopBar(
        PMain, QStringLiteral("TopBar"),
        {ActionCam, ActionVoice, ActionFile, ActionFriend, ActionProfile, ActionBlock, ActionHelp},
        62, FormColor);
    column->addWidget(TopBar);

    CW::BuildViewPanel(PMain, m_ctx, ConversationKind::PrivateChat, PMid, MemoIn);
    column->addWidget(PMid, 1);

    PBot = new QWidget(PMain);
    PBot->setObjectName(QStringLiteral("PBot"));
    PBot->setFixedHeight(76);
    auto* bottom = new QVBoxLayout(PBot);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);

    const CW::ToolStrip strip = CW::BuildToolStrip(PBot, QStringLiteral("Ptb"), *this, *MemoIn,
                                                   ActionFontColor, QSize(31, 30));
    Ptb = strip.panel;
    TB = strip.bar;
    ToolButton1 = strip.icons;
    PopFont = strip.fontMenu;
    ToolBFont = strip.fontButton;
    ToolBFont->setToolTip(QStringLiteral("Adjust Font"));
    ComboSound = strip.sounds;
    ComboSound->setToolTip(QStringLiteral("Send a Sound"));
    connect(ComboSound, &QComboBox::activated, this, &TfrmPChat::ComboSoundClick);
    bottom->addWidget(Ptb);
    MemoIn->SetToolBarPanel(Ptb);

    PMemoOut = new QWidget(PBot);
    PMemoOut->setObjectName(QStringLiteral("PMemoOut"));
    const CW::InputStrip input = CW::BuildInputStrip(PMemoOut, this, ActionSend);
    MemoOut = input.box;
    TBSend = input.sendBar;
    SendButton = input.sendButton;
    bottom->addWidget(PMemoOut, 1);
    column->addWidget(PBot);
    MemoIn->SetInputBox(MemoOut);

    m_input.Watch(MemoOut, this);
    connect(MemoOut, &QPlainTextEdit::textChanged, this, &TfrmPChat::MemoOutChange);

    Stat = CW::BuildStatusLabel(*this);
}

void TfrmPChat::BuildMenu()
{
    MainMenu1 = CW::BuildMenuBar(*this, *MemoIn, ActionExit);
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
    CW::AddHelpMenu(MainMenu1, ActionHelp);
}

void TfrmPChat::SyncNames()
{
    MemoIn->FMyName = FMyName;
    MemoIn->FPartner = FPartner;
}

void TfrmPChat::Log(const QString& text) const
{
    m_host.LogError(text);
}

void TfrmPChat::SetStatusText(const QString& text)
{
    Stat->setText(text);
}

QString TfrmPChat::StatusText() const
{
    return Stat->text();
}

void TfrmPChat::AppendSystemLine(const QString& text)
{
    MemoIn->AppendSystemLine(text);
}

// --- Showing and closing ---------------------------------------------------------------------

void TfrmPChat::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window restored from the task bar is not shown anew.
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
    try {
        CW::ApplySavedSize(*this, TReg(m_ctx).LoadFormSize(FormClass));
    } catch (const TRegError& e) {
        Log(QStringLiteral("Settings: TfrmPChat: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TfrmPChat::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    QMainWindow::closeEvent(event);
}

bool TfrmPChat::FormCloseQuery()
{
    try {
        // The prefix is shared with the private message window: the last one closed decides.
        MemoIn->SaveOwnFont();
        TReg(m_ctx).SaveFormSize(FormClass, CW::SizeToSave(*this));
    } catch (const TRegError& e) {
        Log(QStringLiteral("Saving Settings: %1").arg(QString::fromUtf8(e.what())));
    }
    TimeClose->start();
    // No goodbye exists: the partner learns of the end when the link closes.
    CloseLink();
    return true;
}

void TfrmPChat::FormClose()
{
    // WA_DeleteOnClose frees the window with its view, fonts, themes file and timers.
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

void TfrmPChat::ActionExitExecute()
{
    close();
}

void TfrmPChat::ActionProfileExecute()
{
    m_host.ViewProfile(FPartner);
}

void TfrmPChat::ActionBlockExecute()
{
    // The link stays open.
    m_host.Block(FPartner);
}

void TfrmPChat::ActionHelpExecute()
{
    m_host.OpenUrl(helpUrl());
}

void TfrmPChat::ActionFriendExecute()
{
    m_host.AddFriend(FPartner);
}

void TfrmPChat::ActionFileExecute()
{
    // The file travels on its own link, never on the chat link.
    m_host.StartFileWizard(FPartner);
}

// The desktop's volume control, on its recording and its playback devices.
void TfrmPChat::ActionMicExecute()
{
    if (m_ctx.shell)
        m_ctx.shell->startProgram(QStringLiteral("pavucontrol"), {QStringLiteral("--tab=4")});
}

void TfrmPChat::ActionSpeakersExecute()
{
    if (m_ctx.shell)
        m_ctx.shell->startProgram(QStringLiteral("pavucontrol"), {QStringLiteral("--tab=3")});
}

void TfrmPChat::ActionFontColorExecute()
{
    CW::ChooseOwnColor(m_ctx, this, *MemoIn);
}

void TfrmPChat::PbMainPaint(QPainter& painter, const QRect& box)
{
    CW::PaintBackground(painter, box, FormColor, BackColor);
}

void TfrmPChat::SetVoiceOffUI()
{
    // No voice module is ever made here; the controls only return to their idle look.
    ActionVoice->setChecked(false);
    ActionVoice->setText(QStringLiteral("Voice On"));
}
