// The private chat window: the form, its menus and actions, showing and closing. The chat
// link itself (socket events, the dispatcher, text, sounds and typing notices) is in
// PChatUnitLink.cpp.

#include "conversation/PChatUnit.h"

#include "core/RegDataUnit.h"
#include "kivversion.h"
#include "platform/Prompts.h"
#include "platform/Shell.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// This is the key under which FormShow loads and FormCloseQuery saves the window's size and state.
const QString FormClass = QStringLiteral("TfrmPChat");
const QString FormColor = QStringLiteral("$00E4CEBE");
const QString BackColor = QStringLiteral("$00966100");
constexpr int FormWidth = 598;
constexpr int FormHeight = 440;
constexpr int FormMinWidth = 580;
// TimeClose ticks every 500 ms and makes at most three more close attempts before stopping.
constexpr int TimeCloseMs = 500;
constexpr int TimeCloseRepeats = 3;

QColor colorOf(const QString& colorText)
{
    // The text goes through TColor so any colour text the app understands resolves; text that is
    // not a colour gives black.
    return QColor::fromRgb(ColorToRgb(ColorFromText(colorText, clBlack)));
}

void fillWith(QWidget* w, const QString& colorText)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, colorOf(colorText));
    w->setPalette(palette);
    // A child widget paints its Window colour only with auto-fill on, so without this line the
    // palette change would not show.
    w->setAutoFillBackground(true);
}

// The paint box under everything: the window's rounded background.
class PaintBox : public QWidget
{
public:
    PaintBox(TfrmPChat* form, QWidget* parent) : QWidget(parent), m_form(form) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // PbMain is the central widget, so this rounded box is drawn behind every other control of
        // the window.
        m_form->PbMainPaint(painter, rect());
    }

private:
    TfrmPChat* m_form;
};

QString helpUrl()
{
    QString site = QStringLiteral(KIV_WEB_SITE);
    // A slash is added only when the site lacks one, so the help path never gets a doubled or
    // missing slash.
    if (!site.endsWith(u'/'))
        site += u'/';
    return site + QStringLiteral("help/pchat.html");
}

} // namespace

TfrmPChat::TfrmPChat(const MemberContext& ctx, PChatHost host, const QString& userName,
                     QWidget* owner)
    : QMainWindow(owner, Qt::Window), FMyName(userName), m_ctx(ctx), m_host(std::move(host)),
      m_par(ctx)
{
    setObjectName(QStringLiteral("frmPChat"));
    // An accepted close deletes the window together with its child widgets, actions and timers.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Private Chat"));
    setFont(QFont(QStringLiteral("MS Sans Serif")));
    setMinimumSize(FormMinWidth, FormHeight);
    resize(FormWidth, FormHeight);
    fillWith(this, FormColor);

    // The order matters: BuildForm places the actions made first, BuildMenu uses MemoIn's actions
    // and themes menu made in BuildForm, and SyncNames needs MemoIn.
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
    // The change handler runs once on the still-empty input, as if the text had changed.
    MemoOutChange();

    // Its own task bar button: the window is not kept above the main window.
    winId();
    if (QWindow* handle = windowHandle())
        handle->setTransientParent(nullptr);
}

TfrmPChat::~TfrmPChat()
{
    // A socket that another object owns outlives the window: it must not call back.
    ReleaseSocket();
}

