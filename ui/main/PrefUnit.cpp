/*
 * Implements the preferences dialog: a fixed-size window with a tree of page names on the left and
 * a stack of pages on the right. The pages are added in the same order as the tree's nodes, so a
 * node's index is its page's index. The constructor builds every widget, fills the widgets from
 * the host's current options and the settings store, and only then connects the signals. The font
 * choices are mirrored into FFace, FColor, FSize and FStyle; these drive the example text, and
 * they are what OK saves. OK checks the six endpoint edits, writes every value through TReg and
 * makes the host reload its settings. The friend and block pages change the data module at once,
 * without waiting for OK, and the dialog deletes itself when closed.
 */
#include "ui/main/PrefUnit.h"

#include "conversation/ColorText.h"
#include "conversation/ConversationLooks.h"
#include "conversation/FontSpec.h"
#include "core/DataUnit.h"
#include "core/RegDataUnit.h"
#include "platform/Prompts.h"
#include "ui/conversation/ColorBox.h"
#include "ui/conversation/ConversationView.h"
#include "ui/main/MainWidgets.h"
#include "ui/platform/WindowFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

// Section names in the settings store. The Server section's value names come from kEndpoints.
const QString kServer = QStringLiteral("Server");
const QString kGeneral = QStringLiteral("General");
const QString kWebCam = QStringLiteral("WebCam");
const QString kFonts = QStringLiteral("Fonts");
const QString kCaption = QStringLiteral("My Preferences");

// The dialog's fixed size, applied in BuildForm.
constexpr int kClientWidth = 466;
constexpr int kClientHeight = 331;
constexpr int kTreeWidth = 130;
// Longer than any host name; what a member types is bounded.
constexpr int kEndpointMaxLength = 255;

// Values used when the store holds none. kDefaultTheme is also the theme list's fallback index.
const QString kDefaultFace = QStringLiteral("Verdana");
const QString kDefaultColor = QStringLiteral("clBlack");
constexpr int kDefaultSize = 10;
constexpr int kDefaultTheme = 1;

// One row per endpoint edit. Port rows are checked as numbers from 1 to 65535 and stored as typed;
// the other rows must not be blank and are stored trimmed.
struct EndpointField
{
    const char* objectName;
    const char* valueName; // under "Server"
    const char* caption;
    const char* name; // in the refusal message
    bool port;
};

// The rows are indexed by TfrmPref::Endpoint, both here and in Edits, so their order must follow
// that enum: kEndpoints[epCamPort] describes the cam port edit.
constexpr EndpointField kEndpoints[TfrmPref::EndpointCount] = {
    {"EditServerIP", "IP", "When connecting to the server, use this address.", "server address",
     false},
    {"EditServerPort", "Port", "When connecting to the server, use this port.", "server port",
     true},
    {"EditCamIP", "CamIP", "When connecting to the cam server, use this address.",
     "cam server address", false},
    {"EditCamPort", "CamPort", "When connecting to the cam server, use this port.",
     "cam server port", true},
    {"EditCamListenPort", "CamListenPort",
     "Use this port for listening with private cam broadcasts.", "private cam listening port",
     true},
    {"EditListenPort", "ListenPort",
     "Use this port for listening with private chats and other requests.", "listening port", true},
};

// epListenPort, and the EndpointCount bound that the switch must list, both fall through to
// FListenPort.
QString endpointValue(const MainSettings& s, TfrmPref::Endpoint field)
{
    switch (field) {
    case TfrmPref::epServerIP:
        return s.FServerIP;
    case TfrmPref::epServerPort:
        return s.FServerPort;
    case TfrmPref::epCamIP:
        return s.FCamIP;
    case TfrmPref::epCamPort:
        return s.FCamPort;
    case TfrmPref::epCamListenPort:
        return s.FCamListenPort;
    case TfrmPref::epListenPort:
    case TfrmPref::EndpointCount:
        break;
    }
    return s.FListenPort;
}

