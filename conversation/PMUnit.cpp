/*
 * Private-message window that shows one partner's conversation in a TConversationView and sends
 * typed text and sounds through the owning TfrmMain. The constructor builds the actions first,
 * then the widgets that place them, then the menu that uses the view's own actions. The main
 * window sets FPartner before the first show, and FormShow then applies it along with the saved
 * window size. Incoming frames arrive through the Show* methods, which throw std::invalid_argument
 * when the params do not parse. Typing is capped by LimitInput, which uses the last edit position
 * recorded from the document to trim only the new text, and Enter sends on key release through
 * ActionSend.
 */
#include "conversation/PMUnit.h"

#include "core/Invitations.h"
#include "core/Main.h"
#include "core/PrivateMessages.h"
#include "kivversion.h"
#include "platform/Prompts.h"
#include "platform/Sounds.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTime>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <stdexcept>

namespace {

const QString FormClass = QStringLiteral("TfrmPM");
const QString FormColor = QStringLiteral("$00E4CEBE");
const QString BannerColor = QStringLiteral("$00966100");
constexpr int FormWidth = 480;
constexpr int FormHeight = 410;

// Reads the colour text with black as the fallback and turns it into an RGB QColor; both the
// palette fills and the painted frame use it.
QColor colorOf(const QString& colorText)
{
    return QColor::fromRgb(ColorToRgb(ColorFromText(colorText, clBlack)));
}

void fillWith(QWidget* w, const QString& colorText)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, colorOf(colorText));
    w->setPalette(palette);
    // Without auto-fill the palette's Window colour is never painted behind the widget.
    w->setAutoFillBackground(true);
}

// The paint box under everything: the window's rounded background.
class PaintBox : public QWidget
{
public:
    // Keeps a non-owning pointer to the form, which is also its Qt parent.
    PaintBox(TfrmPM* form, QWidget* parent) : QWidget(parent), m_form(form) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // All drawing is handed to the form, so the rounded background uses the form's colours.
        m_form->PbMainPaint(painter, rect());
    }

private:
    TfrmPM* m_form;
};

QString helpUrl()
{
    QString site = QStringLiteral(KIV_WEB_SITE);
    // The site macro may or may not end in a slash; one is added only when missing, so the page
    // path is joined with exactly one.
    if (!site.endsWith(u'/'))
        site += u'/';
    return site + QStringLiteral("help/pm.html");
}

// The invitations are the main window's; until it offers them, the commands go out directly.
template <typename Main>
void invitePublicCam(Main& main, const QString& user, const QString& me)
{
    // The requires-expression is checked at compile time for the Main type, so only one branch is
    // compiled: the main window's own method when it has one, otherwise the raw server command
    // built here.
    if constexpr (requires { main.InviteToPublicCam(user); })
        main.InviteToPublicCam(user);
    else
        main.Session().SendServerCommand(SRV_PUBCAM_INVITE, PublicCamInviteParams(user, me));
}

template <typename Main> void inviteToPrivateChat(Main& main, const QString& user)
{
    // Same compile-time choice as invitePublicCam; the fallback sends the listen port from the
    // main window's settings along with the invitation.
    if constexpr (requires { main.InviteToPrivateChat(user); })
        main.InviteToPrivateChat(user);
    else
        main.Session().SendServerCommand(SRV_CHAT_INVITE,
                                         ChatInviteParams(user, main.Settings().FListenPort));
}

[[noreturn]] void unreadable(const char* what)
{
    // The Show* handlers call this before touching the view, so a frame that fails to parse shows
    // nothing and the exception reaches whoever handed the params on.
    throw std::invalid_argument(what);
}

} // namespace

