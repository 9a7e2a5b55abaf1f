/*
 * The updater window. On its first show it clears the updates folder and treats each command-line
 * argument that starts with "http", after ASCII lowercasing, as the installer's address. It
 * downloads that address through UpdateDownload, whose signals update the progress bar, the byte
 * counts and the status line. When the download ends or fails, "Install Now" is enabled. Its click
 * checks that the file exists, is complete and has a valid publisher signature, then makes the
 * file executable, asks the messenger to close and starts it. Every refusal shows an error box
 * that ends with the address, and then closes the window.
 */
#include "ui/updater/Upmain.h"

#include "platform/Prompts.h"
#include "platform/Shell.h"
#include "updater/Download.h"
#include "updater/MessengerLink.h"
#include "updater/UpdatesFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>
#include <limits>

namespace {

// ShowFileError appends FUrl to each of these texts, which is why they end in a newline or spaces.
const QString MissingText =
    QStringLiteral("The file is missing. Please try to maually download from this address\n");
const QString CorruptedText = QStringLiteral(
    "The file is corrupted or incomplete. Please try to maually download from this address\n"
    "       ");
// When the cause is known to be another than the file's content, the box names it.
const QString ManualDownload =
    QStringLiteral("Please try to manually download from this address\n");
const QString NoPublisherKeyText =
    QStringLiteral("No publisher key is configured for this updater, so no installer can be "
                   "trusted and none is run. ") +
    ManualDownload;

// An empty reason gives "The download failed. " and the manual-download text. Otherwise the reason
// appears in parentheses.
QString failedDownloadText(const QString& reason)
{
    if (reason.isEmpty())
        return QStringLiteral("The download failed. ") + ManualDownload;
    return QStringLiteral("The download failed (%1). ").arg(reason) + ManualDownload;
}

QString incompleteText(qint64 received, qint64 announced)
{
    return QStringLiteral("The download is incomplete: %1 of the %2 bytes announced arrived. ")
               .arg(received)
               .arg(announced) +
           ManualDownload;
}

// Only ASCII letters change: the address is used as it was typed, in lower case.
QString lowerAscii(QString text)
{
    for (QChar& c : text) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return text;
}

// A progress bar holds ints; a length past that range is scaled down by a power of two.
int barShift(qint64 length)
{
    // For 5,000,000,000 bytes, a shift of 1 gives 2,500,000,000, which is still above
    // 2,147,483,647. A shift of 2 gives 1,250,000,000, so the shift is 2.
    int shift = 0;
    while ((length >> shift) > std::numeric_limits<int>::max())
        ++shift;
    return shift;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText); // server texts and addresses are never markup
    label->setGeometry(geometry);
    return label;
}

void setHeadingStyle(QLabel* label, int pixels)
{
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(pixels);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0x80)); // navy
    label->setPalette(palette);
}

} // namespace

