/*
 * The about box: a dark painted panel holding a clickable banner and the version line, with OK
 * below. BuildForm must run before ShowVersionInfo, which writes into Label2. Three Ctrl+Alt
 * shortcuts, active only while this box is the active window, lead to the host's boot, reload and
 * cam calls. The first two of these ask for a user name first. The box is centred only on its
 * first non-spontaneous show and frees itself when closed.
 */
#include "ui/main/AboutBox.h"

#include "conversation/ColorText.h"
#include "kivversion.h"
#include "platform/Prompts.h"
#include "ui/main/MainWidgets.h"
#include "ui/platform/WindowFrame.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

namespace {

constexpr int kClientWidth = 256;
constexpr int kClientHeight = 160;
constexpr int kPanelHeight = 121;
constexpr int kBar = 20;

// The dark frame behind the banner and the version line: four rounded bars around a
// rectangle, all in the panel colour.
class AboutPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One colour is used for both the outline and the fill, so the shapes carry no border of
        // another shade.
        const QColor colour = QColor::fromRgb(ColorToRgb(clKivPanel));
        p.setPen(colour);
        p.setBrush(colour);
        const int w = width();
        const int h = height();
        const qreal r = kBar / 2.0;
        // Top, bottom, left and right bars, each kBar thick with fully rounded ends, drawn one
        // pixel inside the widget's edges.
        p.drawRoundedRect(QRectF(0, 0, w - 1, kBar), r, r);
        p.drawRoundedRect(QRectF(0, h - kBar - 1, w - 1, kBar), r, r);
        p.drawRoundedRect(QRectF(0, 0, kBar, h - 1), r, r);
        p.drawRoundedRect(QRectF(w - kBar - 1, 0, kBar, h - 1), r, r);
        // The centre rectangle, filled in the same colour.
        p.drawRect(QRect(8, 8, 241, 105));
    }
};

// Each number of a file version is 16 bits wide.
static_assert(KIV_VERSION_MAJOR <= 0xFFFF && KIV_VERSION_MINOR <= 0xFFFF &&
                  KIV_VERSION_RELEASE <= 0xFFFF && KIV_VERSION_BUILD <= 0xFFFF,
              "a version number does not fit a file version");

} // namespace

TfrmAbout::TfrmAbout(const MemberContext& ctx, AboutHost& host, QWidget* owner)
    : QDialog(owner), m_ctx(ctx), m_host(host)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About KIV Messenger"));
    SetDialogFrame(this);
    setAttribute(Qt::WA_DeleteOnClose);
    BuildForm();
    BuildActions();
    ShowVersionInfo();
}

void TfrmAbout::BuildForm()
{
    setFixedSize(kClientWidth, kClientHeight);

    auto* panel = new AboutPanel(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(0, 0, kClientWidth, kPanelHeight);

    Image1 = new QLabel(panel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 5, 241, 40);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal of its own, so clicks on the banner are caught by this box's
    // event filter.
    Image1->installEventFilter(this);
    // Without the banner file the box opens all the same, its banner blank.
    const QPixmap logo(m_ctx.programDir + QStringLiteral("logo.jpg"));
    // The banner is only ever shrunk to fit its 241 by 40 label, keeping its aspect ratio.
    if (!logo.isNull())
        Image1->setPixmap(
            logo.height() > Image1->height() || logo.width() > Image1->width()
                ? logo.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : logo);

    Label2 = new QLabel(panel);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(16, 56, 225, 40);
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2->setTextFormat(Qt::PlainText);
    QPalette white = Label2->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    Label2->setPalette(white);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    const QSize button(75, 25);
    // The button is centred: x = (256 − 75) / 2 = 90, and y = 121 + (160 − 121 − 25) / 2 = 128.
    Button1->setGeometry((kClientWidth - button.width()) / 2,
                         kPanelHeight + (kClientHeight - kPanelHeight - button.height()) / 2,
                         button.width(), button.height());
    connect(Button1, &QPushButton::clicked, this, &QWidget::close);
}

void TfrmAbout::BuildActions()
{
    // Each action is added to the box itself, which is what lets its shortcut fire while the box
    // is active.
    const auto make = [this](const char* name, const QString& caption, QKeyCombination keys,
                             void (TfrmAbout::*execute)()) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(QKeySequence(keys));
        // Only while this box is the active window.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, execute);
        addAction(action);
        return action;
    };
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    ActionBootUser = make("ActionBootUser", QStringLiteral("Boot User"), ctrlAlt | Qt::Key_B,
                          &TfrmAbout::ActionBootUserExecute);
    ActionServerReload = make("ActionServerReload", QStringLiteral("Server Reload"),
                              ctrlAlt | Qt::Key_A, &TfrmAbout::ActionServerReloadExecute);
    ActionPubCam =
        make("ActionPubCam", QString(), ctrlAlt | Qt::Key_C, &TfrmAbout::ActionPubCamExecute);
}

FileVersion TfrmAbout::ProgramVersion()
{
    return {quint16(KIV_VERSION_MAJOR), quint16(KIV_VERSION_MINOR), quint16(KIV_VERSION_RELEASE),
            quint16(KIV_VERSION_BUILD)};
}

// For version 1.2, release 3, build 4 this gives "Version: 1.2  Release 3  Build (4)".
QString TfrmAbout::VersionLine(const FileVersion& v)
{
    // Two blanks before "Release" and before "Build".
    return QStringLiteral("Version: ") + QString::number(v.major) + u'.' +
           QString::number(v.minor) + QStringLiteral("  Release ") + QString::number(v.release) +
           QStringLiteral("  Build (") + QString::number(v.build) + u')';
}

void TfrmAbout::ShowVersionInfo()
{
    Label2->setText(VersionLine(ProgramVersion()));
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    // Spontaneous shows, which come from the window system, never move the box. Only the first
    // show the program makes centres it.
    if (!event->spontaneous() && !m_placed) {
        m_placed = true;
        CentreOnDesktop(this, parentWidget());
    }
    QDialog::showEvent(event);
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // A left release on the banner opens the site, and true keeps the event from going on.
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Image1Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAbout::Image1Click()
{
    m_host.OpenUrl(QStringLiteral(KIV_WEB_SITE));
}

QString TfrmAbout::AskUser()
{
    // A cancelled prompt yields an empty string, which the callers treat as no user.
    const std::optional<QString> answer =
        m_ctx.prompts->input(this, QStringLiteral("User"), QStringLiteral("User:"), QString());
    return answer.value_or(QString());
}

void TfrmAbout::ActionBootUserExecute()
{
    const QString user = AskUser();
    // An empty answer sends nothing.
    if (!user.isEmpty())
        m_host.BootUser(user);
}

void TfrmAbout::ActionServerReloadExecute()
{
    m_host.ReloadServer();
}

void TfrmAbout::ActionPubCamExecute()
{
    const QString user = AskUser();
    // As with booting, an empty answer opens no cam view.
    if (!user.isEmpty())
        m_host.OpenCamView(user);
}
