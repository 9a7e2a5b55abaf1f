#include "ui/conversation/PMUnit.h"

#include "core/PrivateMessages.h"
#include "core/RegDataUnit.h"
#include "platform/Prompts.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace CW = ConversationWindow;

namespace {

const QString FormClass = QStringLiteral("TfrmPM");
const QString FormColor = QStringLiteral("$00E4CEBE");
const QString BannerColor = QStringLiteral("$00966100");
constexpr int FormWidth = 480;
constexpr int FormHeight = 410;

[[noreturn]] void unreadable(const char* what)
{
    throw std::invalid_argument(what);
}

} // namespace

TfrmPM::TfrmPM(const MemberContext& ctx, PMHost& host, const QString& userName, QWidget* owner)
    : QMainWindow(owner, Qt::Window), FMyName(userName), m_ctx(ctx), m_host(host), m_par(ctx)
{
    CW::SetUpWindow(*this, QStringLiteral("frmPM"), QStringLiteral("Private Message:"),
                    QSize(FormWidth, FormHeight), QSize(FormWidth, FormHeight));

    BuildActions();
    BuildForm();
    BuildMenu();
    MemoIn->FMyName = FMyName;
    CW::FillWith(this, FormColor);
    MemoOut->setFocus();
    MemoOutChange();
    CW::DetachFromOwner(*this);
}

TfrmPM::~TfrmPM() = default;

