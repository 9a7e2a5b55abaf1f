/*
 * Builds and runs a chat window around a TConversationView (MemoIn) and a plain input box
 * (MemoOut). The Build methods must run in order: BuildSharedActions before the strips that use
 * ActionSend and ActionFontColor, BuildFrame before anything placed in PMain, BuildViewPanel
 * before the tool strip, input strip and menu bar that use MemoIn, and FinishBuilding last. Typed
 * text passes through MemoOutChange, where LimitInput cuts it to the room a line may take, and
 * ActionSendExecute hands it to SendText. The window's size and state are stored on close and read
 * back by RestorePlacement.
 */
#include "ui/conversation/ConversationWindow.h"

#include "ui/conversation/PaintBox.h"
#include "ui/conversation/WorkArea.h"

#include "core/ErrorLog.h"
#include "core/RegDataUnit.h"
#include "kivversion.h"
#include "platform/Prompts.h"
#include "platform/Sounds.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTime>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

QColor qColor(TColor color)
{
    return QColor::fromRgb(ColorToRgb(color));
}

} // namespace

void WarnTooLong(const MemberContext& ctx, QWidget* parent)
{
    // Without a prompts service the warning is silently skipped.
    if (ctx.prompts)
        ctx.prompts->message(parent, QStringLiteral("Message Too Long"),
                             QStringLiteral("This message is too long to send. "
                                            "Please make it shorter."),
                             Prompts::Icon::Warning, Prompts::Buttons::Ok);
}

void InsertTab(QPlainTextEdit* box)
{
    // Four spaces take the place of the selection, if any, at the caret.
    box->textCursor().insertText(QStringLiteral("    "));
}

void RemoveText(QPlainTextEdit* box, const FrameFit::Cut& cut)
{
    // The cut's range is selected from cut.from to cut.to and removed; the caret is then left
    // where the text was taken out.
    QTextCursor cursor(box->document());
    cursor.setPosition(int(cut.from));
    cursor.setPosition(int(cut.to), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    box->setTextCursor(cursor);
}

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void TConversationWindow::FillWith(QWidget* w, TColor color)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, qColor(color));
    w->setPalette(palette);
    // Without autofill the Window colour set here would not be painted behind the widget.
    w->setAutoFillBackground(true);
}

void TConversationWindow::DimDisabledTextOn(QWidget* w, TColor ground)
{
    QPalette palette = w->palette();
    // Disabled text is drawn in the background colour at half its brightness, so it stays readable
    // but visibly dimmed.
    const QColor dim = qColor(ground).darker(200);
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, dim);
    w->setPalette(palette);
}

TConversationWindow::TConversationWindow(const MemberContext& ctx, ConversationHost& host,
                                         const QString& userName, QWidget* owner, Form form)
    : FirstShow(owner, Qt::Window), FMyName(userName), m_ctx(ctx), m_host(host), m_par(ctx),
      m_form(std::move(form))
{
    setObjectName(m_form.name);
    // Qt::Window makes it a top-level window despite its owner, and WA_DeleteOnClose frees it once
    // it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_form.title);
    setFont(QFont(QStringLiteral("MS Sans Serif")));
    setMinimumSize(m_form.minimum);
    resize(m_form.size);
    FillWith(this, clKivForm);
}

// The style keeps the pictures it draws (scroll bars, the sound box, the tool buttons) under
// the palette they were drawn with, and each window's palette is its own: what a closed window
// leaves there is never drawn again. Emptied as the window goes, so that a session of many
// chats does not fill the cache with them; the open windows draw theirs again as they paint.
// (Qt 6.4 still keeps each picture's name, a few hundred bytes, after the picture is gone.)
TConversationWindow::~TConversationWindow()
{
    QPixmapCache::clear();
}

// --- Building --------------------------------------------------------------------------------

QAction* TConversationWindow::MakeAction(const QString& name, const QString& caption,
                                         const QString& hint)
{
    // The action is owned by the window and goes with it; an empty hint leaves Qt's default
    // tooltip, the caption.
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    if (!hint.isEmpty())
        action->setToolTip(hint);
    return action;
}

