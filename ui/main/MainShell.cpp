// The main window's form: panels, banner, trees, status bar, actions and menus.

#include "conversation/ColorText.h"
#include "ui/main/Main.h"
#include "ui/main/MainTrees.h"
#include "ui/main/MainWidgets.h"
#include "ui/platform/KnownPictures.h"
#include "ui/platform/RowImageDelegate.h"
#include "ui/platform/SteadyScrollBar.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kDesignWidth = 248;
constexpr int kDesignHeight = 407;
constexpr int kTreeImageSize = 16;

// Colours are kept as $00BBGGRR values; this turns one into something to draw with.
QColor fromTColor(TColor value)
{
    return QColor::fromRgb(ColorToRgb(value));
}

void paintBackground(QWidget* w, const QColor& colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// The face when the machine has it, else the application's own: looked up once per face, so
// that no widget pays for a search of the fonts for a stand-in. The installed families are
// compared directly: hasFamily() first runs the font configuration's alias rules, which cost
// a quarter of the program's start.
QString installedFace(const QString& face)
{
    static QHash<QString, QString> chosen;
    auto it = chosen.constFind(face);
    if (it == chosen.constEnd()) {
        const bool installed = QFontDatabase::families().contains(face, Qt::CaseInsensitive);
        it = chosen.insert(face, installed ? face : QApplication::font().family());
    }
    return *it;
}

// Every row of a tree keeps the place of its picture, also a row that has none (the friends'
// roots, an offline friend): the trees share one row height and their captions stand at one
// place, where a row without a picture was a line of text high with its caption at the edge.
class TreeRowDelegate : public RowImageDelegate
{
public:
    using RowImageDelegate::RowImageDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        RowImageDelegate::initStyleOption(option, index);
        option->features |= QStyleOptionViewItem::HasDecoration;
    }
};

// The tabs' captions, in the order of ContactTrees::Tree.
constexpr const char* kTreeTabs[] = {"Online", "Cams", "Chat", "Friends"};

QTreeWidget* makeTree(const QString& name, QWidget* parent)
{
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(name);
    tree->setHeaderHidden(true);
    // Left unset, the first layout measures the widest character of the tree's font for it, and
    // so loads that font before anything is drawn in it; one picture is the least a row shows.
    tree->header()->setMinimumSectionSize(kTreeImageSize);
    tree->setColumnCount(1);
    tree->setIndentation(19);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setIconSize(QSize(kTreeImageSize, kTreeImageSize));
    QFont font(installedFace("Verdana"), 8);
    font.setBold(false); // not the tabs' bold
    tree->setFont(font);
    // Every row is one line of the same font, so the view need not measure each.
    tree->setUniformRowHeights(true);
    // The models order the children as a person reads them; the widget must not re-sort.
    tree->setSortingEnabled(false);
    // A refresh moves rows more than it changes them: rows drawn before are copied.
    tree->setItemDelegate(new TreeRowDelegate(tree));
    tree->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, tree));
    tree->setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal, tree));
    return tree;
}

} // namespace