QLabel* pageText(const QString& text, QWidget* parent, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

QComboBox* makeList(const char* name, const QStringList& items, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->addItems(items);
    return combo;
}

// A check box's caption that wraps within the page, as a plain check box's does not; a click
// on it toggles the box.
class CheckCaption : public QLabel
{
public:
    CheckCaption(const QString& text, QCheckBox* box, QWidget* parent)
        : QLabel(text, parent), m_box(box)
    {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a release inside the label toggles the box, so a press dragged off the caption does
        // nothing; the event is still passed on to QLabel.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_box->click();
        QLabel::mouseReleaseEvent(event);
    }

private:
    QCheckBox* m_box;
};

// A check box with its caption; returns the row to lay out.
QWidget* checkRow(QCheckBox*& check, const char* name, const QString& caption, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    // No margins, so the row lines up with the page's other widgets; the box is aligned to the top
    // so it stays beside the first line of a wrapped caption.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    check = new QCheckBox(row);
    check->setObjectName(QLatin1String(name));
    // The box has no text of its own, so the caption is given to it as its accessible name.
    check->setAccessibleName(caption);
    layout->addWidget(check, 0, Qt::AlignTop);
    layout->addWidget(new CheckCaption(caption, check, row), 1);
    return row;
}

QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // With auto-default off, focusing a button does not make it the default, so Enter keeps going
    // to OK, which BuildForm sets as the default.
    button->setAutoDefault(false);
    return button;
}

// A stored index that names an entry of the list, else the list's default entry.
int indexOr(int stored, int count, int def)
{
    // Example: a stored 7 for a list of 4 entries, or a stored -1, gives def.
    return stored >= 0 && stored < count ? stored : def;
}

// The selected entry's index; a list is never left without one, but a write of -1 would
// break every reader of the value.
int listIndex(const QComboBox* combo, int def)
{
    return combo->currentIndex() >= 0 ? combo->currentIndex() : def;
}

// Selects the entry with that text; a value the list lacks is added in its sorted place, so
// the member sees what is stored and OK keeps it.
void selectOrInsert(QComboBox* combo, const QString& text,
                    const std::function<bool(const QString&, const QString&)>& before)
{
    // The exact, case-sensitive match is tried first, then a case-insensitive one, so a stored
    // "verdana" selects a listed "Verdana" instead of adding a second entry.
    int at = combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (at < 0)
        at = combo->findText(text, Qt::MatchFixedString);
    if (at < 0) {
        at = 0;
        // The text goes before the first item it does not sort after. Example: sizes 8, 10, 12,
        // 14, 18 and a stored 11 put "11" at index 2.
        while (at < combo->count() && before(combo->itemText(at), text))
            ++at;
        combo->insertItem(at, text);
    }
    combo->setCurrentIndex(at);
}

} // namespace

