/*
 * Builds the private cam window on the shared cam window: a quality bar and a speed bar on the
 * Settings page, a Viewers page listing who watches, and a context menu that disconnects one
 * viewer. The window owns a PrivateCamServer and acts as its host, passing status and log lines
 * into the cam window and errors to the main window's host. The capture tick starts in the
 * constructor, the viewer list is rebuilt from the server every ListRefreshMs, and the server
 * closing stops the capture tick.
 */
#include "ui/media/PrivateCam.h"

#include "platform/Sounds.h"
#include "ui/media/CamWidgets.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The description the shared cam window builds itself from for this kind of window.
CamWindowForm PrivateCamForm()
{
    CamWindowForm form;
    form.name = QString::fromLatin1(TfrmPrivateCam::FormName);
    form.className = QStringLiteral("TfrmPrivateCam");
    form.title = QStringLiteral("My Cam (Private)");
    form.kind = CamWindowKind::Private;
    form.pauseCaption = QStringLiteral("Pause");
    form.statusPanels = {0};
    form.clientSize = QSize(249, 229);
    return form;
}

// A bar of nine steps with its caption above and the words for both ends below.
QSlider* AddBar(QGridLayout* grid, int column, const QString& caption, const QString& left,
                const QString& right, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setAlignment(Qt::AlignHCenter);
    auto* bar = new QSlider(Qt::Horizontal, parent);
    // Range 0..8 gives the nine steps, and a page step of 1 makes a click in the groove move a
    // single step.
    bar->setRange(0, 8);
    bar->setPageStep(1);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setTickInterval(1);
    auto* ends = new QHBoxLayout;
    ends->addWidget(new QLabel(left, parent));
    ends->addStretch(1);
    ends->addWidget(new QLabel(right, parent));
    grid->addWidget(label, 0, column);
    grid->addWidget(bar, 1, column);
    grid->addLayout(ends, 2, column);
    return bar;
}

} // namespace

TfrmPrivateCam::TfrmPrivateCam(const MemberContext& ctx, PrivateCamHost& host, QWidget* owner)
    : TCamWindow(ctx, host, PrivateCamForm(), owner), m_privateHost(host),
      m_server(*this, ctx.timings.camIdleMs, ctx.timings.camStatsMs)
{
    BuildPrivatePages();
    // An override is not reached from the base class constructor, so the starting size's quality
    // is put on the bar here, once BuildPrivatePages has made it.
    ImageSizeApplied(CamSizeFor(FImageWidth));
    SetSender(m_server);

    // The capture tick runs from the start, at the speed bar's pace.
    connect(SpeedBar, &QSlider::valueChanged, this, &TfrmPrivateCam::SpeedBarChange);
    // Whether or not this emits valueChanged, the interval set on the next line is the one that
    // stands until the bar is moved.
    SpeedBar->setValue(SpeedBarStartPosition);
    CamTime.setInterval(PrivateCamStartIntervalMs);
    CamTime.start();

    ListTime.setInterval(ListRefreshMs);
    connect(&ListTime, &QTimer::timeout, this, &TfrmPrivateCam::ListTimeTimer);
    ListTime.start();
}

TfrmPrivateCam::~TfrmPrivateCam()
{
    ListTime.stop();
}

