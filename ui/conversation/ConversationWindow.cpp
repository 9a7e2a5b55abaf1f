#include "ui/conversation/ConversationWindow.h"

#include "core/RegDataUnit.h"
#include "kivversion.h"
#include "platform/Prompts.h"
#include "platform/Sounds.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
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

namespace ConversationWindow {

namespace {

// The paint box under everything; the window paints it.
class PaintBox : public QWidget
{
public:
    PaintBox(std::function<void(QPainter&, const QRect&)> paint, QWidget* parent)
        : QWidget(parent), m_paint(std::move(paint))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_paint(painter, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> m_paint;
};

} // namespace

QColor ColorOf(const QString& colorText)
{
    return QColor::fromRgb(ColorToRgb(ColorFromText(colorText, clBlack)));
}

void FillWith(QWidget* w, const QString& colorText)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, ColorOf(colorText));
    w->setPalette(palette);
    w->setAutoFillBackground(true);
}

QString HelpUrl(const QString& page)
{
    QString site = QStringLiteral(KIV_WEB_SITE);
    if (!site.endsWith(u'/'))
        site += u'/';
    return site + page;
}

void SetUpWindow(QMainWindow& window, const QString& name, const QString& title, QSize minimum,
                 QSize size)
{
    window.setObjectName(name);
    window.setAttribute(Qt::WA_DeleteOnClose);
    window.setWindowTitle(title);
    window.setFont(QFont(QStringLiteral("MS Sans Serif")));
    window.setMinimumSize(minimum);
    window.resize(size);
}

void DetachFromOwner(QMainWindow& window)
{
    window.winId();
    if (QWindow* handle = window.windowHandle())
        handle->setTransientParent(nullptr);
}

QAction* MakeAction(QObject* owner, const QString& name, const QString& caption,
                    const QString& hint)
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(name);
    if (!hint.isEmpty())
        action->setToolTip(hint);
    return action;
}

Frame BuildFrame(QMainWindow& window, std::function<void(QPainter&, const QRect&)> paint)
{
    Frame frame;
    frame.paintBox = new PaintBox(std::move(paint), &window);
    frame.paintBox->setObjectName(QStringLiteral("PbMain"));
    window.setCentralWidget(frame.paintBox);
    auto* inset = new QVBoxLayout(frame.paintBox);
    inset->setContentsMargins(5, 5, 5, 5);
    inset->setSpacing(0);

    frame.main = new QWidget(frame.paintBox);
    frame.main->setObjectName(QStringLiteral("PMain"));
    inset->addWidget(frame.main);
    frame.column = new QVBoxLayout(frame.main);
    frame.column->setContentsMargins(0, 0, 0, 0);
    frame.column->setSpacing(0);
    return frame;
}

void PaintBackground(QPainter& painter, const QRect& box, const QString& penColor,
                     const QString& brushColor)
{
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(ColorOf(penColor), 1));
    painter.setBrush(ColorOf(brushColor));
    painter.drawRoundedRect(box.adjusted(0, 0, -1, -1), 3.5, 3.5);
}

QToolBar* BuildTopBar(QWidget* parent, const QString& name, std::initializer_list<QAction*> actions,
                      int buttonWidth, const QString& fill)
{
    auto* bar = new QToolBar(parent);
    bar->setObjectName(name);
    bar->setFixedHeight(44);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->setMovable(false);
    if (!fill.isEmpty())
        FillWith(bar, fill);
    for (QAction* action : actions) {
        bar->addAction(action);
        if (QWidget* button = bar->widgetForAction(action))
            button->setFixedWidth(buttonWidth);
    }
    return bar;
}

void BuildViewPanel(QWidget* parent, const MemberContext& ctx, ConversationKind kind,
                    QWidget*& panel, TConversationView*& view)
{
    panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("PMid"));
    auto* mid = new QVBoxLayout(panel);
    mid->setContentsMargins(0, 0, 0, 0);
    view = new TConversationView(ctx, kind, panel);
    view->setObjectName(QStringLiteral("MemoIn"));
    mid->addWidget(view);
}

ToolStrip BuildToolStrip(QWidget* parent, const QString& name, QMainWindow& window,
                         TConversationView& view, QAction* fontColor, QSize iconSize)
{
    ToolStrip strip;
    strip.panel = new QWidget(parent);
    strip.panel->setObjectName(name);
    strip.panel->setFixedHeight(32);
    auto* tools = new QHBoxLayout(strip.panel);
    tools->setContentsMargins(0, 0, 0, 0);
    strip.bar = new QToolBar(strip.panel);
    strip.bar->setObjectName(QStringLiteral("TB"));
    strip.bar->setMovable(false);
    if (iconSize.isValid())
        strip.bar->setIconSize(iconSize);
    strip.bar->addAction(view.ActionIcons);
    strip.icons = qobject_cast<QToolButton*>(strip.bar->widgetForAction(view.ActionIcons));
    if (strip.icons)
        strip.icons->setObjectName(QStringLiteral("ToolButton1"));
    strip.fontMenu = new QMenu(&window);
    strip.fontMenu->setObjectName(QStringLiteral("PopFont"));
    strip.fontMenu->addAction(view.ActionFont);
    strip.fontMenu->addAction(fontColor);
    strip.fontButton = new QToolButton(strip.bar);
    strip.fontButton->setObjectName(QStringLiteral("ToolBFont"));
    strip.fontButton->setText(QStringLiteral("Font Properties"));
    strip.fontButton->setMenu(strip.fontMenu);
    strip.fontButton->setPopupMode(QToolButton::InstantPopup);
    strip.bar->addWidget(strip.fontButton);
    tools->addWidget(strip.bar);
    strip.sounds = new QComboBox(strip.panel);
    strip.sounds->setObjectName(QStringLiteral("ComboSound"));
    strip.sounds->addItems(TPar::NamedSoundNames());
    strip.sounds->setMaxVisibleItems(20);
    strip.sounds->setCurrentIndex(-1);
    tools->addWidget(strip.sounds);
    tools->addStretch(1);
    return strip;
}