TfrmPref::TfrmPref(MemberContext& ctx, PrefHost& host, QWidget* owner)
    : QDialog(owner), m_ctx(ctx), m_host(host)
{
    setObjectName(QStringLiteral("frmPref"));
    setWindowTitle(kCaption);
    SetDialogFrame(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // Order matters: the widgets must exist before LoadValues fills them, and the signals are
    // connected only afterwards, so loading neither fires the handlers nor overwrites the F*
    // values. UpdateExampleFont then draws the loaded font once.
    BuildForm();
    LoadValues();
    UpdateExampleFont();

    connect(Tree, &QTreeWidget::currentItemChanged, this, [this] { TreeChange(); });
    // Each font control writes its value into the matching F* member and redraws the example from
    // all four members.
    connect(ComboFace, &QComboBox::currentIndexChanged, this, [this] {
        FFace = ComboFace->currentText();
        UpdateExampleFont();
    });
    connect(ComboColor, &TColorBox::colorChanged, this, [this](TColor color) {
        FColor = ColorToText(color);
        UpdateExampleFont();
    });
    connect(ComboSize, &QComboBox::currentIndexChanged, this, [this] {
        // Every entry of the size list is a number, including any entry that selectOrInsert adds
        // from QString::number.
        FSize = ComboSize->currentText().toInt(nullptr, 10);
        UpdateExampleFont();
    });
    connect(ComboStyle, &QComboBox::currentIndexChanged, this, [this] {
        FStyle = ComboStyle->currentIndex();
        UpdateExampleFont();
    });
    // The remove and unblock buttons are enabled only while a row is selected.
    connect(ListFr, &QListWidget::itemSelectionChanged, this,
            [this] { Button4->setEnabled(!ListFr->selectedItems().isEmpty()); });
    connect(ListBlock, &QListWidget::itemSelectionChanged, this,
            [this] { Button3->setEnabled(!ListBlock->selectedItems().isEmpty()); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    // Set after the connection, so TreeChange also shows the General page.
    Tree->setCurrentItem(Tree->topLevelItem(pgGeneral));
}

TfrmPref::~TfrmPref() = default;

// --- The form ----------------------------------------------------------------------------

void TfrmPref::BuildForm()
{
    setFixedSize(kClientWidth, kClientHeight);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(6);

    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setFixedWidth(kTreeWidth);
    Tree->setHeaderHidden(true);
    Tree->setRootIsDecorated(false);
    Tree->setIndentation(4);
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont treeFont(QStringLiteral("Verdana"));
    treeFont.setPixelSize(13);
    Tree->setFont(treeFont);
    // This order must match the pg* page numbers and the order in which PageControl's pages are
    // added below, because TreeChange uses a node's index as the page index.
    for (const char* node : {"General", "Themes", "Fonts", "Webcam", "Servers", "Listening Ports",
                             "Friends", "Blocking"})
        Tree->addTopLevelItem(new QTreeWidgetItem(QStringList(QLatin1String(node))));
    root->addWidget(Tree);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    root->addLayout(right, 1);

    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setFrameShape(QFrame::StyledPanel);
    PageControl->addWidget(BuildGeneralPage());
    PageControl->addWidget(BuildThemesPage());
    PageControl->addWidget(BuildFontsPage());
    PageControl->addWidget(BuildWebcamPage());
    // The inclusive ranges epServerIP..epCamPort and epCamListenPort..epListenPort split the six
    // edits between the two pages; CheckEndpoints uses the same split to show the page of a
    // refused field.
    PageControl->addWidget(
        BuildEndpointPage(epServerIP, epCamPort,
                          QStringLiteral("*** You should never have to change these items. ***")));
    PageControl->addWidget(
        BuildEndpointPage(epCamListenPort, epListenPort,
                          QStringLiteral("You may need to change these items for your firewall or "
                                         "router configuration.")));
    // BuildListPage stores the new list and button in the members passed to it.
    PageControl->addWidget(
        BuildListPage(ListFr, Button4, QStringLiteral("ListFr"),
                      QStringLiteral("Here you can remove users from your friends list."),
                      QStringLiteral("Button4"), QStringLiteral("Remove From List")));
    PageControl->addWidget(
        BuildListPage(ListBlock, Button3, QStringLiteral("ListBlock"),
                      QStringLiteral("Here you can unblock users that you have on your blocked "
                                     "list."),
                      QStringLiteral("Button3"), QStringLiteral("Unblock User")));
    right->addWidget(PageControl, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = makeButton(QStringLiteral("Button1"), QStringLiteral("OK"), this);
    Button2 = makeButton(QStringLiteral("Button2"), QStringLiteral("Cancel"), this);
    Button1->setDefault(true);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    right->addLayout(buttons);
}

QWidget* TfrmPref::BuildGeneralPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        pageText(QStringLiteral("When KIV Messenger opens, start with this tab on top."), page));
    ComboTab = makeList("ComboTab",
                        {QStringLiteral("Online Tab"), QStringLiteral("Cams Tab"),
                         QStringLiteral("Chat Rooms Tab"), QStringLiteral("Friends Tab")},
                        page);
    layout->addWidget(ComboTab);
    layout->addSpacing(6);
    layout->addWidget(
        pageText(QStringLiteral("When receiving Private Messages, show message as:"), page));
    ComboPM = makeList("ComboPM",
                       {QStringLiteral("Normal window on my desktop."),
                        QStringLiteral("Flashing window minimized to the task bar.")},
                       page);
    layout->addWidget(ComboPM);
    layout->addSpacing(6);
    layout->addWidget(checkRow(CheckClose, "CheckClose",
                               QStringLiteral("Shutdown KIV Messenger when closing main window."),
                               page));
    layout->addWidget(checkRow(CheckKIVTop, "CheckKIVTop",
                               QStringLiteral("Keep KIV Messenger window on top of other windows."),
                               page));
    layout->addStretch(1);
    return page;
}

QWidget* TfrmPref::BuildThemesPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(pageText(
        QStringLiteral("Use this theme as my default theme for messaging and chats."), page));
    QStringList themes;
    // n runs from 0 through ThemeCount inclusive, so the list has ThemeCount + 1 entries and an
    // entry's index is its theme number.
    for (int n = 0; n <= ThemeCount; ++n)
        themes << ThemeCaption(n);
    ComboTheme = makeList("ComboTheme", themes, page);
    layout->addWidget(ComboTheme);
    layout->addStretch(1);
    return page;
}

QWidget* TfrmPref::BuildFontsPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setVerticalSpacing(2);
    const auto caption = [page](const QString& text) { return pageText(text, page); };

    ComboFace = makeList("ComboFace", FontFamilyNames(QFontDatabase::families()), page);
    ComboColor = new TColorBox(m_ctx.prompts, page);
    ComboColor->setObjectName(QStringLiteral("ComboColor"));
    ComboStyle = makeList("ComboStyle",
                          {QStringLiteral("Plain"), QStringLiteral("Bold"),
                           QStringLiteral("Italic"), QStringLiteral("Bold & Italic")},
                          page);
    ComboSize = makeList("ComboSize",
                         {QStringLiteral("8"), QStringLiteral("10"), QStringLiteral("12"),
                          QStringLiteral("14"), QStringLiteral("18")},
                         page);
    // Both top lists get the same minimum width of 12 characters.
    for (QComboBox* combo : {ComboFace, static_cast<QComboBox*>(ComboColor)})
        combo->setMinimumContentsLength(12);

    grid->addWidget(caption(QStringLiteral("Font Name:")), 0, 0);
    grid->addWidget(caption(QStringLiteral("Font Color:")), 0, 1);
    grid->addWidget(ComboFace, 1, 0);
    grid->addWidget(ComboColor, 1, 1);
    grid->addWidget(caption(QStringLiteral("Font Style:")), 2, 0);
    grid->addWidget(caption(QStringLiteral("Font Size:")), 2, 1);
    grid->addWidget(ComboStyle, 3, 0);
    grid->addWidget(ComboSize, 3, 1);
    grid->setRowMinimumHeight(4, 4);

    grid->addWidget(
        checkRow(CheckFont, "CheckFont",
                 QStringLiteral("Over-ride the fonts of other users in chats and messaging."),
                 page),
        5, 0, 1, 2);

    MemoEx = new QPlainTextEdit(QStringLiteral("Example Text"), page);
    MemoEx->setObjectName(QStringLiteral("MemoEx"));
    MemoEx->setReadOnly(true);
    // Read-only and without focus, so the example text is not a tab stop.
    MemoEx->setFocusPolicy(Qt::NoFocus);
    MemoEx->setLineWrapMode(QPlainTextEdit::NoWrap);
    grid->addWidget(MemoEx, 6, 0, 1, 2);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* TfrmPref::BuildWebcamPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(checkRow(CheckMyCam, "CheckMyCam",
                               QStringLiteral("Keep My Cam window on top when broadcasting."),
                               page));
    layout->addWidget(checkRow(CheckCamTop, "CheckCamTop",
                               QStringLiteral("Keep other user cams on top when viewing."), page));
    layout->addWidget(checkRow(
        CheckRequest, "CheckRequest",
        QStringLiteral("When broadcasting public cam, require permission to view."), page));
    layout->addStretch(1);
    return page;
}