void TfrmMain::BuildForm()
{
    setWindowTitle("KIV Messenger (Offline)");
    // The window shows the program's icon, which the application sets for all its windows.
    setMinimumSize(kDesignWidth, kDesignHeight);
    setMaximumWidth(kDesignWidth);
    resize(kDesignWidth, kDesignHeight);
    paintBackground(this, fromTColor(clKivForm));

    BuildActions();

    // The background under the panels.
    auto* client = new RoundedBackground(fromTColor(clKivPanel), this);
    client->setObjectName("PBMain");
    paintBackground(client, fromTColor(clKivForm));
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(2, 2, 2, 0);
    layout->setSpacing(2);

    PMain = new ClickPanel(client);
    PMain->setObjectName("PMain");
    PMain->setCaption("Log On");
    QFont link = PMain->font();
    link.setBold(true);
    link.setUnderline(true);
    link.setPointSize(link.pointSize() + 2);
    PMain->setCaptionFont(link, Qt::blue);
    PMain->setCursor(Qt::PointingHandCursor);
    connect(PMain, &ClickPanel::clicked, this, [this] { ActionConnectExecute(); });
    layout->addWidget(PMain, 1);

    auto* panelLayout = new QVBoxLayout(PMain);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    PImg = new QWidget(PMain);
    PImg->setObjectName("PImg");
    auto* imgLayout = new QVBoxLayout(PImg);
    imgLayout->setContentsMargins(0, 2, 0, 2);
    ImgUrl = new QLabel(PImg);
    ImgUrl->setObjectName("ImgUrl");
    ImgUrl->setFixedHeight(40);
    ImgUrl->setAlignment(Qt::AlignCenter);
    ImgUrl->setCursor(Qt::PointingHandCursor);
    ImgUrl->installEventFilter(this);
    imgLayout->addWidget(ImgUrl);
    panelLayout->addWidget(PImg);

    // The lists' panel; its tab control and trees are made on first use (BuildLists).
    PLists = new QWidget(PMain);
    PLists->setObjectName("PLists");
    auto* listsLayout = new QVBoxLayout(PLists);
    listsLayout->setContentsMargins(0, 0, 0, 0);
    PLists->setVisible(false);
    panelLayout->addWidget(PLists, 1);
    // While the lists are hidden the space below the banner is the log-on link.
    panelLayout->addStretch(0);

    Stat = new StatusPanels([this](int index) { return TreeImage(index); }, client);
    Stat->setObjectName("Stat");
    Stat->setPanelText(0, "Offline");
    layout->addWidget(Stat);

    setCentralWidget(client);
    BuildMenus();
}

void TfrmMain::BuildLists()
{
    if (m_lists.tabs)
        return;
    auto* tabs = new PageTabs(fromTColor(clKivForm), fromTColor(clKivPanel), PLists);
    tabs->setObjectName("PageControl1");
    QFont font(installedFace("Tahoma"), 8);
    font.setBold(true);
    tabs->setFont(font);
    tabs->setUsesScrollButtons(false);
    // Set before anything below asks for a tree, so that nothing comes back here.
    m_lists.tabs = tabs;
    // Until its tree is made, a tab holds an empty page.
    for (const char* caption : kTreeTabs)
        tabs->addTab(new QWidget(tabs), caption);
    PLists->layout()->addWidget(tabs);
    ShowDesignTrees();
    ShowStartTab();
    // The page shown first, and every page the member turns to, gets its tree then.
    ListTree(ContactTrees::Tree(tabs->currentIndex()));
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && index < 4)
            ListTree(ContactTrees::Tree(index));
    });
}

QTreeWidget* TfrmMain::ListTree(ContactTrees::Tree which)
{
    BuildLists();
    if (QTreeWidget* made = m_lists.trees[which])
        return made;
    static const char* const names[] = {"OnTree", "CamTree", "RoomTree", "FriendTree"};
    QTabWidget* tabs = m_lists.tabs;
    QTreeWidget* tree = makeTree(names[which], tabs);
    m_lists.trees[which] = tree;
    switch (which) {
    case ContactTrees::OnlineTree:
        AttachTreePopup(tree, PopOnline, &TfrmMain::UpdateOnlineActions);
        connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { OnTreeDblClick(); });
        break;
    case ContactTrees::CamTree:
        AttachTreePopup(tree, PopCams, &TfrmMain::UpdateCamActions);
        connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { CamTreeDblClick(); });
        break;
    case ContactTrees::RoomTree:
        connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { RoomTreeDblClick(); });
        break;
    case ContactTrees::FriendTree:
        AttachTreePopup(tree, PopFriends, &TfrmMain::UpdateFriendActions);
        connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { FriendTreeDblClick(); });
        break;
    }
    m_shownTrees[which] = TreeModel();
    FillTree(
        tree, m_wantedTrees[which], [this](int index) { return TreeIcon(index); },
        &m_shownTrees[which]);
    // The tree takes its empty page's place. The current tab moves away and back on the way:
    // nobody outside hears of it, and nothing is painted in between.
    const int index = int(which);
    const bool current = tabs->currentIndex() == index;
    QWidget* empty = tabs->widget(index);
    {
        const QSignalBlocker quiet(tabs);
        tabs->removeTab(index);
        tabs->insertTab(index, tree, kTreeTabs[index]);
        if (current)
            tabs->setCurrentIndex(index);
    }
    delete empty;
    return tree;
}

