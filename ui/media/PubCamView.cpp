/*
 * Shows another member's public cam in a top-level window of its own: a CamViewerLink it owns
 * fetches the pictures and the status, and the window fits itself around them. StartViewing sets
 * the title, shows the window and starts the link; from then on the link's signals drive the
 * picture, the status line, the error log and, when no connection can be made, a message and
 * closing. The size is the picture's natural size plus fixed extra room, widened to fit the
 * caption with the picture centred; the menu and shortcuts resize it or switch saving into a
 * folder per owner.
 */
#include "ui/media/PubCamView.h"

#include "conversation/ColorText.h"
#include "core/RegDataUnit.h"
#include "kivversion.h"
#include "media/CamFiles.h"
#include "platform/Prompts.h"
#include "platform/Shell.h"
#include "ui/media/CamWidgets.h"
#include "ui/platform/WindowFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QWindow>

namespace {

const QString ClassName = QStringLiteral("TfrmPubCamView");

// What a title bar holds beside its caption: the window's icon, three buttons, the margins
// (a window manager that centres the caption keeps it clear of both ends).
constexpr int TitleBarRoom = 128;

} // namespace

TfrmPubCamView::TfrmPubCamView(const MemberContext& ctx, CamViewerHost& host, QWidget* owner)
    : QMainWindow(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                             Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_ctx(ctx), m_host(host), m_link(ctx, CamViewerKind::Window)
{
    setObjectName(QString::fromLatin1(FormName));
    // The window is deleted once it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Cam Viewer"));
    BuildForm();
    // Starts from the default natural size until pictures arrive.
    SetClientSize(FNaturalWidth + ExtraWidth, FNaturalHeight + ExtraHeight);

    connect(&m_link, &CamViewerLink::statusChanged, this, &TfrmPubCamView::SetStatus);
    connect(&m_link, &CamViewerLink::pictureShown, this, &TfrmPubCamView::ShowPicture);
    connect(&m_link, &CamViewerLink::pictureCleared, this, &TfrmPubCamView::ClearPicture);
    connect(&m_link, &CamViewerLink::noConnection, this, &TfrmPubCamView::ShowNoConnection);
    connect(&m_link, &CamViewerLink::errorLogged, this,
            [this](const QString& text) { m_host.LogError(text); });

    // A settings read that fails is only logged; the window then stays in normal stacking order.
    try {
        if (TReg(m_ctx).ReadBool(QStringLiteral("WebCam"), QStringLiteral("UserCamTop"), false))
            SetStaysOnTop(this, true);
    } catch (const TRegError& e) {
        m_host.LogError(QStringLiteral("Settings: WebCam: %1").arg(QString::fromUtf8(e.what())));
    }
    RestoreCamWindowPosition(m_ctx, this, ClassName,
                             [this](const QString& text) { m_host.LogError(text); });
}

TfrmPubCamView::~TfrmPubCamView() = default;

void TfrmPubCamView::BuildForm()
{
    auto* client = new QWidget(this);
    QPalette pal = client->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(ColorToRgb(clKivPanel)));
    client->setPalette(pal);
    client->setAutoFillBackground(true);

    Image = new QLabel(client);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setScaledContents(true);
    // Its black ground is painted under every picture: a cleared picture leaves no trace.
    QPalette black = Image->palette();
    black.setColor(QPalette::Window, Qt::black);
    Image->setPalette(black);
    Image->setAutoFillBackground(true);
    Image->setContextMenuPolicy(Qt::CustomContextMenu);

    Stat = new CamStatusBar({0}, client);
    Stat->setObjectName(QStringLiteral("Stat"));
    // The status line keeps the desktop's colours on the window's dark ones.
    const QPalette desktop = QGuiApplication::palette();
    QPalette plain = Stat->palette();
    plain.setColor(QPalette::Window, desktop.color(QPalette::Window));
    plain.setColor(QPalette::WindowText, desktop.color(QPalette::WindowText));
    Stat->setPalette(plain);
    Stat->setAutoFillBackground(true);

    // Each action is added to the window with a window shortcut context, so F1 and the save keys
    // work anywhere in it, also for actions that are on no menu.
    auto make = [this](const char* name, const QString& caption, const QKeySequence& keys,
                       void (TfrmPubCamView::*handler)()) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
        return action;
    };
    ActionHelp = make("ActionHelp", QStringLiteral("Help"), QKeySequence(Qt::Key_F1),
                      &TfrmPubCamView::ActionHelpExecute);
    ActionSave =
        make("ActionSave", QStringLiteral("ActionSave"),
             QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F12), &TfrmPubCamView::ActionSaveExecute);
    ActionPlus = make("ActionPlus", QStringLiteral("Resize +"), QKeySequence(),
                      &TfrmPubCamView::ActionPlusExecute);
    ActionMinus = make("ActionMinus", QStringLiteral("Resize -"), QKeySequence(),
                       &TfrmPubCamView::ActionMinusExecute);
    ActionDef = make("ActionDef", QStringLiteral("Default Size"), QKeySequence(),
                     &TfrmPubCamView::ActionDefExecute);
    PopImg = new QMenu(this);
    PopImg->setObjectName(QStringLiteral("PopImg"));
    PopImg->addAction(ActionDef);
    PopImg->addAction(ActionPlus);
    PopImg->addAction(ActionMinus);
    connect(Image, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopImg->popup(Image->mapToGlobal(at)); });

    setCentralWidget(client);
}