QWidget* TfrmPref::BuildEndpointPage(Endpoint first, Endpoint last, const QString& note)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(2);
    layout->addWidget(pageText(note, page, true));
    // Both ends are included, and each edit is stored in Edits at its endpoint index.
    for (int i = first; i <= last; ++i) {
        layout->addSpacing(6);
        const EndpointField& f = kEndpoints[i];
        layout->addWidget(pageText(QLatin1String(f.caption), page));
        auto* edit = new QLineEdit(page);
        edit->setObjectName(QLatin1String(f.objectName));
        edit->setMaxLength(kEndpointMaxLength);
        // Port edits are narrower, since a valid port has at most 5 digits.
        if (f.port)
            edit->setMaximumWidth(80);
        layout->addWidget(edit);
        Edits[i] = edit;
    }
    layout->addStretch(1);
    return page;
}

QWidget* TfrmPref::BuildListPage(QListWidget*& list, QPushButton*& button, const QString& name,
                                 const QString& text, const QString& buttonName,
                                 const QString& caption)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(pageText(text, page));
    list = new QListWidget(page);
    list->setObjectName(name);
    // Single selection: the button handlers act on the first selected item only.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(list, 1);
    button = makeButton(buttonName, caption, page);
    // Disabled until a row is selected.
    button->setEnabled(false);
    layout->addWidget(button, 0, Qt::AlignRight);
    return page;
}

