/*
 * Builds and runs the non-modal dialog for one incoming request. The constructor builds the
 * controls at fixed places and starts a single-shot timer that closes the window. A Show
 * operation, called directly or picked by ShowRequest's switch on the kind, stores the request's
 * extra fields; Fill then records the kind and user, sets the texts, shows the window and plays
 * the sound. Yes emits requestAccepted only after a Show has run, then accepts. No, the close box
 * and the time-out emit nothing. showEvent detaches the window from its owner, centres it once and
 * brings it forward on every showing.
 */
#include "ui/main/ReqUnit.h"

#include "platform/Shell.h"
#include "ui/platform/WindowFrame.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <QToolButton>
#include <QWindow>
#include <algorithm>

namespace {

// The designed client size. BuildForm may widen it to fit the question, but the height stays
// fixed.
constexpr int kClientWidth = 323;
constexpr int kClientHeight = 131;

} // namespace

TfrmRequest::TfrmRequest(const MemberContext& ctx, QWidget* owner)
    : QDialog(owner, Qt::Window), m_ctx(ctx)
{
    SetDialogFrame(this);
    setObjectName(QStringLiteral("frmRequest"));
    // Every way out (Yes, No, the close box and the time-out) frees the dialog, so a caller must
    // not keep a plain pointer to it after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Incoming Request"));
    BuildForm();

    // The time-out runs from creation, not from the member's first look at the dialog.
    Timer1.setSingleShot(true);
    Timer1.setInterval(m_ctx.timings.requestDialogMs);
    // The time-out closes the window the way the close box does, so it never emits
    // requestAccepted.
    connect(&Timer1, &QTimer::timeout, this, &QWidget::close);
    Timer1.start();
}