void TConversationWindow::BuildSharedActions(const QString& exitCaption, const QString& helpHint)
{
    using W = TConversationWindow;
    // The send, exit and font colour actions must exist before BuildInputStrip and BuildToolStrip,
    // which connect and add them.
    ActionSend =
        MakeAction(QStringLiteral("ActionSend"), QStringLiteral("Send"), {}, &W::ActionSendExecute);
    ActionExit = MakeAction(QStringLiteral("ActionExit"), exitCaption, {}, &W::ActionExitExecute);
    ActionProfile = MakeAction(QStringLiteral("ActionProfile"), QStringLiteral("View Profile"),
                               QStringLiteral("View User Profile"), &W::ActionProfileExecute);
    ActionFriend = MakeAction(QStringLiteral("ActionFriend"), QStringLiteral("Add Friend"),
                              QStringLiteral("Add User to Friends List"), &W::ActionFriendExecute);
    ActionBlock = MakeAction(QStringLiteral("ActionBlock"), QStringLiteral("Block User"),
                             QStringLiteral("Block User"), &W::ActionBlockExecute);
    ActionHelp = MakeAction(QStringLiteral("ActionHelp"), QStringLiteral("Help"), helpHint,
                            &W::ActionHelpExecute);
    ActionFontColor = MakeAction(QStringLiteral("ActionFontColor"), QStringLiteral("Font Color"),
                                 {}, &W::ActionFontColorExecute);
}

QVBoxLayout* TConversationWindow::BuildFrame()
{
    // PbMain draws the rounded background through PbMainPaint; the 5-pixel inset lets its edge
    // show around PMain, and the returned column is where the caller stacks the panels.
    PbMain = new PaintBox(
        [this](QPainter& painter, const QRect& box) { PbMainPaint(painter, box); }, this);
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
    return column;
}

QToolBar* TConversationWindow::BuildTopBar(const QString& name,
                                           std::initializer_list<QAction*> actions, int buttonWidth,
                                           std::optional<TColor> fill)
{
    auto* bar = new QToolBar(PMain);
    bar->setObjectName(name);
    bar->setFixedHeight(44);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->setMovable(false);
    if (fill)
        FillWith(bar, *fill);
    for (QAction* action : actions) {
        bar->addAction(action);
        // The designed width, or more where the desktop's font needs it for the whole caption.
        if (QWidget* button = bar->widgetForAction(action))
            button->setFixedWidth(std::max(buttonWidth, button->sizeHint().width()));
    }
    // The window is at least as wide as the whole row, so no button hides behind the edge.
    const int row = bar->sizeHint().width() + 12; // the frame around it
    // The minimum width only ever grows here, so each top bar built can only widen it.
    if (minimumWidth() < row)
        setMinimumWidth(row);
    return bar;
}

void TConversationWindow::BuildViewPanel(ConversationKind kind)
{
    PMid = new QWidget(PMain);
    PMid->setObjectName(QStringLiteral("PMid"));
    auto* mid = new QVBoxLayout(PMid);
    mid->setContentsMargins(0, 0, 0, 0);
    // MemoIn is created here and is used by the tool strip, the input strip, the menu bar and
    // FinishBuilding.
    MemoIn = new TConversationView(m_ctx, kind, PMid);
    MemoIn->setObjectName(QStringLiteral("MemoIn"));
    mid->addWidget(MemoIn);
}

QWidget* TConversationWindow::BuildBannerPanel(TBanner*& banner)
{
    auto* panel = new QWidget(PMain);
    panel->setObjectName(QStringLiteral("PTop"));
    panel->setFixedHeight(40);
    FillWith(panel, clKivPanel);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    // The new banner is handed back through the reference for the caller to keep.
    banner = new TBanner(m_ctx, panel);
    row->addWidget(banner);
    return panel;
}