// --- Values ------------------------------------------------------------------------------

void TfrmPref::LoadValues()
{
    // The tab, the PM type, stay-on-top and the endpoints come from the host's current options;
    // every other value is read from the store.
    const MainSettings& s = m_host.CurrentOptions();
    // A value that cannot be read is logged by the store and shows its default.
    const TReg reg(m_ctx, [this](const QString& text) { Log(text); });

    ComboTab->setCurrentIndex(indexOr(s.FOpenTab, ComboTab->count(), 0));
    ComboPM->setCurrentIndex(indexOr(s.FPMType, ComboPM->count(), 0));
    // The stored choice: starting the updater makes this run's close a real one without
    // changing it.
    CheckClose->setChecked(reg.ReadBool(kGeneral, QStringLiteral("QuickClose"), false));
    CheckKIVTop->setChecked(s.FStayOnTop);

    // A theme number outside the list falls back to kDefaultTheme.
    ComboTheme->setCurrentIndex(
        indexOr(reg.ReadInteger(kFonts, QStringLiteral("DefaultTheme"), kDefaultTheme),
                ComboTheme->count(), kDefaultTheme));

    // A name stored with its foundry's tag is shown, and stored again, as its family.
    FFace = FontFamilyName(reg.ReadString(kFonts, QStringLiteral("Overface"), kDefaultFace));
    if (!FFace.isEmpty()) {
        // The comparison ignores case, so an added face lands in the alphabetical order of the
        // installed names.
        selectOrInsert(ComboFace, FFace, [](const QString& item, const QString& face) {
            return item.compare(face, Qt::CaseInsensitive) < 0;
        });
    }

    FColor = reg.ReadString(kFonts, QStringLiteral("Overcolor"), kDefaultColor);
    // Colour text that does not parse is logged, and both FColor and the colour box fall back to
    // black.
    std::optional<TColor> color = ColorFromText(FColor);
    if (!color) {
        Log(QStringLiteral("Settings: %1\\Overcolor: \"%2\" is not a colour").arg(kFonts, FColor));
        FColor = kDefaultColor;
        color = clBlack;
    }
    ComboColor->SetSelected(*color);

    FSize = reg.ReadInteger(kFonts, QStringLiteral("Oversize"), kDefaultSize);
    // Comparing as numbers puts a stored 9 between 8 and 10; comparing as text would put it after
    // 18.
    selectOrInsert(ComboSize, QString::number(FSize), [](const QString& item, const QString& size) {
        return item.toInt() < size.toInt();
    });

    FStyle = reg.ReadInteger(kFonts, QStringLiteral("Overstyle"), fsPlain);
    // Any other value draws plain, as the list then shows it.
    if (FStyle < fsPlain || FStyle > fsBoldItalic)
        FStyle = fsPlain;
    // The style codes fsPlain..fsBoldItalic map by index onto the list's four entries.
    ComboStyle->setCurrentIndex(FStyle);
    CheckFont->setChecked(reg.ReadBool(kFonts, QStringLiteral("OverRide"), false));

    CheckMyCam->setChecked(reg.ReadBool(kWebCam, QStringLiteral("MyCamTop"), false));
    CheckCamTop->setChecked(reg.ReadBool(kWebCam, QStringLiteral("UserCamTop"), false));
    CheckRequest->setChecked(reg.ReadBool(kWebCam, QStringLiteral("MustRequest"), false));

    // The endpoint edits show the host's current options, not the store.
    for (int i = 0; i < EndpointCount; ++i)
        Edits[i]->setText(endpointValue(s, Endpoint(i)));

    FillFriends();
    FillBlocked();
}