InputStrip BuildInputStrip(QWidget* panel, QObject* keyFilter, QAction* send)
{
    InputStrip strip;
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    strip.box = new QPlainTextEdit(panel);
    strip.box->setObjectName(QStringLiteral("MemoOut"));
    strip.box->setFrameShape(QFrame::NoFrame);
    strip.box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    strip.box->setTabChangesFocus(false);
    QFont input(QStringLiteral("Verdana"));
    input.setPixelSize(13);
    strip.box->setFont(input);
    strip.box->installEventFilter(keyFilter);
    row->addWidget(strip.box, 1);
    strip.sendBar = new QToolBar(panel);
    strip.sendBar->setObjectName(QStringLiteral("TBSend"));
    strip.sendBar->setMovable(false);
    QToolButton* button = strip.sendButton = new QToolButton(strip.sendBar);
    button->setObjectName(QStringLiteral("SendButton"));
    button->setText(QStringLiteral("  Send  "));
    button->setFixedSize(44, 44);
    QObject::connect(button, &QToolButton::clicked, send, &QAction::trigger);
    QObject::connect(send, &QAction::changed, button,
                     [button, send] { button->setEnabled(send->isEnabled()); });
    strip.sendBar->addWidget(button);
    row->addWidget(strip.sendBar);
    return strip;
}

QLabel* BuildStatusLabel(QMainWindow& window)
{
    auto* label = new QLabel(&window);
    label->setObjectName(QStringLiteral("Stat"));
    window.statusBar()->addWidget(label, 1);
    return label;
}

QMenuBar* BuildMenuBar(QMainWindow& window, TConversationView& view, QAction* exit)
{
    QMenuBar* bar = window.menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* files = bar->addMenu(QStringLiteral("Files"));
    files->addAction(view.ActionSave);
    files->addAction(exit);
    return bar;
}

void AddHelpMenu(QMenuBar* bar, QAction* help)
{
    QMenu* menu = bar->addMenu(QStringLiteral("Help"));
    menu->addAction(help);
}

void ApplySavedSize(QMainWindow& window, const WindowPlacement& p)
{
    if (p.width || p.height)
        window.resize(std::max(p.width.value_or(window.width()), window.minimumWidth()),
                      std::max(p.height.value_or(window.height()), window.minimumHeight()));
    if (p.state == WindowPlacement::State::Maximised && !window.isMinimized())
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

WindowPlacement SizeToSave(const QMainWindow& window)
{
    WindowPlacement p;
    if (window.isMinimized())
        p.state = WindowPlacement::State::Minimised;
    else if (window.isMaximized())
        p.state = WindowPlacement::State::Maximised;
    p.width = window.width();
    p.height = window.height();
    return p;
}

QString LastMessageReceivedText()
{
    return QStringLiteral("Last message received: ") +
           QLocale::system().toString(QTime::currentTime(), QLocale::LongFormat);
}

void WarnTooLong(const MemberContext& ctx, QWidget* parent)
{
    if (ctx.prompts)
        ctx.prompts->message(parent, QStringLiteral("Message Too Long"),
                             QStringLiteral("This message is too long to send. "
                                            "Please make it shorter."),
                             Prompts::Icon::Warning, Prompts::Buttons::Ok);
}

void ChooseOwnColor(const MemberContext& ctx, QWidget* parent, TConversationView& view)
{
    if (!ctx.prompts)
        return;
    // A system colour starts as what it draws.
    const TColor start = ColorFromRgb(ColorToRgb(view.Looks().FOutFont.color));
    const std::optional<quint32> chosen = ctx.prompts->color(parent, start);
    if (chosen)
        view.ApplyOwnColor(*chosen);
}

bool FilterKeys(QEvent* event, const std::function<bool(QKeyEvent*)>& press,
                const std::function<bool(QKeyEvent*)>& release)
{
    if (event->type() == QEvent::KeyPress && press(static_cast<QKeyEvent*>(event)))
        return true;
    return event->type() == QEvent::KeyRelease && release(static_cast<QKeyEvent*>(event));
}

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void InsertTab(QPlainTextEdit* box)
{
    box->textCursor().insertText(QStringLiteral("    "));
}

void InputLimit::Watch(QPlainTextEdit* box, QObject* context)
{
    m_box = box;
    QObject::connect(box->document(), &QTextDocument::contentsChange, context,
                     [this](int at, int, int added) {
                         m_changeAt = at;
                         m_changeAdded = added;
                     });
}

std::optional<std::pair<qsizetype, qsizetype>> InputLimit::Change(qsizetype textSize) const
{
    const qsizetype at = m_changeAt;
    const qsizetype added = m_changeAdded;
    if (at >= 0 && added > 0 && at + added <= textSize)
        return std::pair{at, added};
    return std::nullopt;
}

void InputLimit::Cut(qsizetype from, qsizetype to)
{
    m_limiting = true;
    QTextCursor cursor(m_box->document());
    cursor.setPosition(int(from));
    cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_box->setTextCursor(cursor);
    m_limiting = false;
    m_changeAt = -1;
    m_changeAdded = 0;
}

void AfterInputChange(bool cut, const MemberContext& ctx, QAction* send, const QPlainTextEdit& box)
{
    if (cut && ctx.sounds)
        ctx.sounds->beep();
    send->setEnabled(!box.document()->isEmpty());
}

} // namespace ConversationWindow