QWidget* TConversationWindow::BuildToolStrip(QWidget* parent, const QString& name, QSize iconSize)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setFixedHeight(32);
    auto* tools = new QHBoxLayout(panel);
    tools->setContentsMargins(0, 0, 0, 0);
    TB = new QToolBar(panel);
    TB->setObjectName(QStringLiteral("TB"));
    TB->setMovable(false);
    if (iconSize.isValid())
        TB->setIconSize(iconSize);
    TB->addAction(MemoIn->ActionIcons);
    // The cast gives null if the action's widget is not a tool button; the name is then not set.
    ToolButton1 = qobject_cast<QToolButton*>(TB->widgetForAction(MemoIn->ActionIcons));
    if (ToolButton1)
        ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    // The font menu joins the view's own font action with this window's colour action.
    PopFont = new QMenu(this);
    PopFont->setObjectName(QStringLiteral("PopFont"));
    PopFont->addAction(MemoIn->ActionFont);
    PopFont->addAction(ActionFontColor);
    ToolBFont = new QToolButton(TB);
    ToolBFont->setObjectName(QStringLiteral("ToolBFont"));
    ToolBFont->setText(QStringLiteral("Font Properties"));
    ToolBFont->setMenu(PopFont);
    ToolBFont->setPopupMode(QToolButton::InstantPopup);
    TB->addWidget(ToolBFont);
    tools->addWidget(TB);
    ComboSound = new QComboBox(panel);
    ComboSound->setObjectName(QStringLiteral("ComboSound"));
    ComboSound->addItems(TPar::NamedSoundNames());
    // Twenty lines, as a drop-down list: a style that opens the list as a menu over the box
    // (Fusion does) ignores the count and fills the screen's height.
    ComboSound->setMaxVisibleItems(20);
    ComboSound->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    // No sound is preselected, so the box starts empty; ComboSoundClick ignores the index -1 this
    // can give.
    ComboSound->setCurrentIndex(-1);
    connect(ComboSound, &QComboBox::activated, this, &TConversationWindow::ComboSoundClick);
    tools->addWidget(ComboSound);
    tools->addStretch(1);
    MemoIn->SetToolBarPanel(panel);
    return panel;
}

void TConversationWindow::BuildInputStrip(QWidget* panel)
{
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    MemoOut = new QPlainTextEdit(panel);
    MemoOut->setObjectName(QStringLiteral("MemoOut"));
    MemoOut->setFrameShape(QFrame::NoFrame);
    MemoOut->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab stays in the box instead of moving focus, and key presses and releases reach eventFilter
    // first.
    MemoOut->setTabChangesFocus(false);
    QFont input(QStringLiteral("Verdana"));
    input.setPixelSize(13);
    MemoOut->setFont(input);
    MemoOut->installEventFilter(this);
    row->addWidget(MemoOut, 1);
    TBSend = new QToolBar(panel);
    TBSend->setObjectName(QStringLiteral("TBSend"));
    TBSend->setMovable(false);
    SendButton = new QToolButton(TBSend);
    SendButton->setObjectName(QStringLiteral("SendButton"));
    SendButton->setText(QStringLiteral("  Send  "));
    SendButton->setFixedSize(44, 44);
    connect(SendButton, &QToolButton::clicked, ActionSend, &QAction::trigger);
    // The button follows the action's enabled state, which MemoOutChange sets from whether the box
    // is empty.
    connect(ActionSend, &QAction::changed, SendButton,
            [this] { SendButton->setEnabled(ActionSend->isEnabled()); });
    TBSend->addWidget(SendButton);
    row->addWidget(TBSend);
    MemoIn->SetInputBox(MemoOut);

    connect(MemoOut->document(), &QTextDocument::contentsChange, this,
            [this](int at, int, int added) {
                // Records where the last edit happened and how much it added; LimitInput reads
                // this to decide which text to cut.
                m_change = FrameFit::Change{at, added};
            });
    connect(MemoOut, &QPlainTextEdit::textChanged, this, &TConversationWindow::MemoOutChange);
}

void TConversationWindow::BuildStatusLabel()
{
    Stat = new QLabel(this);
    Stat->setObjectName(QStringLiteral("Stat"));
    // Status text is shown as it is, never read as rich text.
    Stat->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(Stat, 1);
}

void TConversationWindow::BuildMenuBar()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* files = MainMenu1->addMenu(QStringLiteral("Files"));
    files->addAction(MemoIn->ActionSave);
    files->addAction(ActionExit);
}