void TfrmPref::FillFriends()
{
    // Clearing removes the selection without emitting itemSelectionChanged for it, so the button
    // is disabled here.
    ListFr->clear();
    ListFr->addItems(m_host.DataMod().FriendNames());
    Button4->setEnabled(false);
}

void TfrmPref::FillBlocked()
{
    ListBlock->clear();
    ListBlock->addItems(m_host.DataMod().BlockedNames());
    Button3->setEnabled(false);
}

void TfrmPref::UpdateExampleFont()
{
    FontDesc example;
    example.face = FFace;
    // Colour text that does not parse draws in black.
    example.color = ColorFromText(FColor, clBlack);
    example.size = FSize;
    ApplyStyleCode(example, FStyle);
    // A face the machine lacks falls back as Qt chooses; FFace keeps the name.
    MemoEx->setFont(ToQFont(example));
    QPalette pal = MemoEx->palette();
    // The colour goes through the palette's Text role, which the plain text edit uses for all of
    // its text.
    pal.setColor(QPalette::Text, QColor::fromRgb(ColorToRgb(example.color)));
    MemoEx->setPalette(pal);
}

// --- Events ------------------------------------------------------------------------------

void TfrmPref::showEvent(QShowEvent* event)
{
    // Only the first show that comes from the program resets the page and centres the dialog.
    // Spontaneous shows from the window system, such as a restore from minimised, keep the current
    // page and position.
    if (!event->spontaneous() && !m_placed) {
        m_placed = true;
        Tree->setCurrentItem(Tree->topLevelItem(pgGeneral));
        PageControl->setCurrentIndex(pgGeneral);
        CentreOnDesktop(this, parentWidget());
    }
    QDialog::showEvent(event);
}

void TfrmPref::TreeChange()
{
    // -1 when no node is current; the page then stays as it is.
    const int page = Tree->indexOfTopLevelItem(Tree->currentItem());
    if (page >= 0)
        PageControl->setCurrentIndex(page);
}

void TfrmPref::Button1Click()
{
    // The check runs before any write, so a refused field saves nothing.
    if (!CheckEndpoints())
        return;
    // After a failed save the dialog stays open, but the values the store accepted are already
    // written and the host has reloaded them.
    if (!SaveSettings()) {
        m_ctx.prompts->message(this, kCaption,
                               QStringLiteral("Your preferences could not be saved."),
                               Prompts::Icon::Error, Prompts::Buttons::Ok);
        return;
    }
    // WA_DeleteOnClose makes this close also delete the dialog.
    close();
}

void TfrmPref::Button2Click()
{
    // Cancel writes nothing; removals and unblocks done on the list pages stay done.
    close();
}

void TfrmPref::Button4Click()
{
    const QList<QListWidgetItem*> selected = ListFr->selectedItems();
    if (selected.isEmpty())
        return;
    // The removal takes effect at once; the list is rebuilt from the data module and the main
    // window's friend tree is rebuilt too.
    m_host.DataMod().RemoveFriend(selected.first()->text());
    FillFriends();
    m_host.RebuildFriendTree();
}

void TfrmPref::Button3Click()
{
    const QList<QListWidgetItem*> selected = ListBlock->selectedItems();
    if (selected.isEmpty())
        return;
    m_host.DataMod().Unblock(selected.first()->text());
    // Only the list is refilled here; the host is not asked to rebuild anything.
    FillBlocked();
}

// --- OK ----------------------------------------------------------------------------------