void TfrmMain::ShowStartTab()
{
    QTabWidget* tabs = m_lists.tabs;
    tabs->setCurrentIndex(m_startTab >= 0 && m_startTab < tabs->count() ? m_startTab : 0);
}

void TfrmMain::LoadTreeImages()
{
    const QPixmap strip = QPixmap::fromImage(BuiltInPicture(":/kiv/treeimgs.argb"));
    m_treeImgs.clear();
    if (strip.isNull() || strip.height() < kTreeImageSize) {
        LogError("Tree images: the built-in image list is missing");
        return;
    }
    for (int x = 0; x + kTreeImageSize <= strip.width(); x += kTreeImageSize)
        m_treeImgs << strip.copy(x, 0, kTreeImageSize, kTreeImageSize);
    m_treeIcons.clear();
    for (const QPixmap& image : m_treeImgs)
        m_treeIcons << QIcon(image);
}

void TfrmMain::LoadLook()
{
    LoadTreeImages();
    const QColor panel = fromTColor(clKivPanel);
    paintBackground(PLists, panel);
    paintBackground(PImg, panel);
    // The log-on panel starts with the offline look of a closed connection: its blue link
    // cannot be read on the dark panel colour.
    PMain->setColour(fromTColor(clKivForm));

    const QString logo = FAppDir + "logo.jpg";
    const QPixmap banner = KnownPixmap(logo);
    if (banner.isNull())
        LogError("Banner: cannot read \"" + logo + "\"");
    else
        ImgUrl->setPixmap(banner);
}

void TfrmMain::ShowSessionState(SessionState state)
{
    ShowSessionLook(state, false);
}

void TfrmMain::ShowSessionLook(SessionState state, bool restored)
{
    struct Look
    {
        const char* status;
        bool online; // the title, the light and the lists
        bool logOn, logOff;
    };
    // By SessionState.
    static constexpr Look looks[] = {
        {"Server connection closed", false, true, false}, // Offline
        {"Connecting to server...", false, true, false},  // Connecting
        {"Connected to server...", true, false, true},    // Connected
        {"Logging On...", true, false, true},             // LoggingOn
        {"Logged On...", true, false, true},              // LoggedOn
        {"Logon refused", false, true, true},             // Refused: its connection still open
    };
    const Look& look = looks[int(state)];
    QString status = QString::fromLatin1(look.status);
    if (state == SessionState::Offline && restored)
        status = QStringLiteral("Offline...");
    // Logged on, but no invitation can reach the listener (said in a notice once).
    if (state == SessionState::LoggedOn && m_unreachable)
        status = QStringLiteral("Unreachable on port %1").arg(m_listenerPort);
    SetStatus(status, 0);
    SetStatusImage(look.online ? TreeImage::StatusOnline : TreeImage::StatusOffline);
    setWindowTitle(m_settings.FUserName + (look.online ? " (Online)" : " (Offline)"));
    ActionConnect->setEnabled(look.logOn);
    ActionLogOff->setEnabled(look.logOff);
    PMain->setColour(look.online ? palette().button().color() : fromTColor(clKivForm));
    PMain->setCursor(look.online ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (look.online)
        BuildLists();
    PLists->setVisible(look.online);
}

void TfrmMain::SetStatus(const QString& text, int panel)
{
    Stat->setPanelText(panel, text);
}

void TfrmMain::SetStatusImage(int index)
{
    FStatusImage = index;
    Stat->setImage(index);
}