void TfrmPubCamView::StartViewing(const QString& owner, const QString& address, const QString& port)
{
    setWindowTitle(owner + QStringLiteral(" Cam"));
    // The same content size again, so the window widens if the new caption needs more room.
    SetClientSize(m_content.width(), m_content.height());
    bool ok = false;
    // Port text that is no number or is above 65535 is passed to the link as 0.
    const uint number = port.trimmed().toUInt(&ok);
    // The native window exists once shown, so its transient parent is cleared after show.
    show();
    // Its own task bar button: the window is not kept above the main window.
    if (QWindow* handle = windowHandle())
        handle->setTransientParent(nullptr);
    m_link.StartViewing(m_host.CamUserName(), owner, address,
                        ok && number <= 65535 ? quint16(number) : 0);
}

void TfrmPubCamView::SetStatus(const QString& text)
{
    Stat->setPanelText(0, text);
}

QString TfrmPubCamView::StatusText() const
{
    return Stat->panelText(0);
}

void TfrmPubCamView::ShowPicture(const QImage& picture, const QString& fileName)
{
    Image->setPixmap(QPixmap::fromImage(picture));
    // A saved picture sets the natural size only while the window follows the pictures.
    if (fileName.isEmpty() || FAutoSize) {
        FNaturalWidth = picture.width();
        FNaturalHeight = picture.height();
    }
    if (FAutoSize)
        SetClientSize(picture.width() + ExtraWidth, picture.height() + ExtraHeight);
}

void TfrmPubCamView::ClearPicture()
{
    Image->setPixmap(QPixmap());
}

void TfrmPubCamView::SetClientSize(int width, int height)
{
    // Content stays at least one pixel larger than the extras, so the picture area is never
    // smaller than 1x1.
    m_content = QSize(std::max(width, ExtraWidth + 1), std::max(height, ExtraHeight + 1));
    // Never narrower than the caption needs: the picture keeps its size, in the middle.
    setFixedSize(std::max(m_content.width(), TitleWidth()), m_content.height());
    PlaceChildren();
}

int TfrmPubCamView::TitleWidth() const
{
    QFont caption = font();
    caption.setBold(true);
    return QFontMetrics(caption).horizontalAdvance(windowTitle()) + TitleBarRoom;
}

void TfrmPubCamView::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    PlaceChildren();
}

void TfrmPubCamView::PlaceChildren()
{
    const int margin = (width() - m_content.width()) / 2;
    // The picture sits 3 pixels in from the content's top-left, moved right by the centring
    // margin.
    Image->setGeometry(3 + margin, 3, m_content.width() - ExtraWidth,
                       m_content.height() - ExtraHeight);
    const int statHeight = Stat->height();
    // The status line spans the whole window width along the bottom edge.
    Stat->setGeometry(0, height() - statHeight, width(), statHeight);
}

void TfrmPubCamView::ActionHelpExecute()
{
    QString site = QStringLiteral(KIV_WEB_SITE);
    // Makes exactly one slash sit between the site and the help page.
    if (!site.endsWith(u'/'))
        site += u'/';
    OpenUrlOrTell(m_ctx.shell, m_ctx.prompts, this, site + QStringLiteral("help.html#IDH_camview"));
}

void TfrmPubCamView::ActionSaveExecute()
{
    // A second press stops saving by giving the link an empty folder.
    if (FSaving) {
        FSaving = false;
        m_link.SetSaveFolder(QString());
        return;
    }
    const QString owner = m_link.Owner();
    // The owner's name is one folder level under the Cams folder, never a path.
    const QString folder = m_host.CamsFolder() + owner + u'/';
    // When the owner's name is refused or the folder cannot be made, the status says so and saving
    // stays off.
    if (!CamOwnerFolderAllowed(owner) || !QDir().mkpath(folder)) {
        SetStatus(QStringLiteral("Image Error..."));
        return;
    }
    FSaveDir = folder;
    FSaving = true;
    m_link.SetSaveFolder(folder);
}

void TfrmPubCamView::ActionPlusExecute()
{
    // Grows the picture by 48 by 36 from its current size and turns auto size off, so later
    // pictures do not size the window back.
    const int w = Image->width();
    const int h = Image->height();
    FAutoSize = false;
    SetClientSize(w + 48 + ExtraWidth, h + 36 + ExtraHeight);
}

void TfrmPubCamView::ActionMinusExecute()
{
    const int w = Image->width();
    const int h = Image->height();
    // Example: natural width 160 and picture 256 wide shrink to 208; a picture 200 wide would
    // reach 152, not above 160, so the default size is used instead.
    if (FNaturalWidth < w - 48) {
        FAutoSize = false;
        SetClientSize(w - 48 + ExtraWidth, h - 36 + ExtraHeight);
        return;
    }
    ActionDefExecute();
}

void TfrmPubCamView::ActionDefExecute()
{
    // Auto size on again: each later picture sets the window size.
    FAutoSize = true;
    SetClientSize(FNaturalWidth + ExtraWidth, FNaturalHeight + ExtraHeight);
}

void TfrmPubCamView::ShowNoConnection()
{
    // Without prompts nothing is shown, but the window closes either way.
    if (m_ctx.prompts)
        m_ctx.prompts->message(this, QStringLiteral("No Cam Connection"),
                               QStringLiteral("Could not create a connection to ") +
                                   m_link.Owner() + QStringLiteral(" cam."),
                               Prompts::Icon::Information, Prompts::Buttons::Ok);
    close();
}

void TfrmPubCamView::closeEvent(QCloseEvent* event)
{
    // The flag makes the position save and the link close happen once, even if a close event
    // arrives again.
    if (!m_closed) {
        m_closed = true;
        SaveCamWindowPosition(m_ctx, this, ClassName,
                              [this](const QString& text) { m_host.LogError(text); });
        m_link.Close();
    }
    // The base handler accepts the event, and the delete-on-close attribute then frees the window.
    QMainWindow::closeEvent(event);
}
