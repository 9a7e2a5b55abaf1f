/*
 * The private message window for one partner. It builds its form from the conversation window's
 * shared pieces plus two actions of its own, the webcam invitation and the private chat
 * invitation. Every outgoing message, sound or invitation goes to the server through its PMHost.
 * Every command the main window hands on is parsed from its parameter text, and the handler throws
 * when that text cannot be read. The form must be complete before FinishBuilding runs, and
 * FPartner must be set before FormShow, because the title and the outgoing frames both use it.
 */
#include "ui/conversation/PMUnit.h"

#include "core/MessageParams.h"
#include "core/PrivateMessages.h"
#include "core/protocol/Commands.h"
#include "platform/Prompts.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// The form description given to the base class: object name, class name, caption, the same 480 by
// 410 size twice, and the help page.
const TConversationWindow::Form PMForm{
    QStringLiteral("frmPM"), QStringLiteral("TfrmPM"), QStringLiteral("Private Message:"),
    QSize(480, 410),         QSize(480, 410),          QStringLiteral("help/pm.html"),
};

// Marked noreturn because each handler dereferences its optional right after the check. If this
// function returned, those reads would hit an empty optional.
[[noreturn]] void unreadable(const char* what)
{
    throw std::invalid_argument(what);
}

} // namespace

// The same host is bound here a second time, as a PMHost, so the private message calls can reach
// it. FinishBuilding comes only after BuildForm, so it sees the whole form.
TfrmPM::TfrmPM(const MemberContext& ctx, PMHost& host, const QString& userName, QWidget* owner)
    : TConversationWindow(ctx, host, userName, owner, PMForm), m_pmHost(host)
{
    BuildForm();
    FinishBuilding();
}

TfrmPM::~TfrmPM() = default;

void TfrmPM::BuildActions()
{
    // The shared actions, with this window's captions for closing and for help.
    BuildSharedActions(QStringLiteral("Close Message"),
                       QStringLiteral("Help on Private Messaging"));
    ActionCam = MakeAction(QStringLiteral("ActionCam"), QStringLiteral("Webcam"),
                           QStringLiteral("Send Public Cam Invitation"), &TfrmPM::ActionCamExecute);
    ActionPChat =
        MakeAction(QStringLiteral("ActionPChat"), QStringLiteral("Private Chat"),
                   QStringLiteral("Invite User to Private Chat"), &TfrmPM::ActionPChatExecute);
}

void TfrmPM::BuildForm()
{
    // Actions come first because BuildTopBar and BuildMenu take these pointers, and they would
    // still be null if built later.
    BuildActions();
    QVBoxLayout* column = BuildFrame();

    TBMain = BuildTopBar(
        QStringLiteral("TBMain"),
        {ActionCam, ActionPChat, ActionProfile, ActionFriend, ActionBlock, ActionHelp}, 65);
    column->addWidget(TBMain);

    PTop = BuildBannerPanel(ImgUrl);
    column->addWidget(PTop);

    BuildViewPanel(ConversationKind::PrivateMessage);
    // Stretch 1 gives the view all the height that the fixed strips above and below leave free.
    column->addWidget(PMid, 1);

    PTB = BuildToolStrip(PMain, QStringLiteral("PTB"));
    column->addWidget(PTB);

    PBot = new QWidget(PMain);
    PBot->setObjectName(QStringLiteral("PBot"));
    // The input strip keeps a fixed 44-pixel height whatever the window's size.
    PBot->setFixedHeight(44);
    BuildInputStrip(PBot);
    column->addWidget(PBot);

    BuildStatusLabel();
    // The menu is built last because it asks MemoIn, which the view panel made, for its themes
    // menu.
    BuildMenu();
}

void TfrmPM::BuildMenu()
{
    BuildMenuBar();
    QMenu* actions = MainMenu1->addMenu(QStringLiteral("Actions"));
    actions->addAction(ActionCam);
    actions->addAction(ActionPChat);
    actions->addAction(ActionProfile);
    actions->addSeparator();
    actions->addAction(ActionBlock);
    MainMenu1->addMenu(MemoIn->ThemesMenu());
    AddHelpMenu();
}

// --- Showing ---------------------------------------------------------------------------------

void TfrmPM::FormShow()
{
    setWindowTitle(FPartner + QStringLiteral(" Private Message"));
    // MemoIn keeps its own copy of the partner's name, taken at each show.
    MemoIn->FPartner = FPartner;
    MemoIn->ApplyOwnFont();
    RestorePlacement();
    // A window made minimised for an incoming message stays so.
    if (!isMinimized()) {
        raise();
        activateWindow();
    }
}

// --- What the main window hands on -----------------------------------------------------------