QString TfrmPref::EndpointName(Endpoint field)
{
    return QLatin1String(kEndpoints[field].name);
}

QString TfrmPref::CheckEndpoint(Endpoint field, const QString& text)
{
    // Address fields only need some text other than blanks.
    if (!kEndpoints[field].port) {
        if (text.trimmed().isEmpty())
            return QStringLiteral("Please enter the %1.").arg(EndpointName(field));
        return {};
    }
    // Digits only: the text is stored as typed, and every reader takes it as a number.
    bool digits = !text.isEmpty() && text.size() <= 5;
    for (const QChar c : text)
        digits = digits && c >= u'0' && c <= u'9';
    const int number = digits ? text.toInt() : 0;
    if (number < 1 || number > 65535)
        return QStringLiteral("The %1 must be a number from 1 to 65535.").arg(EndpointName(field));
    return {};
}

bool TfrmPref::CheckEndpoints()
{
    for (int i = 0; i < EndpointCount; ++i) {
        const QString refusal = CheckEndpoint(Endpoint(i), Edits[i]->text());
        if (refusal.isEmpty())
            continue;
        // Only the first refused field in enum order is reported. Its page is shown, and its text
        // is selected so that typing replaces it.
        const int page = i <= epCamPort ? pgServers : pgListeningPorts;
        Tree->setCurrentItem(Tree->topLevelItem(page));
        m_ctx.prompts->message(this, kCaption, refusal, Prompts::Icon::Warning,
                               Prompts::Buttons::Ok);
        Edits[i]->setFocus();
        Edits[i]->selectAll();
        return false;
    }
    return true;
}

bool TfrmPref::SaveSettings()
{
    TReg reg(m_ctx, [this](const QString& text) { Log(text); });
    // Every value is tried: one the store refuses (logged) does not lose the others.
    bool saved = true;
    for (int i = 0; i < EndpointCount; ++i) {
        // A blank typed or pasted around a server's name would make it a name no lookup finds.
        const QString text = kEndpoints[i].port ? Edits[i]->text() : Edits[i]->text().trimmed();
        saved &= reg.WriteString(kServer, QLatin1String(kEndpoints[i].valueName), text);
    }
    // listIndex gives a fallback in place of -1, so the stored index is always 0 or above.
    saved &= reg.WriteInteger(kGeneral, QStringLiteral("OpenTab"), listIndex(ComboTab, 0));
    saved &= reg.WriteInteger(kGeneral, QStringLiteral("PMType"), listIndex(ComboPM, 0));
    saved &= reg.WriteBool(kGeneral, QStringLiteral("QuickClose"), CheckClose->isChecked());
    saved &= reg.WriteBool(kGeneral, QStringLiteral("KIVTop"), CheckKIVTop->isChecked());
    saved &= reg.WriteBool(kWebCam, QStringLiteral("MyCamTop"), CheckMyCam->isChecked());
    saved &= reg.WriteBool(kWebCam, QStringLiteral("UserCamTop"), CheckCamTop->isChecked());
    saved &= reg.WriteBool(kWebCam, QStringLiteral("MustRequest"), CheckRequest->isChecked());
    saved &= reg.WriteInteger(kFonts, QStringLiteral("DefaultTheme"),
                              listIndex(ComboTheme, kDefaultTheme));
    saved &= reg.WriteBool(kFonts, QStringLiteral("OverRide"), CheckFont->isChecked());
    // FFace and FColor are saved rather than the lists' text; the change handlers keep them equal
    // to the member's choice.
    saved &= reg.WriteString(kFonts, QStringLiteral("Overface"), FFace);
    saved &= reg.WriteString(kFonts, QStringLiteral("Overcolor"), FColor);
    saved &= reg.WriteInteger(kFonts, QStringLiteral("Oversize"), FSize);
    saved &= reg.WriteInteger(kFonts, QStringLiteral("Overstyle"), FStyle);
    // Also after a refused write: the main window follows what the store now holds.
    m_host.ReloadSettings();
    return saved;
}

void TfrmPref::Log(const QString& text) const
{
    // Settings errors go to the host's error log.
    m_host.LogError(text);
}
