/*
 * Helpers and the common base for the file transfer windows. The pacer and the guard let long work
 * run inside one GUI-thread call while events still get through, and they turn a close during that
 * work into a hide plus a stop request. The free functions fit paths and name lists into labels
 * and map 64-bit byte counts onto a progress bar. TTransferWindow lays out the fixed form, reports
 * the link's status and progress in it, and passes errors to its host.
 */
#include "ui/conversation/TransferWindow.h"

#include "core/ParserModule.h"
#include "platform/Sounds.h"
#include "ui/platform/WindowFrame.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QWindow>

#include <climits>

namespace {

constexpr int kWidth = 393;
constexpr int kHeight = 214;
constexpr int kMargin = 8;

} // namespace

// --- Work on the GUI thread --------------------------------------------------------------

GuiWorkPacer::GuiWorkPacer(int intervalMs) : m_intervalMs(intervalMs)
{
    // The clock starts at construction, so the first Tick hands events on only after a full
    // interval.
    m_clock.start();
}

void GuiWorkPacer::Tick()
{
    // Tick returns at once inside the interval, so it can be called on every piece of work.
    if (m_clock.elapsed() < m_intervalMs)
        return;
    QCoreApplication::processEvents();
    m_clock.restart();
}

bool GuiWorkGuard::BeginWork()
{
    // New work is refused both while work runs and once a close has been asked for.
    if (m_busy || m_stopWanted)
        return false;
    m_busy = true;
    return true;
}

void GuiWorkGuard::EndWork()
{
    m_busy = false;
    // A close deferred by DeferClose happens here, after the work has returned.
    if (m_stopWanted)
        m_window->close();
}

std::function<bool(int)> GuiWorkGuard::BarHook(QProgressBar* bar)
{
    return [this, bar](int percent) {
        bar->setValue(percent);
        // A false return tells the work to stop.
        return !m_stopWanted;
    };
}

std::function<bool()> GuiWorkGuard::PaceHook()
{
    return [this] {
        Pace();
        return !m_stopWanted;
    };
}

bool GuiWorkGuard::DeferClose()
{
    // When no work runs, false lets the close go ahead as usual.
    if (!m_busy)
        return false;
    m_stopWanted = true;
    // The window is hidden rather than closed, so it is not deleted while the work still runs in
    // it.
    m_window->hide();
    return true;
}

// --- Shared pieces -----------------------------------------------------------------------

void ShowOwnWindow(QWidget* window, bool& placed)
{
    // Clearing the transient parent keeps the window from being tied to its owner.
    if (QWindow* w = window->windowHandle())
        w->setTransientParent(nullptr);
    // The window is centred only on its first show. Later shows keep the position it has.
    if (!placed) {
        placed = true;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    }
    window->raise();
    window->activateWindow();
}

void SetPathLabel(QLabel* label, const QString& prefix, const QString& path)
{
    const QFontMetrics metrics(label->font());
    // For a 377-pixel label and a 40-pixel prefix, the path gets 377 − 30 − 40 = 307 pixels. The
    // room never goes below 0.
    const int room = std::max(0, label->width() - 30 - metrics.horizontalAdvance(prefix));
    label->setText(prefix + metrics.elidedText(path, Qt::ElideMiddle, room));
    // A tip is read as markup when it looks like some: the path is the peer's.
    label->setToolTip(Qt::convertFromPlainText(path, Qt::WhiteSpaceNoWrap));
}

void SetListLabel(QLabel* label, const QString& prefix, const QStringList& names)
{
    const QFontMetrics metrics(label->font());
    const int room = std::max(0, label->width() - 30 - metrics.horizontalAdvance(prefix));
    const QString list = names.join(QStringLiteral(", "));
    label->setText(prefix + metrics.elidedText(list, Qt::ElideRight, room));
    // The tip lists the names one per line.
    label->setToolTip(Qt::convertFromPlainText(names.join(u'\n'), Qt::WhiteSpaceNoWrap));
}

void SetBarProgress(QProgressBar* bar, qint64 done, qint64 size)
{
    // A bar of no length is Qt's endless busy bar, which a file of no bytes is not.
    if (size <= 0) {
        bar->setRange(0, 1);
        bar->setValue(0);
        return;
    }
    int shift = 0;
    // Both the size and the count are halved until the size fits an int. For 5,000,000,000 bytes
    // the shift is 2, giving a maximum of 1,250,000,000.
    while ((size >> shift) > INT_MAX)
        ++shift;
    bar->setMaximum(int(size >> shift));
    // The count is clamped to 0..size before it is shifted, so the bar never leaves its range.
    bar->setValue(int(std::clamp<qint64>(done, 0, size) >> shift));
}