void TConversationWindow::AddHelpMenu()
{
    QMenu* menu = MainMenu1->addMenu(QStringLiteral("Help"));
    menu->addAction(ActionHelp);
}

void TConversationWindow::FinishBuilding()
{
    MemoIn->FMyName = FMyName;
    MemoOut->setFocus();
    // Run once so that Send starts disabled while the box is empty.
    MemoOutChange();
    // Its own task bar button: the window is not kept above the main window.
    winId();
    if (QWindow* handle = windowHandle())
        handle->setTransientParent(nullptr);
}

// --- Showing and closing ---------------------------------------------------------------------

void TConversationWindow::RestorePlacement()
{
    const WindowPlacement p = TReg(m_ctx).LoadFormSize(m_form.className);
    // A stored size is applied only if it has a width or a height; a missing one keeps the current
    // value, and neither goes below the minimum: a stored width of 300 with a minimum of 420 gives
    // 420.
    if (p.width || p.height)
        resize(std::max(p.width.value_or(width()), minimumWidth()),
               std::max(p.height.value_or(height()), minimumHeight()));
    if (p.state == WindowPlacement::State::Maximised && !isMinimized())
        setWindowState(windowState() | Qt::WindowMaximized);
    else
        FitIntoWorkArea(this);
}

void TConversationWindow::closeEvent(QCloseEvent* event)
{
    // A false answer keeps the window open.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // WA_DeleteOnClose frees the window with its view, fonts and themes file.
    QMainWindow::closeEvent(event);
}

bool TConversationWindow::FormCloseQuery()
{
    // The prefix is shared by the windows of one kind: the last one closed decides. A value
    // that cannot be stored is logged by the store; the window closes all the same.
    MemoIn->SaveOwnFont();
    WindowPlacement p;
    // Width and height are stored as they are in every state, minimised and maximised included.
    if (isMinimized())
        p.state = WindowPlacement::State::Minimised;
    else if (isMaximized())
        p.state = WindowPlacement::State::Maximised;
    p.width = width();
    p.height = height();
    TReg(m_ctx).SaveFormSize(m_form.className, p);
    return true;
}

// --- Status and lines ------------------------------------------------------------------------

QString TConversationWindow::StatusText() const
{
    return Stat->text();
}

void TConversationWindow::SetStatusText(const QString& text)
{
    Stat->setText(text);
}

void TConversationWindow::NoteMessageReceived()
{
    // The text is kept in FLastMessageText as well as shown, with the time in the system locale's
    // long format.
    FLastMessageText = QStringLiteral("Last message received: ") +
                       LongTimeText(QTime::currentTime(), QLocale::system());
    SetStatusText(FLastMessageText);
}

void TConversationWindow::AppendSystemLine(const QString& text)
{
    MemoIn->AppendSystemLine(text);
}

void TConversationWindow::Log(const QString& text) const
{
    m_host.LogError(text);
}

// --- Sending ---------------------------------------------------------------------------------

QString TConversationWindow::DisplayText(const QString& text)
{
    // Each shown line ends with "\r\n" before its emoticons are encoded.
    return TPar::EncodeEmoticons(text + QStringLiteral("\r\n"));
}

bool TConversationWindow::InputFits(const QString& text) const
{
    // The escaped byte count, with each line break costing LineBreakBytes, must not exceed
    // InputRoom.
    return FrameFit::EscapedBytes(text, LineBreakBytes()) <= InputRoom();
}

bool TConversationWindow::SendOwnText(const QString& text,
                                      const std::function<void(const QString&)>& send)
{
    // A longer line would reach the partner in pieces and end the link.
    if (!InputFits(text)) {
        // False only for a line that is too long; the box keeps its text.
        WarnTooLong(m_ctx, this);
        return false;
    }
    const bool up = LinkUp();
    // The font spec goes out only while the link is up; when it is down the line is still shown,
    // followed by the not-sent notice, and true is returned so the box is cleared.
    if (up)
        send(Looks().OutgoingFontSpec());
    // The line as the partner reads it: a typed "{c}", say, arrives as a comma.
    MemoIn->ShowOwnLine(DisplayText(TPar::UnescapeFreeText(TPar::EscapeFreeText(text))));
    if (!up)
        ReportNotSent();
    return true;
}