void TfrmPrivateCam::BuildPrivatePages()
{
    // This window's pages read "Settings" and "Text".
    PageControl->setTabText(1, QStringLiteral("Settings"));
    PageControl->setTabText(2, QStringLiteral("Text"));

    QWidget* settings = PageControl->widget(1);
    auto* bars = new QGridLayout;
    bars->setHorizontalSpacing(8);
    bars->setVerticalSpacing(0);
    TrackQuality = AddBar(bars, 0, QStringLiteral("Broadcast Quality"), QStringLiteral("Worst"),
                          QStringLiteral("Best"), settings);
    TrackQuality->setObjectName(QStringLiteral("TrackQuality"));
    SpeedBar = AddBar(bars, 1, QStringLiteral("Broadcast Speed"), QStringLiteral("Fast"),
                      QStringLiteral("Slow"), settings);
    SpeedBar->setObjectName(QStringLiteral("SpeedBar"));
    SpeedBar->setToolTip(QStringLiteral("Adjust Broadcast Speed"));
    SettingsLayout()->addLayout(bars);
    SettingsLayout()->addStretch(1);
    connect(TrackQuality, &QSlider::valueChanged, this, &TfrmPrivateCam::TrackQualityChange);

    // Added after the shared window's tabs, so the Viewers page is the last one.
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    ListView = new QTreeWidget(page);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setColumnCount(1);
    ListView->setHeaderLabels({QStringLiteral("Current Viewers")});
    ListView->setHeaderHidden(true);
    ListView->setRootIsDecorated(false);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    // A custom menu lets the handler below relabel and enable Disconnect for the current selection
    // before the menu opens.
    ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(ListView);
    PageControl->addTab(page, QStringLiteral("Viewers"));

    PopList = new QMenu(this);
    PopList->setObjectName(QStringLiteral("PopList"));
    Disconnect1 = PopList->addAction(QStringLiteral("Disconnect"));
    Disconnect1->setObjectName(QStringLiteral("Disconnect1"));
    // Stays disabled until PopListPopup finds a selected viewer.
    Disconnect1->setEnabled(false);
    connect(Disconnect1, &QAction::triggered, this, &TfrmPrivateCam::Disconnect1Click);
    connect(ListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopListPopup();
        PopList->popup(ListView->viewport()->mapToGlobal(at));
    });
}

bool TfrmPrivateCam::StartCamServer()
{
    return m_server.StartCamServer(m_privateHost.CamListenPort());
}

void TfrmPrivateCam::AllowViewer(const QString& user, const NetAddress& address)
{
    m_server.AllowViewer(user, address);
}

void TfrmPrivateCam::ImageSizeApplied(const CamSizeEntry& entry)
{
    if (TrackQuality)
        TrackQuality->setValue(entry.privateTrackPosition);
}

void TfrmPrivateCam::TrackQualityChange(int position)
{
    Video().SetJPEGQuality(TrackQualityToJpeg(position));
}

void TfrmPrivateCam::SpeedBarChange(int position)
{
    // The new pace applies at once, also to the running tick.
    CamTime.setInterval(SpeedBarToInterval(position));
}

// --- Viewers -----------------------------------------------------------------------------------

void TfrmPrivateCam::ListTimeTimer()
{
    RefreshViewerList();
}

void TfrmPrivateCam::RefreshViewerList()
{
    // Updates are off during the clear and refill so the list is redrawn once; the clear also
    // drops any selection, so each refresh deselects the viewer.
    ListView->setUpdatesEnabled(false);
    ListView->clear();
    for (const QString& name : m_server.ViewerNames())
        ListView->addTopLevelItem(new QTreeWidgetItem(QStringList{name}));
    ListView->setUpdatesEnabled(true);
}

QString TfrmPrivateCam::SelectedViewerName() const
{
    const QList<QTreeWidgetItem*> selected = ListView->selectedItems();
    // At most one item can be selected; none gives an empty name, which DisconnectViewer ignores.
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

void TfrmPrivateCam::PopListPopup()
{
    const QString name = SelectedViewerName();
    // With "bob" selected the entry reads "Disconnect bob"; with nothing selected it reads
    // "Disconnect" and is disabled.
    Disconnect1->setText(name.isEmpty() ? QStringLiteral("Disconnect")
                                        : QStringLiteral("Disconnect ") + name);
    Disconnect1->setEnabled(!name.isEmpty());
}

void TfrmPrivateCam::Disconnect1Click()
{
    // Reads the selection at click time, so a refresh between the popup and the click leaves an
    // empty name and nothing happens.
    DisconnectViewer(SelectedViewerName());
}

void TfrmPrivateCam::DisconnectViewer(const QString& name)
{
    if (!name.isEmpty())
        m_server.DisconnectViewer(name);
}

// --- What the server asks of the window --------------------------------------------------------

void TfrmPrivateCam::SetStatus(const QString& text)
{
    TCamWindow::SetStatus(text);
}

void TfrmPrivateCam::AddLogLine(const QString& text)
{
    TCamWindow::AddLog(text);
}

void TfrmPrivateCam::LogError(const QString& text)
{
    // Errors go to the main window's host, not into this window's log.
    m_privateHost.LogError(text);
}

void TfrmPrivateCam::ErrorBeep()
{
    // The sounds service may be absent, in which case no beep is made.
    if (m_ctx.sounds)
        m_ctx.sounds->beep();
}

void TfrmPrivateCam::CamServerClosed()
{
    // Only the capture tick stops; the viewer list timer keeps running.
    CamTime.stop();
}