void TfrmPChat::BuildActions()
{
    // A tooltip is set only for a non-empty hint, and triggered is connected only when a slot is
    // given.
    auto make = [this](const QString& name, const QString& caption, const QString& hint,
                       void (TfrmPChat::*slot)()) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        if (!hint.isEmpty())
            action->setToolTip(hint);
        if (slot)
            connect(action, &QAction::triggered, this, slot);
        return action;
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
    PbMain = new PaintBox(this, this);
    PbMain->setObjectName(QStringLiteral("PbMain"));
    setCentralWidget(PbMain);
    auto* inset = new QVBoxLayout(PbMain);
    inset->setContentsMargins(5, 5, 5, 5);
    inset->setSpacing(0);

    PMain = new QWidget(PbMain);
    PMain->setObjectName(QStringLiteral("PMain"));
    inset->addWidget(PMain);
    auto* column = new QVBoxLayout(PMain);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    TopBar = new QToolBar(PMain);
    TopBar->setObjectName(QStringLiteral("TopBar"));
    TopBar->setFixedHeight(44);
    TopBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    TopBar->setMovable(false);
    fillWith(TopBar, FormColor);
    for (QAction* action : {ActionCam, ActionVoice, ActionFile, ActionFriend, ActionProfile,
                            ActionBlock, ActionHelp}) {
        TopBar->addAction(action);
        // Each button is made 62 wide; the null check covers an action the tool bar made no widget
        // for.
        if (QWidget* button = TopBar->widgetForAction(action))
            button->setFixedWidth(62);
    }
    column->addWidget(TopBar);

    PMid = new QWidget(PMain);
    PMid->setObjectName(QStringLiteral("PMid"));
    auto* mid = new QVBoxLayout(PMid);
    mid->setContentsMargins(0, 0, 0, 0);
    MemoIn = new TConversationView(m_ctx, ConversationKind::PrivateChat, PMid);
    MemoIn->setObjectName(QStringLiteral("MemoIn"));
    mid->addWidget(MemoIn);
    // Stretch 1 gives all spare height to the conversation, while the bottom panel stays fixed at
    // 76.
    column->addWidget(PMid, 1);

    PBot = new QWidget(PMain);
    PBot->setObjectName(QStringLiteral("PBot"));
    PBot->setFixedHeight(76);
    auto* bottom = new QVBoxLayout(PBot);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);

    Ptb = new QWidget(PBot);
    Ptb->setObjectName(QStringLiteral("Ptb"));
    Ptb->setFixedHeight(32);
    auto* tools = new QHBoxLayout(Ptb);
    tools->setContentsMargins(0, 0, 0, 0);
    TB = new QToolBar(Ptb);
    TB->setObjectName(QStringLiteral("TB"));
    TB->setMovable(false);
    TB->setIconSize(QSize(31, 30));
    TB->addAction(MemoIn->ActionIcons);
    ToolButton1 = qobject_cast<QToolButton*>(TB->widgetForAction(MemoIn->ActionIcons));
    // ToolButton1 is set only when the tool bar's widget is a QToolButton; every later use must
    // allow for null.
    if (ToolButton1)
        ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    PopFont = new QMenu(this);
    PopFont->setObjectName(QStringLiteral("PopFont"));
    PopFont->addAction(MemoIn->ActionFont);
    PopFont->addAction(ActionFontColor);
    ToolBFont = new QToolButton(TB);
    ToolBFont->setObjectName(QStringLiteral("ToolBFont"));
    ToolBFont->setText(QStringLiteral("Font Properties"));
    ToolBFont->setToolTip(QStringLiteral("Adjust Font"));
    ToolBFont->setMenu(PopFont);
    // With InstantPopup, a click opens the font menu at once instead of running an action of the
    // button.
    ToolBFont->setPopupMode(QToolButton::InstantPopup);
    TB->addWidget(ToolBFont);
    tools->addWidget(TB);
    ComboSound = new QComboBox(Ptb);
    ComboSound->setObjectName(QStringLiteral("ComboSound"));
    ComboSound->addItems(TPar::NamedSoundNames());
    ComboSound->setMaxVisibleItems(20);
    ComboSound->setToolTip(QStringLiteral("Send a Sound"));
    // No sound starts out selected. Since activated fires on every user choice, picking the same
    // sound again still reaches ComboSoundClick.
    ComboSound->setCurrentIndex(-1);
    connect(ComboSound, &QComboBox::activated, this, &TfrmPChat::ComboSoundClick);
    tools->addWidget(ComboSound);
    tools->addStretch(1);
    bottom->addWidget(Ptb);
    MemoIn->SetToolBarPanel(Ptb);

    PMemoOut = new QWidget(PBot);
    PMemoOut->setObjectName(QStringLiteral("PMemoOut"));
    auto* input = new QHBoxLayout(PMemoOut);
    input->setContentsMargins(0, 0, 0, 0);
    input->setSpacing(0);
    MemoOut = new QPlainTextEdit(PMemoOut);
    MemoOut->setObjectName(QStringLiteral("MemoOut"));
    MemoOut->setFrameShape(QFrame::NoFrame);
    MemoOut->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoOut->setTabChangesFocus(false);
    QFont inputFont(QStringLiteral("Verdana"));
    inputFont.setPixelSize(13);
    MemoOut->setFont(inputFont);
    // Events of the input box pass through this window's eventFilter before MemoOut handles them.
    MemoOut->installEventFilter(this);
    input->addWidget(MemoOut, 1);
    TBSend = new QToolBar(PMemoOut);
    TBSend->setObjectName(QStringLiteral("TBSend"));
    TBSend->setMovable(false);
    SendButton = new QToolButton(TBSend);
    SendButton->setObjectName(QStringLiteral("SendButton"));
    SendButton->setText(QStringLiteral("  Send  "));
    SendButton->setFixedSize(44, 44);
    // The button only triggers ActionSend. The lambda below mirrors the action's enabled state on
    // the button, so disabling the action also disables the button.
    connect(SendButton, &QToolButton::clicked, ActionSend, &QAction::trigger);
    connect(ActionSend, &QAction::changed, SendButton,
            [this] { SendButton->setEnabled(ActionSend->isEnabled()); });
    TBSend->addWidget(SendButton);
    input->addWidget(TBSend);
    bottom->addWidget(PMemoOut, 1);
    column->addWidget(PBot);
    MemoIn->SetInputBox(MemoOut);

    // This keeps the position and the number of characters added by the latest edit in m_changeAt
    // and m_changeAdded; the count of removed characters is not kept.
    connect(MemoOut->document(), &QTextDocument::contentsChange, this,
            [this](int at, int, int added) {
                m_changeAt = at;
                m_changeAdded = added;
            });
    connect(MemoOut, &QPlainTextEdit::textChanged, this, &TfrmPChat::MemoOutChange);

    Stat = new QLabel(this);
    Stat->setObjectName(QStringLiteral("Stat"));
    statusBar()->addWidget(Stat, 1);
}

