/*
 * Runs the "Create Chat Room" window. The constructor lays out the name, rating and greeting
 * fields and connects the buttons and the greeting memo's change signals. Create checks the name
 * with RoomCreation, then passes the name, the combo index and the converted greeting to the
 * owner's create function, and closes only when that reports a send. Each memo edit is recorded in
 * m_change by the contentsChange handler, and MemoChange uses that record to cut the greeting back
 * to its limit.
 */
#include "ui/main/CreateChat.h"

#include "conversation/RoomProtocol.h"
#include "platform/Prompts.h"
#include "platform/Sounds.h"
#include "ui/conversation/ConversationWindow.h"
#include "ui/platform/WindowFrame.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWindow>

TfrmCreateRoom::TfrmCreateRoom(const MemberContext& ctx, CreateFunction create, QWidget* owner)
    : FirstShow(owner, Qt::Dialog), m_ctx(ctx), m_create(std::move(create))
{
    SetDialogFrame(this);
    setObjectName(QStringLiteral("frmCreateRoom"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Create Chat Room"));
    setFixedSize(385, 264);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    Label1 = new QLabel(QStringLiteral("To create a user chat room, type in the name for the chat "
                                       "room, select a rating for the room and type a greeting "
                                       "for users (256 char max)"),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    column->addWidget(Label1);
    Label2 = new QLabel(QStringLiteral("Chat room names must be less than 64 characters long, and "
                                       "may not contain spaces or special characters."),
                        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    column->addWidget(Label2);

    auto* form = new QFormLayout;
    form->setSpacing(4);
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    EditName->setMaxLength(RoomCreation::MaxNameLength);
    form->addRow(QStringLiteral("Room Name:"), EditName);
    ComboRate = new QComboBox(this);
    ComboRate->setObjectName(QStringLiteral("ComboRate"));
    // The item index is the rating sent.
    ComboRate->addItems({QStringLiteral("(G) Good Clean Chat"),
                         QStringLiteral("(R) Restricted Chat"),
                         QStringLiteral("(A) Adult Only Chat")});
    ComboRate->setCurrentIndex(0);
    form->addRow(QStringLiteral("Rating:"), ComboRate);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    // No wrapping, so the memo's lines are only the member's own line breaks, which GreetingText
    // turns into CR LF.
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setTabChangesFocus(true);
    form->addRow(QStringLiteral("Greeting:"), Memo);
    column->addLayout(form, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("Create"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    column->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TfrmCreateRoom::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmCreateRoom::Button2Click);
    // Only the position and the number of added characters are kept; removed characters cannot
    // push the greeting over its limit. MemoChange reads and clears this record.
    connect(Memo->document(), &QTextDocument::contentsChange, this, [this](int at, int, int added) {
        m_change = FrameFit::Change{at, added};
    });
    connect(Memo, &QPlainTextEdit::textChanged, this, &TfrmCreateRoom::MemoChange);
    EditName->setFocus();
}

void TfrmCreateRoom::FormShow()
{
    // The centre of rect() is the centre of the fixed 385×264 size, so the window's middle lands
    // on the middle of the available desktop.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // With no transient parent the window no longer belongs to its owner window, which gives it a
    // task bar button of its own.
    if (QWindow* handle = windowHandle())
        handle->setTransientParent(nullptr);
    EditName->setFocus();
}

void TfrmCreateRoom::keyPressEvent(QKeyEvent* event)
{
    // Esc takes the same path as Cancel, so nothing is sent.
    if (event->key() == Qt::Key_Escape) {
        Button2Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString TfrmCreateRoom::GreetingText() const
{
    return RoomCreation::GreetingText(Memo->toPlainText());
}

void TfrmCreateRoom::Button1Click()
{
    const QString name = EditName->text();
    // The name is emptied, so the member types a new one rather than editing the refused one.
    if (!RoomCreation::IsValidRoomName(name)) {
        if (m_ctx.prompts)
            m_ctx.prompts->message(this, QStringLiteral("Invalid Room Name"),
                                   QStringLiteral("Room names can not contain any spaces or "
                                                  "special characters."),
                                   Prompts::Icon::Information, Prompts::Buttons::Ok);
        EditName->clear();
        EditName->setFocus();
        return;
    }
    // A missing create function is treated like a failed send, and the fields keep their text.
    if (!m_create || !m_create(name, ComboRate->currentIndex(), GreetingText())) {
        // Nothing was sent: the member is told, and the entries stay for another try.
        if (m_ctx.prompts)
            m_ctx.prompts->message(this, QStringLiteral("Create Chat Room"),
                                   QStringLiteral("You are not connected to the server, so the "
                                                  "chat room was not created. Please log on and "
                                                  "try again."),
                                   Prompts::Icon::Information, Prompts::Buttons::Ok);
        return;
    }
    close();
}

void TfrmCreateRoom::Button2Click()
{
    close();
}

void TfrmCreateRoom::MemoChange()
{
    // RemoveText edits the memo, which emits textChanged again. Without this guard, that nested
    // call would run the cut a second time against the text while it is still being changed.
    if (m_limiting)
        return;
    const std::optional<FrameFit::Cut> cut =
        RoomCreation::CutGreeting(Memo->toPlainText(), m_change);
    // The record is cleared before the check, so a later textChanged without a new contentsChange
    // is not judged against an old position.
    m_change.reset();
    if (!cut)
        return;
    m_limiting = true;
    RemoveText(Memo, *cut);
    m_limiting = false;
    // The beep is the only sign that typed or pasted text was cut.
    if (m_ctx.sounds)
        m_ctx.sounds->beep();
}