void TfrmRequest::BuildForm()
{
    setFixedSize(kClientWidth, kClientHeight);

    LabReq = new QLabel(this);
    LabReq->setObjectName(QStringLiteral("LabReq"));
    // The text holds the remote user's name, and plain-text format keeps any markup in that name
    // from being rendered.
    LabReq->setTextFormat(Qt::PlainText);
    LabReq->setGeometry(32, 8, 265, 33);
    LabReq->setWordWrap(true);
    LabReq->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(0, 0, 20, 20);
    SpeedButton1->setAutoRaise(true);
    // Clicking the profile button leaves keyboard focus where it was, so Enter still answers Yes.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    SpeedButton1->setToolTip(QStringLiteral("View User Profile"));
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmRequest::SpeedButton1Click);

    Label1 = new QLabel(QStringLiteral("Would you like to accept this invitation?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The designed place, grown (and the dialog with it) until the whole question shows in
    // the desktop's font.
    const QSize question = Label1->sizeHint();
    // Worked examples, with the dialog 323 wide: a hint 180 wide gives a label 201 wide at x =
    // min(62, 61) = 61; a hint 250 wide gives x = min(62, 36) = 36; a hint 320 wide grows the
    // dialog to 336 and puts the label at x = 8.
    const int labelWidth = std::max(201, question.width());
    const int clientWidth = std::max(kClientWidth, labelWidth + 16);
    if (clientWidth > kClientWidth)
        setFixedSize(clientWidth, kClientHeight);
    Label1->setGeometry(std::min(62, (clientWidth - labelWidth) / 2), 56, labelWidth,
                        std::max(17, question.height()));

    Button1 = new QPushButton(QStringLiteral("Yes"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(85, 88, 75, 25);
    // Enter accepts. Because No is not auto-default, giving it focus does not take the default
    // role away from Yes.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TfrmRequest::Button1Click);

    Button2 = new QPushButton(QStringLiteral("No"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(165, 88, 75, 25);
    Button2->setAutoDefault(false);
    connect(Button2, &QPushButton::clicked, this, &TfrmRequest::Button2Click);
}

void TfrmRequest::Fill(TRequestKind kind, const QString& user, const QString& text,
                       const QString& caption, TEventSound sound)
{
    // Only the kind and user are set here; each Show operation stores address, port and path
    // itself before calling Fill.
    m_request.kind = kind;
    m_request.user = user;
    // Button1Click relies on this flag to emit only for a request that was actually shown.
    m_filled = true;
    LabReq->setText(text);
    setWindowTitle(caption);
    // The dialog is on screen before its sound plays.
    show();
    TPar(m_ctx).PlayEventSound(sound);
}

void TfrmRequest::ShowChatInvitation(const QString& user, const QString& address,
                                     const QString& port)
{
    m_request.address = address;
    m_request.port = port;
    Fill(rkChatInvitation, user,
         user + QStringLiteral(" has invited you to join a private chat conversation."),
         user + QStringLiteral(" Chat Invitation"), esMessage);
}

void TfrmRequest::ShowPrivateCamInvitation(const QString& user, const QString& address,
                                           const QString& port)
{
    m_request.address = address;
    m_request.port = port;
    Fill(rkPrivateCamInvitation, user,
         user + QStringLiteral(" has invited you to view their private cam."),
         user + QStringLiteral(" Cam Invitation"), esMessage);
}

void TfrmRequest::ShowFileInvitation(const QString& user, const QString& address,
                                     const QString& port, const QString& path, int fileKind)
{
    m_request.address = address;
    m_request.port = port;
    m_request.path = path;
    m_request.fileKind = fileKind;
    Fill(rkFileInvitation, user,
         user + (fileKind == tkImage
                     ? QStringLiteral(" has invited you to receive an image file.")
                     : QStringLiteral(" has invited you to receive a file or group of files.")),
         user + QStringLiteral(" Transfer Invitation"), esTransfer);
}

void TfrmRequest::ShowCamViewRequest(const QString& user)
{
    // Only the cam view request rewords the question. The label keeps the size BuildForm gave it
    // for the original question.
    Label1->setText(QStringLiteral("Would you like to grant the request?"));
    Fill(rkCamViewRequest, user, user + QStringLiteral(" has requested to view your public cam."),
         user + QStringLiteral(" Cam Request"), esMessage);
}

void TfrmRequest::ShowPublicCamInvitation(const QString& user)
{
    Fill(rkPublicCamInvitation, user,
         user + QStringLiteral(" has invited you to view their public cam."),
         user + QStringLiteral(" Cam Invitation"), esMessage);
}

void TfrmRequest::ShowRequest(const IncomingRequest& r)
{
    // A kind outside these five cases shows nothing and leaves the dialog hidden and unfilled,
    // while its timer still runs.
    switch (r.kind) {
    case rkChatInvitation:
        ShowChatInvitation(r.user, r.address, r.port);
        return;
    case rkPrivateCamInvitation:
        ShowPrivateCamInvitation(r.user, r.address, r.port);
        return;
    case rkFileInvitation:
        ShowFileInvitation(r.user, r.address, r.port, r.path, r.fileKind);
        return;
    case rkCamViewRequest:
        ShowCamViewRequest(r.user);
        return;
    case rkPublicCamInvitation:
        ShowPublicCamInvitation(r.user);
        return;
    }
}

void TfrmRequest::Button1Click()
{
    // A dialog that never showed a request has nothing to start.
    QPointer<TfrmRequest> self(this);
    // The stored request goes to the connected slots while the dialog is still open.
    // Q_DECLARE_METATYPE in the header lets a queued connection carry it as well.
    if (m_filled)
        emit requestAccepted(m_request);
    // What Yes started may have run a nested loop in which the time-out closed us.
    if (self)
        accept();
}

void TfrmRequest::Button2Click()
{
    // Nothing is emitted. Like every close, reject frees the dialog because WA_DeleteOnClose is
    // set.
    reject();
}

void TfrmRequest::SpeedButton1Click()
{
    OpenUrlOrTell(m_ctx.shell, m_ctx.prompts, this, UserProfileUrl(m_request.user));
}

void TfrmRequest::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Its own window of the desktop: not tied to an owner that may be hidden in the tray.
    if (QWindow* w = windowHandle())
        w->setTransientParent(nullptr);
    // The dialog is centred only on its first showing, so a later showing keeps it wherever the
    // member moved it.
    if (!m_placed) {
        m_placed = true;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // frameGeometry includes the title bar and borders, so the whole window is centred on
            // the primary screen, not just its client area.
            QRect frame = frameGeometry();
            frame.moveCenter(screen->geometry().center());
            move(frame.topLeft());
        }
    }
    // The dialog is raised and activated on every showing, so a request that arrives while another
    // window has focus still comes to the front.
    raise();
    activateWindow();
}
