// The send-file wizard.

#include "ui/conversation/FileWiz.h"

#include "conversation/ColorText.h"
#include "conversation/TransferPackage.h"
#include "platform/Prompts.h"
#include "ui/platform/WindowFrame.h"
#include "ui/platform/WizardFrame.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The wizard's designed size, handed to BuildWizardFrame together with the side picture and the
// panel colour.
constexpr int kWidth = 489;
constexpr int kHeight = 354;

// One caption shared by pages 0 to 2; only the last page shows "Finish" in its place.
const QString NextCaption = QStringLiteral("Next >>");

} // namespace

// Not modal and a window of its own beside `owner`. BuildForm makes all four pages first, so the
// radio buttons and browse controls exist when UpdateKindControls and PageCChange set the first
// state: picture controls visible, page 0 buttons.
TfrmFileWiz::TfrmFileWiz(const MemberContext& ctx, FileWizHost& host, QWidget* owner)
    : QDialog(owner, Qt::Window), m_ctx(ctx), m_host(host)
{
    SetDialogFrame(this);
    setObjectName(QStringLiteral("frmFileWiz"));
    // The wizard deletes itself after any close that goes through, including Cancel and Finish, so
    // callers must not keep the pointer past a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("File Transfer Wizard"));
    BuildForm();
    UpdateKindControls();
    PageCChange();
}

TfrmFileWiz::~TfrmFileWiz() = default;

QVBoxLayout* TfrmFileWiz::AddPage(const QString& name, const QStringList& texts)
{
    // The page's column lives in a page widget of PageC. The name goes on that widget, not the
    // layout, so the pages can be found by name as TabSheet1 to TabSheet4.
    QVBoxLayout* column = AddWizardPageLayout(PageC, texts);
    column->parentWidget()->setObjectName(name);
    return column;
}

void TfrmFileWiz::BuildForm()
{
    // The wizards' frame, with the side picture beside the program; without it the panel
    // stays plain.
    const WizardFrame frame = BuildWizardFrame(this, QSize(kWidth, kHeight),
                                               m_ctx.programDir + QStringLiteral("wizfiles.jpg"),
                                               QColor::fromRgb(ColorToRgb(clKivPanel)));
    // The frame owns the widgets; the wizard keeps only pointers to them for its handlers.
    Image1 = frame.ImgLogo;
    PageC = frame.PageC;
    ButBack = frame.ButBack;
    Button1 = frame.Button1;
    Button2 = frame.Button2;
    connect(Button1, &QPushButton::clicked, this, &TfrmFileWiz::Button1Click);
    connect(ButBack, &QPushButton::clicked, this, &TfrmFileWiz::ButBackClick);
    // Cancel runs the normal close, so closeEvent can hold it back while a package is being made.
    connect(Button2, &QPushButton::clicked, this, &QWidget::close);

    // Page 0: what the wizard does.
    QVBoxLayout* welcome = AddPage(
        QStringLiteral("TabSheet1"),
        {QStringLiteral("This wizard will help you send a file or files to another user. "
                        "Files are automatically compressed to make transfers as fast as "
                        "possible."),
         QStringLiteral("You can select any file type. You can also select an image to "
                        "send. Image transfers are limited to one file at a time, so they "
                        "can be automatically viewed when they are received. Images are not "
                        "compressed.")});
    EndWizardPage(welcome, WizardNextHint);

    // Page 1: the kind of transfer.
    QVBoxLayout* kinds =
        AddPage(QStringLiteral("TabSheet2"),
                {QStringLiteral("Select the type of file transfer request you would like send. ")});
    QWidget* tab2 = kinds->parentWidget();
    RadioImg = new QRadioButton(QStringLiteral("I want to send an individual image file."), tab2);
    RadioImg->setObjectName(QStringLiteral("RadioImg"));
    // The picture is the starting choice, so the first UpdateKindControls shows the picture
    // controls.
    RadioImg->setChecked(true);
    RadioButton1 =
        new QRadioButton(QStringLiteral("I want to send a file or group of files."), tab2);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    // The radio buttons change only which controls show. FKind follows the last browse that
    // worked, so a later radio change does not relabel a choice already made.
    connect(RadioImg, &QRadioButton::clicked, this, &TfrmFileWiz::UpdateKindControls);
    connect(RadioButton1, &QRadioButton::clicked, this, &TfrmFileWiz::UpdateKindControls);
    kinds->addWidget(RadioImg);
    kinds->addWidget(RadioButton1);
    EndWizardPage(kinds, WizardNextHint);

    // Page 2: the picture, or the files and their compression.
    QVBoxLayout* choose = AddPage(QStringLiteral("TabSheet3"), {});
    choose->setSpacing(8);
    QWidget* tab3 = choose->parentWidget();
    LabImgText = MakeWizardText(
        QStringLiteral("Use the browse button below to select an image file to be sent. You will "
                       "be able to preview the files from the select dialog."),
        tab3);
    LabImgText->setObjectName(QStringLiteral("LabImgText"));
    LabFilesText = MakeWizardText(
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
    ButBrowseImg = MakeWizardButton(QStringLiteral("ButBrowseImg"), QStringLiteral("Browse"), tab3);
    connect(ButBrowseImg, &QPushButton::clicked, this, &TfrmFileWiz::ButBrowseImgClick);
    pictureRow->addWidget(EditImg, 1);
    pictureRow->addWidget(ButBrowseImg);
    choose->addLayout(pictureRow);
    ButBrowseFiles = MakeWizardButton(QStringLiteral("ButBrowseFiles"),
                                      QStringLiteral("Browse for File(s)"), tab3);
    connect(ButBrowseFiles, &QPushButton::clicked, this, &TfrmFileWiz::ButBrowseFilesClick);
    choose->addWidget(ButBrowseFiles, 0, Qt::AlignLeft);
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
    // The memo takes the spare height when the file controls are shown.
    choose->addWidget(Memo, 1);
    // With the picture's controls only, the hint still stands at the foot.
    choose->addStretch(0);
    choose->addWidget(MakeWizardText(WizardNextHint, tab3));

    // Page 3: Finish.
    QVBoxLayout* finish =
        AddPage(QStringLiteral("TabSheet4"),
                {QStringLiteral("Cliick \"Finish\" to send the transfer request. If the user "
                                "accpets the file transfer, a progress dialog will be displayed "
                                "during the transfer.")});
    EndWizardPage(finish, QStringLiteral("Click \"Finsh\" to send the file(s)"));
}

void TfrmFileWiz::StartFor(const QString& user)
{
    // The pages restart at 0 even if this wizard was shown before; FPath and FShown keep any
    // earlier choice.
    FTarget = user;
    PageC->setCurrentIndex(0);
    PageCChange();
    show();
}

// --- Pages -----------------------------------------------------------------------------------

void TfrmFileWiz::Button1Click()
{
    // Paging is ignored while a package is being made. CompressFiles also disables the buttons, so
    // this guards clicks already queued.
    if (m_work.Busy())
        return;
    const int page = PageC->currentIndex();
    // With four pages, count() - 1 is 3. Page 2 moves to 3, and a click on page 3 sends the
    // invitation.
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
    // On page 0 Back does nothing; PageCChange disables it there anyway.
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
        // A browse that works enables Next again. Going back to page 1 and forward again needs a
        // new browse, even though FPath still holds the earlier choice.
        Button1->setEnabled(false);
        ButBack->setEnabled(true);
        break;
    default:
        Button1->setText(QStringLiteral("Finish"));
        // Next keeps the state it had on page 2, which a successful browse enabled. Back is off,
        // so the choice cannot change after this point.
        ButBack->setEnabled(false);
        break;
    }
}