// A top-level window of fixed size with a title, a system menu and a close box, but no minimise or
// maximise box.
TupdMain::TupdMain(UpdaterSetup setup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_setup(std::move(setup))
{
    setObjectName(QStringLiteral("updMain"));
    // BuildForm must run first, because the connections below use Download and Button1, which it
    // creates.
    BuildForm();
    FUpdatesDir = UpdatesFolder::choose(m_setup.programDir, m_setup.fallbackDir);
    Download->setFolder(FUpdatesDir);
    Download->setCeiling(m_setup.downloadCeiling);
    Download->setIdleTimeout(m_setup.downloadIdleMs);
    connect(Download, &UpdateDownload::headerEnd, this, &TupdMain::DownloadHeaderEnd);
    connect(Download, &UpdateDownload::docBegin, this, &TupdMain::DownloadDocBegin);
    connect(Download, &UpdateDownload::docData, this, &TupdMain::DownloadDocData);
    connect(Download, &UpdateDownload::docEnd, this, &TupdMain::DownloadDocEnd);
    connect(Download, &UpdateDownload::failed, this, &TupdMain::DownloadFailed);
    // LabUrl has no click signal. Its clicks reach LabUrlClick through eventFilter.
    connect(Button1, &QPushButton::clicked, this, &TupdMain::Button1Click);
}

TupdMain::~TupdMain() = default;

void TupdMain::BuildForm()
{
    setWindowTitle(QStringLiteral("KIV Updater"));
    // The status bar is placed at 187 - 19, so it sits at the foot of this height and must move
    // with it.
    setFixedSize(377, 187);

    Image1 = makeLabel(this, "Image1", {}, {8, 8, 32, 32});
    Image1->setPixmap(QGuiApplication::windowIcon().pixmap(32, 32));
    Label1 = makeLabel(this, "Label1", QStringLiteral("KIV Messenger"), {48, 6, 320, 20});
    setHeadingStyle(Label1, 16);
    Label2 = makeLabel(this, "Label2", QStringLiteral("Update Installer"), {48, 26, 320, 18});
    setHeadingStyle(Label2, 13);

    PBar = new QProgressBar(this);
    PBar->setObjectName(QStringLiteral("PBar"));
    PBar->setGeometry(8, 56, 361, 17);
    PBar->setRange(0, 100);
    PBar->setValue(0);
    PBar->setTextVisible(false);
    Plab = makeLabel(this, "Plab", QStringLiteral("Download Progress:"), {8, 78, 361, 16});

    LabUrl = makeLabel(this, "LabUrl", {}, {8, 98, 361, 16});
    QFont link = LabUrl->font();
    link.setUnderline(true);
    LabUrl->setFont(link);
    QPalette palette = LabUrl->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    LabUrl->setPalette(palette);
    LabUrl->setCursor(Qt::PointingHandCursor);
    LabUrl->installEventFilter(this);
    LabUrl->hide();

    Button1 = new QPushButton(QStringLiteral("Install Now"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(280, 128, 89, 25);
    // The button stays disabled until DownloadDocEnd or DownloadFailed enables it.
    Button1->setEnabled(false);

    Stat = new QStatusBar(this);
    Stat->setObjectName(QStringLiteral("Stat"));
    Stat->setSizeGripEnabled(false);
    Stat->setGeometry(0, 187 - 19, 377, 19);
    StatText = makeLabel(Stat, "StatText", {}, {});
    Stat->addWidget(StatText, 1);

    Download = new UpdateDownload(this);
    Download->setObjectName(QStringLiteral("Download"));
}

void TupdMain::SetStatus(const QString& text)
{
    StatText->setText(text);
    // repaint paints the bar at once, so a text like "Connecting..." shows before control returns
    // to the event loop.
    Stat->repaint();
}

bool TupdMain::CloseMessenger()
{
    return MessengerLink::askToClose(m_setup.runtimeDir) != MessengerLink::CloseResult::Failed;
}

void TupdMain::ClearUpdatesFolder()
{
    UpdatesFolder::clear(FUpdatesDir);
}

void TupdMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // showEvent comes with every show, including the show() in StartDownload, which FormShow
    // reaches from inside this first call. Setting m_shown before FormShow keeps the centring and
    // the download to one run.
    if (m_shown)
        return;
    m_shown = true;
    // On a 1920 by 1040 available area at the origin, the centre (959, 519) minus the rect centre
    // (188, 93) moves the window to (771, 426).
    if (const QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());
    FormShow();
}

void TupdMain::FormShow()
{
    // The clearing runs before any download, so a file left behind by an interrupted earlier run
    // is removed here.
    ClearUpdatesFolder();
    // UpdateDownload::start aborts a running download first, so when several arguments qualify,
    // only the last one keeps downloading.
    for (const QString& argument : m_setup.arguments) {
        const QString lowered = lowerAscii(argument);
        if (!lowered.startsWith(QLatin1String("http")))
            continue;
        FUrl = lowered;
        LabUrl->setText(FUrl);
        LabUrl->show();
        StartDownload();
    }
}

void TupdMain::StartDownload()
{
    Button1->setEnabled(false);
    // show() matters only when StartDownload is called on a hidden window; on a shown window it
    // does nothing.
    show();
    // These resets keep counts, a file name or a failure from an earlier attempt out of this one.
    FContentLength = 0;
    FReceived = 0;
    FFileName.clear();
    FFailed = false;
    FFailure.clear();
    PBar->setRange(0, 100);
    PBar->setValue(0);
    SetStatus(QStringLiteral("Connecting to server for update..."));
    QString reason;
    // An empty folder means no folder for updates could be chosen. The reason then goes through
    // DownloadFailed, like a network failure.
    if (FUpdatesDir.isEmpty())
        reason = QStringLiteral("No private folder for the download");
    else if (Download->start(QUrl(FUrl), &reason))
        return;
    DownloadFailed(reason);
}

void TupdMain::DownloadHeaderEnd(qint64 contentLength)
{
    FContentLength = contentLength;
    if (FContentLength > 0)
        PBar->setRange(0, int(FContentLength >> barShift(FContentLength)));
    else
        PBar->setRange(0, 0); // no length: a busy bar
}

void TupdMain::DownloadDocBegin(const QString& docName, const QString& fileName)
{
    FFileName = fileName;
    SetStatus(QStringLiteral("Connected,  downloading ") + docName);
}

void TupdMain::DownloadDocData(qint64 pieceLength)
{
    FReceived += pieceLength;
    ShowProgress();
}

void TupdMain::ShowProgress()
{
    if (FContentLength > 0) {
        const int shift = barShift(FContentLength);
        // The min keeps the bar at its maximum when more bytes arrive than were announced.
        PBar->setValue(int(std::min(FReceived, FContentLength) >> shift));
        Plab->setText(
            QStringLiteral("Download Progress: %1 of %2 bytes").arg(FReceived).arg(FContentLength));
    } else {
        Plab->setText(QStringLiteral("Download Progress: %1 bytes").arg(FReceived));
    }
}

void TupdMain::DownloadDocEnd(const QString& fileName)
{
    FFileName = fileName;
    // Done shows full, also after a busy bar for a download of no announced length.
    PBar->setRange(0, std::max(PBar->maximum(), 1));
    PBar->setValue(PBar->maximum());
    Plab->setText(QStringLiteral("Download Complete!"));
    SetStatus(QStringLiteral("Click \"Install Now\" to apply the update."));
    Button1->setEnabled(true);
}

// The download did not end with a document: say why, and let "Install Now" point the member to
// the address instead.
void TupdMain::DownloadFailed(const QString& reason)
{
    FFileName.clear();
    FFailed = true;
    FFailure = reason;
    PBar->setRange(0, std::max(PBar->maximum(), 1));
    PBar->setValue(0);
    SetStatus(QStringLiteral("Update Failed: ") + reason);
    // The button is enabled here so that its click can report the reason and close the window.
    Button1->setEnabled(true);
}

void TupdMain::ShowFileError(const QString& text)
{
    m_setup.prompts->message(this, QStringLiteral("File Error"), text + FUrl, Prompts::Icon::Error,
                             Prompts::Buttons::Ok);
}

// A refused download is deleted at once: it is never run, and the member fetches the installer
// by hand from the address the box shows.
void TupdMain::RefuseDownload(const QString& text)
{
    QFile::remove(FFileName);
    ShowFileError(text);
    close();
}

void TupdMain::Button1Click()
{
    // The checks run in order: the failure, the file's existence, its size, its signature and
    // permissions, the messenger, the start.
    if (FFailed) {
        ShowFileError(failedDownloadText(FFailure));
        close();
        return;
    }
    if (FFileName.isEmpty() || !QFileInfo(FFileName).isFile()) {
        ShowFileError(MissingText);
        close();
        return;
    }
    const qint64 size = QFileInfo(FFileName).size();
    // The size is compared only when a length was announced. For example, 1,000 of 4,096 bytes is
    // refused, while a download of unknown length is taken at whatever size it has.
    if (FContentLength > 0 && size < FContentLength) {
        RefuseDownload(incompleteText(size, FContentLength));
        return;
    }
    // Nothing is touched before the file is known to be the publisher's; only then may it run.
    const auto check = CodeSignature::verifyFile(FFileName, m_setup.publisherKeys);
    // Any other result except Valid falls through to the corrupted-file text below.
    if (check == CodeSignature::Check::NoPublisherKey) {
        RefuseDownload(NoPublisherKeyText);
        return;
    }
    // Read, write and execute for the owner and the user are set so that startProgram can run the
    // file.
    const auto runnable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    if (check != CodeSignature::Check::Valid || !QFile::setPermissions(FFileName, runnable)) {
        RefuseDownload(CorruptedText);
        return;
    }
    // When the messenger cannot be asked to close, the window stays open with the file and the
    // enabled button, so the member can try again.
    if (!CloseMessenger())
        return;
    // A failed start still closes the window after its error box.
    if (!m_setup.shell->startProgram(FFileName, {}))
        ShowFileError(CorruptedText);
    close();
}

bool TupdMain::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release on the label is taken and consumed. Every other event passes on.
    if (watched == LabUrl && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        LabUrlClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Only a web address goes to the browser; anything else typed after "http" does not.
void TupdMain::LabUrlClick()
{
    // An argument such as "httpx:foo" passes FormShow's prefix test, but its scheme is neither
    // http nor https, so nothing opens.
    const QString scheme = QUrl(FUrl).scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        m_setup.shell->openUrl(FUrl);
}
