#pragma once

#include "core/Invitations.h"
#include "core/MemberContext.h"
#include "ui/conversation/TransferHosts.h"
#include "ui/conversation/TransferWindow.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QVBoxLayout;

// The send-file wizard: four pages that prepare one offer for a user, either a picture sent
// as it is or a group of files zipped into a new package in the Files folder. Finish records
// the offer (the only files the sending side serves) and sends the invitation. Not modal;
// several may be open, each for its own target; it frees itself when closed.
//   auto* wiz = new TfrmFileWiz(ctx, host, mainWindow);
//   wiz->StartFor(user);
class TfrmFileWiz : public QDialog
{
    Q_OBJECT
public:
    TfrmFileWiz(const MemberContext& ctx, FileWizHost& host, QWidget* owner = nullptr);
    ~TfrmFileWiz() override;

    QString FTarget;     // the user the offer is for
    QString FPath;       // the picture, or the package made; set only by a browse that worked
    int FKind = tkImage; // set by the last browse that worked, not by the radio buttons
    QStringList FShown;  // what that browse showed: the picture, or the files zipped

    // Page 0, shown.
    void StartFor(const QString& user);

    // --- Handlers ------------------------------------------------------------------------
    void Button1Click(); // "Next >>", or "Finish" on the last page
    void ButBackClick();
    void PageCChange();
    void UpdateKindControls();
    void ButBrowseImgClick();
    void ButBrowseFilesClick();
    // Zips the files that exist into a new package; true when it holds at least one file.
    bool CompressFiles(const QStringList& files);
    // Records the offer, has the invitation sent and closes the wizard.
    void SendInvitation();

    bool Compressing() const { return m_work.Busy(); }

    QStackedWidget* PageC = nullptr;
    QPushButton* ButBack = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr; // "Cancel", also Escape
    QRadioButton* RadioImg = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QLabel* LabImgText = nullptr;
    QLineEdit* EditImg = nullptr;
    QPushButton* ButBrowseImg = nullptr;
    QLabel* LabFilesText = nullptr;
    QPushButton* ButBrowseFiles = nullptr;
    QLabel* LabCompression = nullptr;
    QProgressBar* ProgComp = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QLabel* Image1 = nullptr; // the side picture's panel

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override { close(); }

private:
    void BuildForm();
    // A page of PageC with its texts at the top; its column, for more.
    QVBoxLayout* AddPage(const QString& name, const QStringList& texts);

    const MemberContext& m_ctx;
    FileWizHost& m_host;
    GuiWorkGuard m_work{this};
    bool m_placed = false;
};