void TfrmPChat::BuildMenu()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* files = MainMenu1->addMenu(QStringLiteral("Files"));
    files->addAction(MemoIn->ActionSave);
    files->addAction(ActionExit);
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
    QMenu* help = MainMenu1->addMenu(QStringLiteral("Help"));
    help->addAction(ActionHelp);
}

void TfrmPChat::SyncNames()
{
    // The view holds its own copies, so after FMyName or FPartner change this must run again;
    // FormShow does so on every non-spontaneous show.
    MemoIn->FMyName = FMyName;
    MemoIn->FPartner = FPartner;
}

void TfrmPChat::Log(const QString& text) const
{
    // Without a LogError callback, messages are dropped.
    if (m_host.LogError)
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
        const WindowPlacement p = TReg(m_ctx).LoadFormSize(FormClass);
        // A saved size is used only when it holds a width or a height. A missing one keeps the
        // current value, and each is raised to the minimum, so a saved width of 400 becomes 580.
        if (p.width || p.height)
            resize(std::max(p.width.value_or(width()), minimumWidth()),
                   std::max(p.height.value_or(height()), minimumHeight()));
        // Only the maximised state is restored, and not on a minimised window; a saved minimised
        // state is not applied.
        if (p.state == WindowPlacement::State::Maximised && !isMinimized())
            setWindowState(windowState() | Qt::WindowMaximized);
    } catch (const TRegError& e) {
        // A settings failure is only logged, and the window still shows.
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
        WindowPlacement p;
        if (isMinimized())
            p.state = WindowPlacement::State::Minimised;
        else if (isMaximized())
            p.state = WindowPlacement::State::Maximised;
        // Width and height are saved as they are now, whatever the window state.
        p.width = width();
        p.height = height();
        TReg(m_ctx).SaveFormSize(FormClass, p);
    } catch (const TRegError& e) {
        Log(QStringLiteral("Saving Settings: %1").arg(QString::fromUtf8(e.what())));
    }
    // The retry timer starts before the link closes. If the window still exists when it fires,
    // TimeCloseTimer closes it again.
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
    // With three repeats, ticks 1 to 3 each call close() and tick 4 stops the timer, which is
    // about 1.5 seconds of retries.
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
    if (m_host.ViewProfile)
        m_host.ViewProfile(FPartner);
}

void TfrmPChat::ActionBlockExecute()
{
    // The link stays open.
    if (m_host.Block)
        m_host.Block(FPartner);
}

void TfrmPChat::ActionHelpExecute()
{
    // The host's OpenUrl comes first and the shell is the fallback; with neither, the help action
    // does nothing.
    if (m_host.OpenUrl)
        m_host.OpenUrl(helpUrl());
    else if (m_ctx.shell)
        m_ctx.shell->openUrl(helpUrl());
}

void TfrmPChat::ActionFriendExecute()
{
    if (m_host.AddFriend)
        m_host.AddFriend(FPartner);
}

void TfrmPChat::ActionFileExecute()
{
    // The file travels on its own link, never on the chat link.
    if (m_host.StartFileWizard)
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
    if (!m_ctx.prompts)
        return;
    // The dialog knows plain colours only: a system colour starts as what it draws.
    const TColor start = ColorFromRgb(ColorToRgb(Looks().FOutFont.color));
    const std::optional<quint32> chosen = m_ctx.prompts->color(this, start);
    // Cancelling the dialog gives no value and leaves the colour unchanged.
    if (chosen)
        MemoIn->ApplyOwnColor(*chosen);
}

void TfrmPChat::PbMainPaint(QPainter& painter, const QRect& box)
{
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(colorOf(FormColor), 1));
    painter.setBrush(colorOf(BackColor));
    // The box is shrunk by one pixel on the right and bottom so the 1-pixel border stays inside
    // the widget.
    painter.drawRoundedRect(box.adjusted(0, 0, -1, -1), 3.5, 3.5);
}

void TfrmPChat::SetVoiceOffUI()
{
    // No voice module is ever made here; the controls only return to their idle look.
    ActionVoice->setChecked(false);
    ActionVoice->setText(QStringLiteral("Voice On"));
}