void TfrmPM::ShowIncomingMessage(const QString& params, bool alert)
{
    const std::optional<TextMessage> message = ReadTextMessage(params);
    // A missing parameter gives std::nullopt, and this throws instead of showing an empty line.
    if (!message)
        unreadable("private message: missing parameter");
    // A bad FontSpec draws with the defaults; with the override on the incoming font stays.
    Looks().TakeIncomingFont(message->fontSpec);
    const QString text = DisplayText(message->text);
    // With alert the whole line goes through ShowIncomingLine. Without it, the name is appended
    // plain and the text is rendered as incoming.
    if (alert) {
        MemoIn->ShowIncomingLine(FPartner, text);
    } else {
        MemoIn->AppendIncomingPlain(FPartner + QStringLiteral(": "));
        MemoIn->RenderText(text, rmIncoming);
    }
    // The receipt is noted only after the line is shown.
    NoteMessageReceived();
}

void TfrmPM::ShowIncomingSound(const QString& params)
{
    const std::optional<SoundMessage> sound = ReadSoundMessage(params);
    if (!sound)
        unreadable("sound: missing parameter or index");
    // The system line names the sender given in the parameters, not FPartner.
    AppendSystemLine(sound->sender + QStringLiteral(" sent a sound"));
    m_par.PlaySoundNamed(sound->index);
}

void TfrmPM::ShowPartnerOffline(const QString& user)
{
    // A minimised window is restored first so that it comes to the front before the box opens. The
    // box is shown only when a prompts service is present.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    if (m_ctx.prompts)
        m_ctx.prompts->message(this, QStringLiteral("User Offline"),
                               QStringLiteral("The User: ") + user +
                                   QStringLiteral(" has gone offline."),
                               Prompts::Icon::Information, Prompts::Buttons::Ok);
}

void TfrmPM::ShowBlockedNotice(const QString& params)
{
    // The command number tells UserOf which parameter layout to read the user from.
    const std::optional<QString> user = PM::UserOf(SRV_BLOCKED_NOTICE, params);
    if (!user)
        unreadable("blocked notice: missing parameter");
    AppendSystemLine(*user + QStringLiteral(" has blocked you from sending messages."));
}

void TfrmPM::ShowRefusedNotice(const QString& params)
{
    const std::optional<QString> user = PM::UserOf(SRV_REFUSED_NOTICE, params);
    if (!user)
        unreadable("refused notice: missing parameter");
    AppendSystemLine(*user + QStringLiteral(" is not accepting any messages."));
}

// --- Sending ---------------------------------------------------------------------------------

qsizetype TfrmPM::InputRoom() const
{
    // The room left for text is MaxFrameBytes less the bytes of a frame with empty text, this
    // partner, the member's name and the current outgoing font. For example, if that empty frame
    // took 60 bytes, the text could use MaxFrameBytes − 60.
    return MaxFrameBytes -
           PM::SendFrameBytes(FPartner, FMyName, QString(), Looks().OutgoingFontSpec());
}

bool TfrmPM::SendText(const QString& text)
{
    // SendOwnText decides whether the text is refused and shows the member's own line. The
    // callback only builds the 1050 parameters with the font spec it is given.
    return SendOwnText(text, [&](const QString& fontSpec) {
        m_pmHost.SendPrivateMessage(TextMessageParams(FPartner, FMyName, text, fontSpec));
    });
}

bool TfrmPM::LinkUp() const
{
    return m_pmHost.ServerOnline();
}

void TfrmPM::SendSound(int index)
{
    m_pmHost.SendSound(SoundMessageParams(FPartner, FMyName, index));
    // The sound plays here after it is handed to the host, whatever the connection does with it.
    m_par.PlaySoundNamed(index);
}

bool TfrmPM::MemoOutKeyPress(QKeyEvent* event)
{
    const int key = event->key();
    // Tab without Ctrl goes into the input as a character. Ctrl+Tab is not taken here.
    if (key == Qt::Key_Tab && !(event->modifiers() & Qt::ControlModifier)) {
        InsertTab(MemoOut);
        return true;
    }
    // The input box takes no line breaks from the keyboard; Enter sends on its release.
    return IsEnter(key);
}

bool TfrmPM::MemoOutKeyUp(QKeyEvent* event)
{
    if (!IsEnter(event->key()))
        return false;
    // Only a real Enter release sends. Auto-repeat releases and Ctrl+Enter are swallowed without
    // sending.
    if (!event->isAutoRepeat() && !(event->modifiers() & Qt::ControlModifier))
        ActionSend->trigger();
    return true;
}

// --- Actions ---------------------------------------------------------------------------------

void TfrmPM::ActionCamExecute()
{
    // The invitation goes out whatever opening the cam achieved, even when this window
    // closed while the member was asked something on the way.
    PMHost& host = m_pmHost;
    // The host reference and the partner's name are copied before StartPublicCam, so
    // InviteToPublicCam reads no member of this window afterwards.
    const QString partner = FPartner;
    host.StartPublicCam();
    host.InviteToPublicCam(partner);
}

void TfrmPM::ActionPChatExecute()
{
    // Only the invitation is sent from here.
    m_pmHost.InviteToPrivateChat(FPartner);
}