const QString TConversationWindow::NotSentLine = QStringLiteral("Your message was not sent.");

void TConversationWindow::ReportNotSent()
{
    AppendSystemLine(NotSentLine);
}

void TConversationWindow::ActionSendExecute()
{
    const QString text = MemoOut->toPlainText();
    // An empty box does nothing, and the box is cleared and InputSent called only when SendText
    // succeeds.
    if (text.isEmpty() || !SendText(text))
        return;
    MemoOut->clear();
    InputSent();
}

void TConversationWindow::ComboSoundClick(int index)
{
    if (index < 0)
        return;
    SendSound(index);
    MemoOut->setFocus();
}

// --- The input box ---------------------------------------------------------------------------

void TConversationWindow::MemoOutChange()
{
    // Removing text in LimitInput fires textChanged again; the flag stops that nested call.
    if (m_limiting)
        return;
    // A beep tells the user their typing was cut back.
    if (LimitInput() && m_ctx.sounds)
        m_ctx.sounds->beep();
    ActionSend->setEnabled(!MemoOut->document()->isEmpty());
}

bool TConversationWindow::LimitInput()
{
    const QString text = MemoOut->toPlainText();
    const std::optional<FrameFit::Cut> cut =
        FrameFit::CutToFit(text, InputRoom(), m_change, LineBreakBytes());
    if (!cut)
        return false;
    m_limiting = true;
    RemoveText(MemoOut, *cut);
    m_limiting = false;
    // Cleared after a cut so the same change is not used again.
    m_change.reset();
    return true;
}

bool TConversationWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == MemoOut) {
        // Returning true swallows the key, so the box never sees it.
        if (event->type() == QEvent::KeyPress && MemoOutKeyPress(static_cast<QKeyEvent*>(event)))
            return true;
        if (event->type() == QEvent::KeyRelease && MemoOutKeyUp(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- Actions ---------------------------------------------------------------------------------

void TConversationWindow::ActionExitExecute()
{
    close();
}

void TConversationWindow::ActionProfileExecute()
{
    // Nothing happens when ActionUser gives an empty name.
    if (const QString user = ActionUser(); !user.isEmpty())
        m_host.ViewProfile(user);
}

void TConversationWindow::ActionFriendExecute()
{
    if (const QString user = ActionUser(); !user.isEmpty())
        m_host.AddFriend(user);
}

void TConversationWindow::ActionBlockExecute()
{
    // A link stays open.
    if (const QString user = ActionUser(); !user.isEmpty())
        m_host.Block(user);
}

void TConversationWindow::ActionHelpExecute()
{
    QString site = QStringLiteral(KIV_WEB_SITE);
    // The site gets a trailing slash, if it lacks one, before the help page name is appended.
    if (!site.endsWith(u'/'))
        site += u'/';
    m_host.OpenUrl(site + m_form.helpPage);
}

void TConversationWindow::ActionFontColorExecute()
{
    if (!m_ctx.prompts)
        return;
    // A system colour starts as what it draws.
    const TColor start = ColorFromRgb(ColorToRgb(MemoIn->Looks().FOutFont.color));
    // ColorToRgb turns a system colour into the one it draws, so the dialog opens on a real
    // colour; a cancelled dialog returns nothing and the colour stays.
    const std::optional<quint32> chosen = m_ctx.prompts->color(this, start);
    if (chosen)
        MemoIn->ApplyOwnColor(*chosen);
}

void TConversationWindow::PbMainPaint(QPainter& painter, const QRect& box)
{
    // The rounded background under everything.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(qColor(clKivForm), 1));
    painter.setBrush(qColor(clKivPanel));
    // The box is shrunk by one pixel so the 1-pixel pen stays inside it, with corners of radius
    // 3.5.
    painter.drawRoundedRect(box.adjusted(0, 0, -1, -1), 3.5, 3.5);
}
