// The send-file wizard.

#include "ui/conversation/FileWiz.h"

#include "conversation/TransferPackage.h"
#include "platform/Prompts.h"
#include "ui/platform/WindowFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 489;
constexpr int kHeight = 354;
constexpr int kSideWidth = 130;
constexpr int kButtonsTop = 316;

const QString NextCaption = QStringLiteral("Next >>");
const QString ClickNext = QStringLiteral("Click \"Next\" to continue...");

QLabel* WrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The wizard's side picture: the window colours with the program's icon.
QPixmap SidePicture(const QSize& size)
{
    QPixmap picture(size);
    QPainter p(&picture);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, QColor(0x00, 0x61, 0x96));
    fill.setColorAt(1, QColor(0xBE, 0xCE, 0xE4));
    p.fillRect(picture.rect(), fill);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        const int side = size.width() - 40;
        icon.paint(&p, QRect((size.width() - side) / 2, 24, side, side));
    }
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 2);
    p.setFont(font);
    p.drawText(QRect(0, size.height() - 90, size.width(), 60), Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("Send\nFiles"));
    return picture;
}

} // namespace

TfrmFileWiz::TfrmFileWiz(const MemberContext& ctx, FileWizHost& host, QWidget* owner)
    : QDialog(owner, Qt::Window), m_ctx(ctx), m_host(host)
{
    SetDialogFrame(this);
    setObjectName(QStringLiteral("frmFileWiz"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("File Transfer Wizard"));
    BuildForm();
    UpdateKindControls();
    PageCChange();
}

TfrmFileWiz::~TfrmFileWiz() = default;

QVBoxLayout* TfrmFileWiz::AddPage(const QString& name, int spacing, const QStringList& texts)
{
    auto* page = new QWidget(PageC);
    page->setObjectName(name);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    for (const QString& text : texts)
        column->addWidget(WrappedLabel(text, page));
    PageC->addWidget(page);
    return column;
}

void TfrmFileWiz::BuildForm()
{
    setFixedSize(kWidth, kHeight);

    auto* panel1 = new QFrame(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setGeometry(8, 8, kSideWidth, kButtonsTop - 24);
    panel1->setFrameShape(QFrame::StyledPanel);
    Image1 = new QLabel(panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(1, 1, panel1->width() - 2, panel1->height() - 2);
    Image1->setPixmap(SidePicture(Image1->size()));

    PageC = new QStackedWidget(this);
    PageC->setObjectName(QStringLiteral("PageC"));
    const int left = 8 + kSideWidth + 12;
    PageC->setGeometry(left, 12, kWidth - left - 12, kButtonsTop - 24);

    // Page 0: what the wizard does.
    AddPage(QStringLiteral("TabSheet1"), 12,
            {QStringLiteral("This wizard will help you send a file or files to another user. "
                            "Files are automatically compressed to make transfers as fast as "
                            "possible."),
             QStringLiteral("You can select any file type. You can also select an image to "
                            "send. Image transfers are limited to one file at a time, so they "
                            "can be automatically viewed when they are received. Images are not "
                            "compressed."),
             ClickNext})
        ->addStretch(1);

    // Page 1: the kind of transfer.
    QVBoxLayout* kinds =
        AddPage(QStringLiteral("TabSheet2"), 12,
                {QStringLiteral("Select the type of file transfer request you would like send. ")});
    QWidget* tab2 = kinds->parentWidget();
    RadioImg = new QRadioButton(QStringLiteral("I want to send an individual image file."), tab2);
    RadioImg->setObjectName(QStringLiteral("RadioImg"));
    RadioImg->setChecked(true);
    RadioButton1 =
        new QRadioButton(QStringLiteral("I want to send a file or group of files."), tab2);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    connect(RadioImg, &QRadioButton::clicked, this, &TfrmFileWiz::UpdateKindControls);
    connect(RadioButton1, &QRadioButton::clicked, this, &TfrmFileWiz::UpdateKindControls);
    kinds->addWidget(RadioImg);
    kinds->addWidget(RadioButton1);
    kinds->addWidget(WrappedLabel(ClickNext, tab2));
    kinds->addStretch(1);

    // Page 2: the picture, or the files and their compression.
    QVBoxLayout* choose = AddPage(QStringLiteral("TabSheet3"), 8, {});
    QWidget* tab3 = choose->parentWidget();
    LabImgText = WrappedLabel(
        QStringLiteral("Use the browse button below to select an image file to be sent. You will "
                       "be able to preview the files from the select dialog."),
        tab3);
    LabImgText->setObjectName(QStringLiteral("LabImgText"));
    LabFilesText = WrappedLabel(
        QStringLiteral("Use the browse button below to select a file or group of files to be "
                       "sent. All files will be automatically compressed after selection."),
        tab3);
    LabFilesText->setObjectName(QStringLiteral("LabFilesText"));
    choose->addWidget(LabImgText);
    choose->addWidget(LabFilesText);
    auto* pictureRow = new QHBoxLayout;
    EditImg = new QLineEdit(tab3);
    EditImg->setObjectName(QStringLiteral("EditImg"));
    EditImg->setReadOnly(true);
    ButBrowseImg = new QPushButton(QStringLiteral("Browse"), tab3);
    ButBrowseImg->setObjectName(QStringLiteral("ButBrowseImg"));
    ButBrowseImg->setAutoDefault(false);
    connect(ButBrowseImg, &QPushButton::clicked, this, &TfrmFileWiz::ButBrowseImgClick);
    pictureRow->addWidget(EditImg, 1);
    pictureRow->addWidget(ButBrowseImg);
    choose->addLayout(pictureRow);
    ButBrowseFiles = new QPushButton(QStringLiteral("Browse for File(s)"), tab3);
    ButBrowseFiles->setObjectName(QStringLiteral("ButBrowseFiles"));
    ButBrowseFiles->setAutoDefault(false);
    connect(ButBrowseFiles, &QPushButton::clicked, this, &TfrmFileWiz::ButBrowseFilesClick);
    auto* filesRow = new QHBoxLayout;
    filesRow->addWidget(ButBrowseFiles);
    filesRow->addStretch(1);
    choose->addLayout(filesRow);
    LabCompression = new QLabel(QStringLiteral("Compression Progress"), tab3);
    LabCompression->setObjectName(QStringLiteral("LabCompression"));
    choose->addWidget(LabCompression);
    ProgComp = new QProgressBar(tab3);
    ProgComp->setObjectName(QStringLiteral("ProgComp"));
    ProgComp->setRange(0, 100);
    ProgComp->setValue(0);
    ProgComp->setTextVisible(false);
    ProgComp->setFixedHeight(14);
    choose->addWidget(ProgComp);
    Memo = new QPlainTextEdit(tab3);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    choose->addWidget(Memo, 1);
    choose->addWidget(WrappedLabel(ClickNext, tab3));

    // Page 3: Finish.
    AddPage(QStringLiteral("TabSheet4"), 12,
            {QStringLiteral("Cliick \"Finish\" to send the transfer request. If the user "
                            "accpets the file transfer, a progress dialog will be displayed "
                            "during the transfer."),
             QStringLiteral("Click \"Finsh\" to send the file(s)")})
        ->addStretch(1);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(8, kButtonsTop - 8, kWidth - 16, 2);

    constexpr int buttonWidth = 86;
    constexpr int buttonHeight = 28;
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(kWidth - 12 - buttonWidth, kButtonsTop, buttonWidth, buttonHeight);
    Button2->setAutoDefault(false);
    connect(Button2, &QPushButton::clicked, this, &QWidget::close);
    Button1 = new QPushButton(NextCaption, this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(Button2->x() - 16 - buttonWidth, kButtonsTop, buttonWidth, buttonHeight);
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TfrmFileWiz::Button1Click);
    ButBack = new QPushButton(QStringLiteral("<< Back"), this);
    ButBack->setObjectName(QStringLiteral("ButBack"));
    ButBack->setGeometry(Button1->x() - 4 - buttonWidth, kButtonsTop, buttonWidth, buttonHeight);
    ButBack->setAutoDefault(false);
    connect(ButBack, &QPushButton::clicked, this, &TfrmFileWiz::ButBackClick);
}

void TfrmFileWiz::StartFor(const QString& user)
{
    FTarget = user;
    PageC->setCurrentIndex(0);
    PageCChange();
    show();
}

// --- Pages -----------------------------------------------------------------------------------

void TfrmFileWiz::Button1Click()
{
    if (m_work.Busy())
        return;
    const int page = PageC->currentIndex();
    if (page < PageC->count() - 1) {
        PageC->setCurrentIndex(page + 1);
        PageCChange();
    } else {
        SendInvitation();
    }
}

void TfrmFileWiz::ButBackClick()
{
    if (m_work.Busy())
        return;
    const int page = PageC->currentIndex();
    if (page > 0) {
        PageC->setCurrentIndex(page - 1);
        PageCChange();
    }
}

void TfrmFileWiz::PageCChange()
{
    switch (PageC->currentIndex()) {
    case 0:
        Button1->setText(NextCaption);
        Button1->setEnabled(true);
        ButBack->setEnabled(false);
        break;
    case 1:
        Button1->setText(NextCaption);
        Button1->setEnabled(true);
        ButBack->setEnabled(true);
        break;
    case 2:
        // Each visit needs a browse of its own before it goes on.
        Button1->setText(NextCaption);
        Button1->setEnabled(false);
        ButBack->setEnabled(true);
        break;
    default:
        Button1->setText(QStringLiteral("Finish"));
        ButBack->setEnabled(false);
        break;
    }
}

void TfrmFileWiz::UpdateKindControls()
{
    const bool picture = RadioImg->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(LabImgText), static_cast<QWidget*>(EditImg),
                       static_cast<QWidget*>(ButBrowseImg)})
        w->setVisible(picture);
    for (QWidget* w : {static_cast<QWidget*>(LabFilesText), static_cast<QWidget*>(ButBrowseFiles),
                       static_cast<QWidget*>(LabCompression), static_cast<QWidget*>(ProgComp),
                       static_cast<QWidget*>(Memo)})
        w->setVisible(!picture);
}

// --- Choosing ----------------------------------------------------------------------------------

void TfrmFileWiz::ButBrowseImgClick()
{
    if (m_work.Busy() || !m_ctx.prompts)
        return;
    const std::optional<QString> file = m_ctx.prompts->openFile(
        this, QStringLiteral("Open"), QDir::homePath(),
        QStringLiteral("All (*.jpg *.jpeg *.bmp *.ico *.emf *.wmf *.png *.gif);;"
                       "JPEG Image File (*.jpg *.jpeg);;Bitmaps (*.bmp);;Icons (*.ico);;"
                       "Enhanced Metafiles (*.emf);;Metafiles (*.wmf)"));
    if (!file || file->isEmpty())
        return;
    FPath = *file;
    FShown = {FPath};
    EditImg->setText(FPath);
    Button1->setEnabled(true);
    FKind = tkImage;
}

void TfrmFileWiz::ButBrowseFilesClick()
{
    if (m_work.Busy() || !m_ctx.prompts)
        return;
    const std::optional<QStringList> files = m_ctx.prompts->openFiles(
        this, QStringLiteral("Open"), QDir::homePath(), QStringLiteral("All Files (*)"));
    if (!files || files->isEmpty())
        return;
    // A new package under a new name each time; earlier ones stay in the Files folder.
    if (CompressFiles(*files)) {
        Button1->setEnabled(true);
        FKind = tkPackage;
    }
}

bool TfrmFileWiz::CompressFiles(const QStringList& files)
{
    if (!m_work.BeginWork())
        return false;
    // Nothing moves on while the package is made; Cancel stops it.
    const bool nextWas = Button1->isEnabled();
    const bool backWas = ButBack->isEnabled();
    for (QPushButton* b : {Button1, ButBack, ButBrowseFiles})
        b->setEnabled(false);
    ProgComp->setRange(0, 100);
    ProgComp->setValue(0);

    Transfer::PackHooks hooks;
    hooks.memo = [this](const QString& line) { Memo->appendPlainText(line); };
    hooks.progress = m_work.BarHook(ProgComp);
    hooks.pace = m_work.PaceHook();
    const Transfer::PackResult made = Transfer::PackFiles(m_host.FilesDir(), files, hooks);
    const bool zipped = made.zipped > 0;
    if (zipped) {
        FPath = made.path;
        FShown = made.names;
    } else if (!m_work.StopWanted() && !made.error.isEmpty())
        m_host.LogError(QStringLiteral("Compressing Files: ") + made.error);
    // A package made leaves the bar full; none, empty.
    if (!zipped)
        ProgComp->setValue(0);

    Button1->setEnabled(nextWas);
    ButBack->setEnabled(backWas);
    ButBrowseFiles->setEnabled(true);
    // A close that came meanwhile happens now.
    m_work.EndWork();
    return zipped;
}

void TfrmFileWiz::SendInvitation()
{
    if (FPath.isEmpty())
        return;
    // The offer first: the invited member may connect as soon as the invitation is out.
    m_host.FileOffers().Add({FTarget, FPath, FKind, FShown});
    m_host.InviteToFileTransfer(FTarget, FPath, FKind);
    close();
}

// --- Window ------------------------------------------------------------------------------------

void TfrmFileWiz::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ShowOwnWindow(this, m_placed);
}

void TfrmFileWiz::closeEvent(QCloseEvent* event)
{
    // While the package is made, it stops first; the wizard closes once it has.
    if (m_work.DeferClose()) {
        event->ignore();
        return;
    }
    // A plain close: QDialog's own would reject and so close again from inside the close.
    QWidget::closeEvent(event);
}