void TfrmPM::BuildActions()
{
    auto make = [this](const QString& name, const QString& caption, const QString& hint,
                       void (TfrmPM::*slot)()) {
        return CW::MakeAction(this, name, caption, hint, slot);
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
    const CW::Frame frame = CW::BuildFrame(
        *this, [this](QPainter& painter, const QRect& box) { PbMainPaint(painter, box); });
    PbMain = frame.paintBox;
    PMain = frame.main;
    QVBoxLayout* column = frame.column;

    TBMain = CW::BuildTopBar(
        PMain, QStringLiteral("TBMain"),
        {ActionCam, ActionPChat, ActionProfile, ActionFriend, ActionBlock, ActionHelp}, 65);
    column->addWidget(TBMain);

    PTop = new QWidget(PMain);
    PTop->setObjectName(QStringLiteral("PTop"));
    PTop->setFixedHeight(40);
    CW::FillWith(PTop, BannerColor);
    auto* top = new QHBoxLayout(PTop);
    top->setContentsMargins(0, 0, 0, 0);
    ImgUrl = new TBanner(m_ctx, PTop);
    top->addWidget(ImgUrl);
    column->addWidget(PTop);

    CW::BuildViewPanel(PMain, m_ctx, ConversationKind::PrivateMessage, PMid, MemoIn);
    column->addWidget(PMid, 1);

    const CW::ToolStrip strip =
        CW::BuildToolStrip(PMain, QStringLiteral("PTB"), *this, *MemoIn, ActionFontColor);
    PTB = strip.panel;
    TB = strip.bar;
    ToolButton1 = strip.icons;
    PopFont = strip.fontMenu;
    ToolBFont = strip.fontButton;
    ComboSound = strip.sounds;
    connect(ComboSound, &QComboBox::activated, this, &TfrmPM::ComboSoundClick);
    column->addWidget(PTB);
    MemoIn->SetToolBarPanel(PTB);

    PBot = new QWidget(PMain);
    PBot->setObjectName(QStringLiteral("PBot"));
    PBot->setFixedHeight(44);
    const CW::InputStrip input = CW::BuildInputStrip(PBot, this, ActionSend);
    MemoOut = input.box;
    TBSend = input.sendBar;
    SendButton = input.sendButton;
    column->addWidget(PBot);
    MemoIn->SetInputBox(MemoOut);

    m_input.Watch(MemoOut, this);
    connect(MemoOut, &QPlainTextEdit::textChanged, this, &TfrmPM::MemoOutChange);

    Stat = CW::BuildStatusLabel(*this);
}

void TfrmPM::BuildMenu()
{
    MainMenu1 = CW::BuildMenuBar(*this, *MemoIn, ActionExit);
    QMenu* actions = MainMenu1->addMenu(QStringLiteral("Actions"));
    actions->addAction(ActionCam);
    actions->addAction(ActionPChat);
    actions->addAction(ActionProfile);
    actions->addSeparator();
    actions->addAction(ActionBlock);
    MainMenu1->addMenu(MemoIn->ThemesMenu());
    CW::AddHelpMenu(MainMenu1, ActionHelp);
}

// --- Showing and closing ---------------------------------------------------------------------

void TfrmPM::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TfrmPM::FormShow()
{
    setWindowTitle(FPartner + QStringLiteral(" Private Message"));
    MemoIn->FPartner = FPartner;
    MemoIn->ApplyOwnFont();
    try {
        CW::ApplySavedSize(*this, TReg(m_ctx).LoadFormSize(FormClass));
    } catch (const TRegError& e) {
        m_host.LogError(QStringLiteral("Settings: TfrmPM: %1").arg(QString::fromUtf8(e.what())));
    }
    // A window made minimised for an incoming message stays so.
    if (!isMinimized()) {
        raise();
        activateWindow();
    }
}

void TfrmPM::closeEvent(QCloseEvent* event)
{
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
        MemoIn->SaveOwnFont();
        TReg(m_ctx).SaveFormSize(FormClass, CW::SizeToSave(*this));
    } catch (const TRegError& e) {
        m_host.LogError(QStringLiteral("Saving Settings: %1").arg(QString::fromUtf8(e.what())));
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
    const std::optional<PM::Message> message = PM::ParseMessage(params);
    if (!message)
        unreadable("private message: missing parameter");
    // A bad FontSpec draws with the defaults; with the override on the incoming font stays.
    Looks().TakeIncomingFont(message->fontSpec);
    const QString text = TPar::EncodeEmoticons(message->text + QStringLiteral("\r\n"));
    if (alert) {
        MemoIn->ShowIncomingLine(FPartner, text);
    } else {
        MemoIn->AppendIncomingPlain(FPartner + QStringLiteral(": "));
        MemoIn->RenderText(text, rmIncoming);
    }
    NoteMessageReceived();
}

void TfrmPM::ShowIncomingSound(const QString& params)
{
    const std::optional<PM::Sound> sound = PM::ParseSound(params);
    if (!sound)
        unreadable("sound: missing parameter or index");
    MemoIn->AppendSystemLine(sound->sender + QStringLiteral(" sent a sound"));
    m_par.PlaySoundNamed(sound->index);
}

void TfrmPM::ShowPartnerOffline(const QString& user)
{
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
    const std::optional<QString> user = PM::UserOf(SRV_BLOCKED_NOTICE, params);
    if (!user)
        unreadable("blocked notice: missing parameter");
    MemoIn->AppendSystemLine(*user + QStringLiteral(" has blocked you from sending messages."));
}

void TfrmPM::ShowRefusedNotice(const QString& params)
{
    const std::optional<QString> user = PM::UserOf(SRV_REFUSED_NOTICE, params);
    if (!user)
        unreadable("refused notice: missing parameter");
    MemoIn->AppendSystemLine(*user + QStringLiteral(" is not accepting any messages."));
}

void TfrmPM::NoteMessageReceived()
{
    Stat->setText(CW::LastMessageReceivedText());
}

QString TfrmPM::StatusText() const
{
    return Stat->text();
}

// --- Sending ---------------------------------------------------------------------------------

bool TfrmPM::InputFits(const QString& text) const
{
    return PM::SendFrameFits(FPartner, FMyName, text, Looks().OutgoingFontSpec());
}

bool TfrmPM::SendText(const QString& text)
{
    const QString fontSpec = Looks().OutgoingFontSpec();
    // A longer line would reach the partner in pieces and end both sessions.
    if (!PM::SendFrameFits(FPartner, FMyName, text, fontSpec)) {
        CW::WarnTooLong(m_ctx, this);
        return false;
    }
    m_host.SendPrivateMessage(PM::SendParams(FPartner, FMyName, text, fontSpec));
    MemoIn->ShowOwnLine(TPar::EncodeEmoticons(text + QStringLiteral("\r\n")));
    return true;
}

void TfrmPM::SendSound(int index)
{
    m_host.SendSound(PM::SoundParams(FPartner, FMyName, index));
    m_par.PlaySoundNamed(index);
}

void TfrmPM::ActionSendExecute()
{
    const QString text = MemoOut->toPlainText();
    if (text.isEmpty())
        return;
    if (SendText(text))
        MemoOut->clear();
}

void TfrmPM::MemoOutChange()
{
    if (m_input.Busy())
        return;
    CW::AfterInputChange(LimitInput(), m_ctx, ActionSend, *MemoOut);
}

bool TfrmPM::LimitInput()
{
    const QString text = MemoOut->toPlainText();
    if (InputFits(text))
        return false;
    const QString fontSpec = Looks().OutgoingFontSpec();
    // Keep as much of what just came in as fits; the text around it stays as it was.
    qsizetype cutFrom = 0;
    qsizetype cutTo = text.size();
    if (const auto change = m_input.Change(text.size())) {
        const auto [at, added] = *change;
        const QString before = text.left(at);
        const QString inserted = text.mid(at, added);
        const QString after = text.mid(at + added);
        if (InputFits(before + after)) {
            // The longest head of the insertion that fits, found by halving.
            qsizetype lo = 0;
            qsizetype hi = added;
            while (hi - lo > 1) {
                const qsizetype mid = lo + (hi - lo) / 2;
                if (InputFits(before + inserted.left(mid) + after))
                    lo = mid;
                else
                    hi = mid;
            }
            if (lo > 0 && inserted.at(lo - 1).isHighSurrogate())
                --lo;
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
    m_input.Cut(cutFrom, cutTo);
    return true;
}

bool TfrmPM::eventFilter(QObject* watched, QEvent* event)
{
    const auto press = [this](QKeyEvent* e) { return MemoOutKeyPress(e); };
    const auto release = [this](QKeyEvent* e) { return MemoOutKeyUp(e); };
    if (watched == MemoOut && CW::FilterKeys(event, press, release))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

bool TfrmPM::MemoOutKeyPress(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Tab && !(event->modifiers() & Qt::ControlModifier)) {
        CW::InsertTab(MemoOut);
        return true;
    }
    // The input box takes no line breaks from the keyboard; Enter sends on its release.
    return CW::IsEnter(key);
}

bool TfrmPM::MemoOutKeyUp(QKeyEvent* event)
{
    if (!CW::IsEnter(event->key()))
        return false;
    if (!event->isAutoRepeat() && !(event->modifiers() & Qt::ControlModifier))
        ActionSend->trigger();
    return true;
}

void TfrmPM::ComboSoundClick(int index)
{
    if (index < 0)
        return;
    SendSound(index);
    MemoOut->setFocus();
}

// --- Actions ---------------------------------------------------------------------------------

void TfrmPM::ActionExitExecute()
{
    close();
}

void TfrmPM::ActionCamExecute()
{
    m_host.InviteToPublicCam(FPartner);
}

void TfrmPM::ActionPChatExecute()
{
    m_host.InviteToPrivateChat(FPartner);
}

void TfrmPM::ActionProfileExecute()
{
    m_host.ViewProfile(FPartner);
}

void TfrmPM::ActionFriendExecute()
{
    m_host.AddFriend(FPartner);
}

void TfrmPM::ActionBlockExecute()
{
    m_host.Block(FPartner);
}

void TfrmPM::ActionHelpExecute()
{
    m_host.OpenUrl(CW::HelpUrl(QStringLiteral("help/pm.html")));
}

void TfrmPM::ActionFontColorExecute()
{
    CW::ChooseOwnColor(m_ctx, this, *MemoIn);
}

void TfrmPM::PbMainPaint(QPainter& painter, const QRect& box)
{
    CW::PaintBackground(painter, box, FormColor, BannerColor);
}