TfrmPM::TfrmPM(TfrmMain& owner)
    : QMainWindow(&owner, Qt::Window), m_main(owner), m_ctx(owner.Context()), m_par(m_ctx)
{
    setObjectName(QStringLiteral("frmPM"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Private Message:"));
    setFont(QFont(QStringLiteral("MS Sans Serif")));
    setMinimumSize(FormWidth, FormHeight);
    resize(FormWidth, FormHeight);

    // FMyName is copied once here, so a later change to the user name in settings does not reach
    // an open window.
    FMyName = m_main.Settings().FUserName;
    // BuildForm puts these actions on toolbars and BuildMenu uses MemoIn's actions, so this order
    // is needed; swapping the calls would add null actions.
    BuildActions();
    BuildForm();
    BuildMenu();
    MemoIn->FMyName = FMyName;
    fillWith(this, FormColor);
    MemoOut->setFocus();
    // Run once by hand so that ActionSend starts disabled for the empty input box before any
    // textChanged arrives.
    MemoOutChange();

    // Its own task bar button: the window is not kept above the main window.
    winId();
    if (QWindow* handle = windowHandle())
        handle->setTransientParent(nullptr);
}

TfrmPM::~TfrmPM() = default;

void TfrmPM::BuildActions()
{
    // Each action is parented to the form and wired to its slot; with an empty hint the tooltip
    // falls back to the caption text.
    auto make = [this](const QString& name, const QString& caption, const QString& hint,
                       void (TfrmPM::*slot)()) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        if (!hint.isEmpty())
            action->setToolTip(hint);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    ActionSend = make(QStringLiteral("ActionSend"), QStringLiteral("Send"), {},
                      &TfrmPM::ActionSendExecute);
    ActionExit = make(QStringLiteral("ActionExit"), QStringLiteral("Close Message"), {},
                      &TfrmPM::ActionExitExecute);
    ActionCam = make(QStringLiteral("ActionCam"), QStringLiteral("Webcam"),
                     QStringLiteral("Send Public Cam Invitation"), &TfrmPM::ActionCamExecute);
    ActionPChat = make(QStringLiteral("ActionPChat"), QStringLiteral("Private Chat"),
                       QStringLiteral("Invite User to Private Chat"), &TfrmPM::ActionPChatExecute);
    ActionProfile = make(QStringLiteral("ActionProfile"), QStringLiteral("View Profile"),
                         QStringLiteral("View User Profile"), &TfrmPM::ActionProfileExecute);
    ActionFriend = make(QStringLiteral("ActionFriend"), QStringLiteral("Add Friend"),
                        QStringLiteral("Add User to Friends List"), &TfrmPM::ActionFriendExecute);
    ActionBlock = make(QStringLiteral("ActionBlock"), QStringLiteral("Block User"),
                       QStringLiteral("Block User"), &TfrmPM::ActionBlockExecute);
    ActionHelp = make(QStringLiteral("ActionHelp"), QStringLiteral("Help"),
                      QStringLiteral("Help on Private Messaging"), &TfrmPM::ActionHelpExecute);
    ActionFontColor = make(QStringLiteral("ActionFontColor"), QStringLiteral("Font Color"), {},
                           &TfrmPM::ActionFontColorExecute);
}

void TfrmPM::BuildForm()
{
    // PbMain is both the central widget and the painter of the rounded frame; the 5-pixel layout
    // margin leaves a strip of it visible around PMain.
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

    TBMain = new QToolBar(PMain);
    TBMain->setObjectName(QStringLiteral("TBMain"));
    TBMain->setFixedHeight(44);
    TBMain->setToolButtonStyle(Qt::ToolButtonTextOnly);
    TBMain->setMovable(false);
    for (QAction* action :
         {ActionCam, ActionPChat, ActionProfile, ActionFriend, ActionBlock, ActionHelp}) {
        TBMain->addAction(action);
        if (QWidget* button = TBMain->widgetForAction(action))
            button->setFixedWidth(65);
    }
    column->addWidget(TBMain);

    PTop = new QWidget(PMain);
    PTop->setObjectName(QStringLiteral("PTop"));
    PTop->setFixedHeight(40);
    fillWith(PTop, BannerColor);
    auto* top = new QHBoxLayout(PTop);
    top->setContentsMargins(0, 0, 0, 0);
    ImgUrl = new TBanner(m_ctx, PTop);
    top->addWidget(ImgUrl);
    column->addWidget(PTop);

    PMid = new QWidget(PMain);
    PMid->setObjectName(QStringLiteral("PMid"));
    auto* mid = new QVBoxLayout(PMid);
    mid->setContentsMargins(0, 0, 0, 0);
    MemoIn = new TConversationView(m_ctx, ConversationKind::PrivateMessage, PMid);
    MemoIn->setObjectName(QStringLiteral("MemoIn"));
    mid->addWidget(MemoIn);
    // Stretch factor 1 gives the conversation view all the height left over by the fixed-height
    // toolbar, banner, font bar and input rows.
    column->addWidget(PMid, 1);

    PTB = new QWidget(PMain);
    PTB->setObjectName(QStringLiteral("PTB"));
    PTB->setFixedHeight(32);
    auto* tools = new QHBoxLayout(PTB);
    tools->setContentsMargins(0, 0, 0, 0);
    TB = new QToolBar(PTB);
    TB->setObjectName(QStringLiteral("TB"));
    TB->setMovable(false);
    TB->addAction(MemoIn->ActionIcons);
    // The cast yields null if the toolbar made no QToolButton for the action, hence the check
    // before naming it.
    ToolButton1 = qobject_cast<QToolButton*>(TB->widgetForAction(MemoIn->ActionIcons));
    if (ToolButton1)
        ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    PopFont = new QMenu(this);
    PopFont->setObjectName(QStringLiteral("PopFont"));
    PopFont->addAction(MemoIn->ActionFont);
    PopFont->addAction(ActionFontColor);
    ToolBFont = new QToolButton(TB);
    ToolBFont->setObjectName(QStringLiteral("ToolBFont"));
    ToolBFont->setText(QStringLiteral("Font Properties"));
    ToolBFont->setMenu(PopFont);
    // InstantPopup opens PopFont on any click, so the button has no action of its own.
    ToolBFont->setPopupMode(QToolButton::InstantPopup);
    TB->addWidget(ToolBFont);
    tools->addWidget(TB);
    ComboSound = new QComboBox(PTB);
    ComboSound->setObjectName(QStringLiteral("ComboSound"));
    ComboSound->addItems(TPar::NamedSoundNames());
    ComboSound->setMaxVisibleItems(20);
    // Index -1 leaves no sound shown as chosen until the user picks one.
    ComboSound->setCurrentIndex(-1);
    connect(ComboSound, &QComboBox::activated, this, &TfrmPM::ComboSoundClick);
    tools->addWidget(ComboSound);
    tools->addStretch(1);
    column->addWidget(PTB);
    MemoIn->SetToolBarPanel(PTB);

    PBot = new QWidget(PMain);
    PBot->setObjectName(QStringLiteral("PBot"));
    PBot->setFixedHeight(44);
    auto* bottom = new QHBoxLayout(PBot);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    MemoOut = new QPlainTextEdit(PBot);
    MemoOut->setObjectName(QStringLiteral("MemoOut"));
    MemoOut->setFrameShape(QFrame::NoFrame);
    MemoOut->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With tab-changes-focus off, Tab reaches the event filter, which turns it into four spaces.
    MemoOut->setTabChangesFocus(false);
    QFont input(QStringLiteral("Verdana"));
    input.setPixelSize(13);
    MemoOut->setFont(input);
    // The form filters this box's keys, so Enter and Tab are handled in MemoOutKeyPress and
    // MemoOutKeyUp before the editor sees them.
    MemoOut->installEventFilter(this);
    bottom->addWidget(MemoOut, 1);
    TBSend = new QToolBar(PBot);
    TBSend->setObjectName(QStringLiteral("TBSend"));
    TBSend->setMovable(false);
    SendButton = new QToolButton(TBSend);
    SendButton->setObjectName(QStringLiteral("SendButton"));
    SendButton->setText(QStringLiteral("  Send  "));
    SendButton->setFixedSize(44, 44);
    // The button only triggers ActionSend, so clicks, Enter and any other trigger all share one
    // send path.
    connect(SendButton, &QToolButton::clicked, ActionSend, &QAction::trigger);
    connect(ActionSend, &QAction::changed, SendButton,
            [this] { SendButton->setEnabled(ActionSend->isEnabled()); });
    TBSend->addWidget(SendButton);
    bottom->addWidget(TBSend);
    column->addWidget(PBot);
    MemoIn->SetInputBox(MemoOut);

    connect(MemoOut->document(), &QTextDocument::contentsChange, this,
            [this](int at, int, int added) {
                // Records where the last edit started and how many characters it added; LimitInput
                // uses these to trim only the newly inserted text and resets them after each cut.
                // The removed count is ignored.
                m_changeAt = at;
                m_changeAdded = added;
            });
    connect(MemoOut, &QPlainTextEdit::textChanged, this, &TfrmPM::MemoOutChange);

    // Stat shows the time of the last incoming message, and StatusText reads it back.
    Stat = new QLabel(this);
    Stat->setObjectName(QStringLiteral("Stat"));
    statusBar()->addWidget(Stat, 1);
}

void TfrmPM::BuildMenu()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* files = MainMenu1->addMenu(QStringLiteral("Files"));
    // Save and the Themes menu come from MemoIn, which must already exist, so BuildMenu runs after
    // BuildForm.
    files->addAction(MemoIn->ActionSave);
    files->addAction(ActionExit);
    QMenu* actions = MainMenu1->addMenu(QStringLiteral("Actions"));
    actions->addAction(ActionCam);
    actions->addAction(ActionPChat);
    actions->addAction(ActionProfile);
    actions->addSeparator();
    actions->addAction(ActionBlock);
    MainMenu1->addMenu(MemoIn->ThemesMenu());
    QMenu* help = MainMenu1->addMenu(QStringLiteral("Help"));
    help->addAction(ActionHelp);
}

// --- Showing and closing ---------------------------------------------------------------------

void TfrmPM::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // showEvent fires on every show, including a restore from minimised; m_shown limits FormShow
    // to the first one.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TfrmPM::FormShow()
{
    // FPartner must be set before the first show, because only here are the title and the view's
    // partner taken from it.
    setWindowTitle(FPartner + QStringLiteral(" Private Message"));
    MemoIn->FPartner = FPartner;
    MemoIn->ApplyOwnFont();
    try {
        const WindowPlacement p = m_main.Reg().LoadFormSize(FormClass);
        // A stored size is applied when either dimension is present; a missing one keeps the
        // current size, and each is raised to the minimum, so a stored width of 300 with no height
        // becomes 480 by the current height.
        if (p.width || p.height)
            resize(std::max(p.width.value_or(width()), minimumWidth()),
                   std::max(p.height.value_or(height()), minimumHeight()));
        // Only the maximised state is restored; a saved minimised state is not applied.
        if (p.state == WindowPlacement::State::Maximised && !isMinimized())
            setWindowState(windowState() | Qt::WindowMaximized);
    } catch (const TRegError& e) {
        // A failure to read the saved placement is only logged, so the window still opens at its
        // default size.
        m_main.LogError(QStringLiteral("Settings: TfrmPM: %1").arg(QString::fromUtf8(e.what())));
    }
    // A window made minimised for an incoming message stays so.
    if (!isMinimized()) {
        raise();
        activateWindow();
    }
}

void TfrmPM::closeEvent(QCloseEvent* event)
{
    // FormCloseQuery saves the font and placement first and returns true on every path, so the
    // close always goes on.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    QMainWindow::closeEvent(event);
}

bool TfrmPM::FormCloseQuery()
{
    try {
        // The font save and the placement save share one try, so if SaveOwnFont throws TRegError
        // the size is not saved either; either way the error is only logged.
        MemoIn->SaveOwnFont();
        WindowPlacement p;
        // A normal window leaves the state at its default.
        if (isMinimized())
            p.state = WindowPlacement::State::Minimised;
        else if (isMaximized())
            p.state = WindowPlacement::State::Maximised;
        // Width and height are stored from the current geometry even when the window is minimised
        // or maximised.
        p.width = width();
        p.height = height();
        m_main.Reg().SaveFormSize(FormClass, p);
    } catch (const TRegError& e) {
        m_main.LogError(QStringLiteral("Saving Settings: %1").arg(QString::fromUtf8(e.what())));
    }
    return true;
}

void TfrmPM::FormClose()
{
    // WA_DeleteOnClose frees the window with its view, fonts and themes file.
}

// --- What the main window hands on -----------------------------------------------------------

void TfrmPM::ShowIncomingMessage(const QString& params, bool alert)
{
    // The frame must parse; otherwise the handler throws before anything is shown.
    const std::optional<PM::Message> message = PM::ParseMessage(params);
    if (!message)
        unreadable("private message: missing parameter");
    // A bad FontSpec draws with the defaults; with the override on the incoming font stays.
    Looks().TakeIncomingFont(message->fontSpec);
    // The line ending is added before emoticon encoding, so both display paths get the same
    // complete line.
    const QString text = TPar::EncodeEmoticons(message->text + QStringLiteral("\r\n"));
    // With alert the view shows the line through ShowIncomingLine; without it the partner's name
    // is added as plain text and the message is rendered as incoming.
    if (alert) {
        MemoIn->ShowIncomingLine(FPartner, text);
    } else {
        MemoIn->AppendIncomingPlain(FPartner + QStringLiteral(": "));
        MemoIn->RenderText(text, rmIncoming);
    }
    // Only shown messages update the status-bar time; sounds and notices do not.
    NoteMessageReceived();
}

void TfrmPM::ShowIncomingSound(const QString& params)
{
    const std::optional<PM::Sound> sound = PM::ParseSound(params);
    if (!sound)
        unreadable("sound: missing parameter or index");
    MemoIn->AppendSystemLine(sound->sender + QStringLiteral(" sent a sound"));
    // The index is played as received; ParseSound has already rejected a frame without one.
    m_par.PlaySoundNamed(sound->index);
}

void TfrmPM::ShowPartnerOffline(const QString& user)
{
    // The window is restored and raised first, so the offline prompt appears over a visible
    // conversation.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // Without a prompts service the notice is dropped silently.
    if (m_ctx.prompts)
        m_ctx.prompts->message(this, QStringLiteral("User Offline"),
                               QStringLiteral("The User: ") + user +
                                   QStringLiteral(" has gone offline."),
                               Prompts::Icon::Information, Prompts::Buttons::Ok);
}

void TfrmPM::ShowBlockedNotice(const QString& params)
{
    // UserOf takes the command code, so the same reader serves both notice types.
    const std::optional<QString> user = PM::UserOf(PM::SRV_BLOCKED_NOTICE, params);
    if (!user)
        unreadable("blocked notice: missing parameter");
    MemoIn->AppendSystemLine(*user + QStringLiteral(" has blocked you from sending messages."));
}

void TfrmPM::ShowRefusedNotice(const QString& params)
{
    const std::optional<QString> user = PM::UserOf(PM::SRV_REFUSED_NOTICE, params);
    if (!user)
        unreadable("refused notice: missing parameter");
    MemoIn->AppendSystemLine(*user + QStringLiteral(" is not accepting any messages."));
}

void TfrmPM::NoteMessageReceived()
{
    // Uses the system locale's long time format, so the text differs between locales.
    Stat->setText(QStringLiteral("Last message received: ") +
                  QLocale::system().toString(QTime::currentTime(), QLocale::LongFormat));
}

QString TfrmPM::StatusText() const
{
    return Stat->text();
}

// --- Sending ---------------------------------------------------------------------------------

bool TfrmPM::InputFits(const QString& text) const
{
    // Checks whether the full outgoing frame, with both names and the current outgoing font spec,
    // fits; a change of name or font can change the answer for the same text.
    return PM::SendFrameFits(FPartner, FMyName, text, Looks().OutgoingFontSpec());
}

bool TfrmPM::SendText(const QString& text)
{
    // The font spec is read once, so the fit check and the sent frame use the same one.
    const QString fontSpec = Looks().OutgoingFontSpec();
    // A longer line would reach the partner in pieces and end both sessions.
    if (!PM::SendFrameFits(FPartner, FMyName, text, fontSpec)) {
        if (m_ctx.prompts)
            m_ctx.prompts->message(this, QStringLiteral("Message Too Long"),
                                   QStringLiteral("This message is too long to send. "
                                                  "Please make it shorter."),
                                   Prompts::Icon::Warning, Prompts::Buttons::Ok);
        // Returning false makes ActionSendExecute keep the input box contents, so the user can
        // shorten the text.
        return false;
    }
    m_main.SendPrivateMessage(PM::SendParams(FPartner, FMyName, text, fontSpec));
    // The own line is shown only after the frame has gone to the main window, with the same line
    // ending and emoticon encoding as incoming messages.
    MemoIn->ShowOwnLine(TPar::EncodeEmoticons(text + QStringLiteral("\r\n")));
    return true;
}

void TfrmPM::SendSound(int index)
{
    m_main.SendSound(PM::SoundParams(FPartner, FMyName, index));
    // The sound is played locally as well as sent.
    m_par.PlaySoundNamed(index);
}

void TfrmPM::ActionSendExecute()
{
    const QString text = MemoOut->toPlainText();
    // Empty input sends nothing; text made only of spaces is still sent.
    if (text.isEmpty())
        return;
    if (SendText(text))
        MemoOut->clear();
}

void TfrmPM::MemoOutChange()
{
    // LimitInput removes text, which emits textChanged again; this flag stops that nested call
    // from limiting and beeping a second time.
    if (m_limiting)
        return;
    if (LimitInput() && m_ctx.sounds)
        m_ctx.sounds->beep();
    // The action, and through its changed signal the Send button, is enabled only while the box
    // has text.
    ActionSend->setEnabled(!MemoOut->document()->isEmpty());
}

bool TfrmPM::LimitInput()
{
    // Returns true only when it removed text; MemoOutChange beeps on that.
    const QString text = MemoOut->toPlainText();
    if (InputFits(text))
        return false;
    const QString fontSpec = Looks().OutgoingFontSpec();
    // Keep as much of what just came in as fits; the text around it stays as it was.
    qsizetype cutFrom = 0;
    qsizetype cutTo = text.size();
    const qsizetype at = m_changeAt;
    const qsizetype added = m_changeAdded;
    // The recorded edit is used only if it lies within the current text; otherwise the fallback
    // below keeps the head that fits.
    if (at >= 0 && added > 0 && at + added <= text.size()) {
        const QString before = text.left(at);
        const QString inserted = text.mid(at, added);
        const QString after = text.mid(at + added);
        // If the text does not fit even without the insertion, trimming the insertion cannot make
        // it fit, so the fallback applies.
        if (InputFits(before + after)) {
            // The longest head of the insertion that fits, found by halving.
            qsizetype lo = 0;
            qsizetype hi = added;
            // lo always fits and hi never does: lo starts at 0, where before+after fits, and hi at
            // the full insertion, which was too long. With 10 added and 6 fitting, mids 5, 7 and 6
            // end with lo 6 and hi 7.
            while (hi - lo > 1) {
                const qsizetype mid = lo + (hi - lo) / 2;
                if (InputFits(before + inserted.left(mid) + after))
                    lo = mid;
                else
                    hi = mid;
            }
            // Stepping back one unit keeps a surrogate pair whole, so the cut never leaves half a
            // character.
            if (lo > 0 && inserted.at(lo - 1).isHighSurrogate())
                --lo;
            // Removes the tail of the insertion from at+lo to at+added; the text after the
            // insertion stays.
            cutFrom = at + lo;
            cutTo = at + added;
        } else {
            cutFrom = -1;
        }
    } else {
        cutFrom = -1;
    }
    if (cutFrom < 0) {
        // The names or the font changed under the text: keep the head that fits.
        cutFrom = PM::FittingPrefix(FPartner, FMyName, text, fontSpec);
        cutTo = text.size();
    }
    m_limiting = true;
    QTextCursor cursor(MemoOut->document());
    // The span from cutFrom to cutTo is removed in one edit, and the box's cursor is left at the
    // cut point.
    cursor.setPosition(int(cutFrom));
    cursor.setPosition(int(cutTo), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    MemoOut->setTextCursor(cursor);
    m_limiting = false;
    // Clears the recorded edit so that a later change without a fresh record takes the fallback
    // path.
    m_changeAt = -1;
    m_changeAdded = 0;
    return true;
}

bool TfrmPM::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == MemoOut) {
        // Keys consumed by the handlers never reach the editor; all other events go to the base
        // filter.
        if (event->type() == QEvent::KeyPress && MemoOutKeyPress(static_cast<QKeyEvent*>(event)))
            return true;
        if (event->type() == QEvent::KeyRelease && MemoOutKeyUp(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TfrmPM::MemoOutKeyPress(QKeyEvent* event)
{
    const int key = event->key();
    // Ctrl+Tab is left to the editor; a plain Tab inserts four spaces at the cursor instead of
    // moving focus.
    if (key == Qt::Key_Tab && !(event->modifiers() & Qt::ControlModifier)) {
        MemoOut->textCursor().insertText(QStringLiteral("    "));
        return true;
    }
    // The input box takes no line breaks from the keyboard; Enter sends on its release.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool TfrmPM::MemoOutKeyUp(QKeyEvent* event)
{
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // Auto-repeat releases and Ctrl+Enter send nothing, but the release is still consumed; holding
    // Enter down therefore sends once.
    if (!event->isAutoRepeat() && !(event->modifiers() & Qt::ControlModifier))
        ActionSend->trigger();
    return true;
}

void TfrmPM::ComboSoundClick(int index)
{
    // activated can report -1; only a real sound index is sent.
    if (index < 0)
        return;
    SendSound(index);
    // Returns focus to the input box so typing can continue after picking a sound.
    MemoOut->setFocus();
}

// --- Actions ---------------------------------------------------------------------------------

void TfrmPM::ActionExitExecute()
{
    // Goes through closeEvent, so settings are saved just as with the window's own close button.
    close();
}

void TfrmPM::ActionCamExecute()
{
    // The invitation goes out whatever opening the cam achieved.
    m_main.ActionStartPublicCamExecute();
    invitePublicCam(m_main, FPartner, FMyName);
}

void TfrmPM::ActionPChatExecute()
{
    inviteToPrivateChat(m_main, FPartner);
}

void TfrmPM::ActionProfileExecute()
{
    m_main.ViewProfile(FPartner);
}

void TfrmPM::ActionFriendExecute()
{
    m_main.AddFriend(FPartner);
}

void TfrmPM::ActionBlockExecute()
{
    // Blocking goes through the main window's data module, and this window stays open.
    m_main.DataMod().Block(FPartner);
}

void TfrmPM::ActionHelpExecute()
{
    // The main window opens the page that helpUrl builds.
    m_main.OpenUrl(helpUrl());
}

void TfrmPM::ActionFontColorExecute()
{
    // Without a prompts service there is no colour dialog, so the action does nothing.
    if (!m_ctx.prompts)
        return;
    // The dialog knows plain colours only: a system colour starts as what it draws.
    const TColor start = ColorFromRgb(ColorToRgb(Looks().FOutFont.color));
    const std::optional<quint32> chosen = m_ctx.prompts->color(this, start);
    // Cancelling the dialog leaves the colour unchanged.
    if (chosen)
        MemoIn->ApplyOwnColor(*chosen);
}

void TfrmPM::PbMainPaint(QPainter& painter, const QRect& box)
{
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The 1-pixel pen draws the edge in the form colour, and the brush fills the inside with the
    // banner colour.
    painter.setPen(QPen(colorOf(FormColor), 1));
    painter.setBrush(colorOf(BannerColor));
    // The rect shrinks by one pixel on the right and bottom so the 1-pixel outline stays inside
    // the widget; 3.5 is the corner radius in pixels.
    painter.drawRoundedRect(box.adjusted(0, 0, -1, -1), 3.5, 3.5);
}