void SetBarFull(QProgressBar* bar)
{
    // An empty range (maximum ≤ minimum) is set to 0..1 so that a full bar can be shown.
    if (bar->maximum() <= bar->minimum())
        bar->setRange(0, 1);
    bar->setValue(bar->maximum());
}

// --- The window ----------------------------------------------------------------------------

TTransferWindow::TTransferWindow(const MemberContext& ctx, TransferWindowHost& host,
                                 const QString& name, const QString& caption, QWidget* owner)
    : QDialog(owner, Qt::Window), m_ctx(ctx), m_host(host)
{
    SetDialogFrame(this, DialogFrame::Minimise);
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(caption);
    setFixedSize(kWidth, kHeight);
    // The labels and the bar are 393 − 2 × 8 = 377 pixels wide.
    const int inner = kWidth - 2 * kMargin;

    LabInfo = new QLabel(this);
    LabInfo->setObjectName(QStringLiteral("LabInfo"));
    LabInfo->setTextFormat(Qt::PlainText);
    LabInfo->setGeometry(kMargin, kMargin, inner, 64);
    LabInfo->setWordWrap(true);
    LabInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    LabFile = new QLabel(this);
    LabFile->setObjectName(QStringLiteral("LabFile"));
    LabFile->setTextFormat(Qt::PlainText);
    LabFile->setGeometry(kMargin, 78, inner, 20);

    LabProg = new QLabel(this);
    LabProg->setObjectName(QStringLiteral("LabProg"));
    LabProg->setTextFormat(Qt::PlainText);
    LabProg->setGeometry(kMargin, 100, inner, 20);

    ProgBar = new QProgressBar(this);
    ProgBar->setObjectName(QStringLiteral("ProgBar"));
    ProgBar->setGeometry(kMargin, 122, inner, 18);
    ProgBar->setRange(0, 100);
    ProgBar->setValue(0);
    ProgBar->setTextVisible(false);

    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(kWidth - kMargin - 80, 150, 80, 28);
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &QWidget::close);

    Stat = new QLabel(this);
    Stat->setObjectName(QStringLiteral("Stat"));
    Stat->setTextFormat(Qt::PlainText);
    // The status line runs the window's full width along its bottom 22 pixels.
    Stat->setGeometry(0, kHeight - 22, kWidth, 22);
    Stat->setFrameShape(QFrame::Panel);
    Stat->setFrameShadow(QFrame::Sunken);
    Stat->setContentsMargins(4, 0, 4, 0);
}

TTransferWindow::~TTransferWindow() = default;

QString TTransferWindow::StatusText() const
{
    return Stat->text();
}

void TTransferWindow::SetStatus(const QString& text)
{
    Stat->setText(text);
}

void TTransferWindow::TransferProgress(qint64 done, qint64 size)
{
    // A piece of the file comes every few microseconds on a fast link, and painting the count
    // for each took most of the transfer's time: the count is shown at every half percent,
    // at least every quarter of a second, and always at the start and the end.
    const qint64 step = std::max<qint64>(1, size / ProgressSteps);
    if (done != 0 && done != size && size == m_shownSize && done / step == m_shownDone / step &&
        !m_shownClock.hasExpired(ProgressIntervalMs))
        return;
    m_shownDone = done;
    m_shownSize = size;
    m_shownClock.start();
    SetBarProgress(ProgBar, done, size);
    LabProg->setText(Transfer::ProgressText(done, size));
}

void TTransferWindow::TransferLog(const QString& line)
{
    m_host.LogError(line);
}

void TTransferWindow::TransferBeep()
{
    if (m_ctx.sounds)
        m_ctx.sounds->beep();
}

void TTransferWindow::PlayComplete() const
{
    // A TPar is made from the context on each call to play the completion sound.
    TPar(m_ctx).PlayEventSound(esComplete);
}

void TTransferWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
}

void TTransferWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Placement comes after the base class has shown the window.
    ShowOwnWindow(this, m_placed);
}