void TfrmFileWiz::UpdateKindControls()
{
    // Exactly one of the two groups is visible at a time. The progress bar and memo belong to the
    // file group only.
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
    // No browse while a package is made or when no prompt service is present.
    if (m_work.Busy() || !m_ctx.prompts)
        return;
    const std::optional<QString> file = m_ctx.prompts->openFile(
        this, QStringLiteral("Open"), QDir::homePath(),
        QStringLiteral("All (*.jpg *.jpeg *.bmp *.ico *.emf *.wmf *.png *.gif);;"
                       "JPEG Image File (*.jpg *.jpeg);;Bitmaps (*.bmp);;Icons (*.ico);;"
                       "Enhanced Metafiles (*.emf);;Metafiles (*.wmf)"));
    // A cancelled or empty choice leaves the earlier choice and the Next state unchanged.
    if (!file || file->isEmpty())
        return;
    FPath = *file;
    // A picture goes out as it is, so the one path is also the list shown to the receiver.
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
    // When the guard cannot start work, nothing is touched and the browse counts as failed.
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
    // Each progress line from packing is appended to the memo, so it shows every package made
    // during this visit.
    hooks.memo = [this](const QString& line) { Memo->appendPlainText(line); };
    // The bar and pace hooks come from the guard, so packing can update ProgComp while running and
    // be stopped by Cancel.
    hooks.progress = m_work.BarHook(ProgComp);
    hooks.pace = m_work.PaceHook();
    const Transfer::PackResult made = Transfer::PackFiles(m_host.FilesDir(), files, hooks);
    // Files that do not exist are skipped. For example, three chosen with one missing gives zipped
    // 2; the package path and the two names become the choice.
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
    // The browse button is always enabled again, whatever it was before, so the user can retry.
    ButBrowseFiles->setEnabled(true);
    // A close that came meanwhile happens now.
    m_work.EndWork();
    return zipped;
}

void TfrmFileWiz::SendInvitation()
{
    // Finish sends nothing until a browse has set a path, and the wizard stays open.
    if (FPath.isEmpty())
        return;
    // The offer first: the invited member may connect as soon as the invitation is out.
    m_host.FileOffers().Add({FTarget, FPath, FKind, FShown});
    // The invitation carries the same path and kind as the offer just recorded.
    m_host.InviteToFileTransfer(FTarget, FPath, FKind);
    // This close is not deferred, because Button1Click returns early while work is running.
    close();
}

// --- Window ------------------------------------------------------------------------------------

void TfrmFileWiz::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Placement runs on each show, with the wizard's own m_placed flag passed in.
    ShowOwnWindow(this, m_placed);
}

void TfrmFileWiz::closeEvent(QCloseEvent* event)
{
    // While the package is made, it stops first; the wizard closes once it has.
    if (m_work.DeferClose()) {
        // The window stays open for now, and the guard repeats the close once the packing stops.
        event->ignore();
        return;
    }
    // A plain close: QDialog's own would reject and so close again from inside the close.
    QWidget::closeEvent(event);
}
