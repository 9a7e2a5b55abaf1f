// The receiving window of a file transfer.

#include "ui/conversation/FilesIn.h"

#include "conversation/TransferNames.h"
#include "conversation/TransferPackage.h"
#include "core/PeerListener.h"
#include "platform/Prompts.h"
#include "platform/Shell.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

TfrmFilesIn::TfrmFilesIn(const MemberContext& ctx, FilesInHost& host, QWidget* owner)
    : TTransferWindow(ctx, host, QStringLiteral("frmFilesIn"), QStringLiteral("Incoming Transfer"),
                      owner),
      m_inHost(host), m_socket(new TkivSocket(this))
{
    Button2 = new QPushButton(QStringLiteral("View Image"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(Button1->x() - 8 - 100, Button1->y(), 100, Button1->height());
    Button2->setAutoDefault(false);
    Button2->setEnabled(false);
    connect(Button2, &QPushButton::clicked, this, &TfrmFilesIn::Button2Click);
}

TfrmFilesIn::~TfrmFilesIn()
{
    m_link.reset();
}

void TfrmFilesIn::StartTransfer(const QString& address, const QString& port)
{
    if (m_link)
        return;
    m_link = std::make_unique<FileReceiveLink>(m_socket, *this);
    const bool prepared = m_link->Prepare(
        {FSender, FOfferPath, FKind, m_inHost.FilesDir(), m_inHost.OwnUserName(), FreeSpace});
    Button2->setText(IsPackage() ? QStringLiteral("Open Folder") : QStringLiteral("View Image"));
    LabInfo->setText(Transfer::ReceiveInfo(FSender, FKind));
    if (IsPackage() || FTargetFile().isEmpty())
        SetPathLabel(LabFile, QStringLiteral("Folder: "), FFolder());
    else
        SetPathLabel(LabFile, QStringLiteral("File: "), FTargetFile());
    setWindowTitle(Transfer::ReceiveCaption(FSender));
    show();
    // A name that cannot be used was refused with its status; nothing connects then.
    if (prepared)
        m_link->Connect(address, PeerDialer::PortOf(port));
}

void TfrmFilesIn::TransferCompleted()
{
    // The status reads "Transfer completed"; the link is closed.
    SetBarFull(ProgBar);
    LabProg->setText(Transfer::TransferCompleteText());
    PlayComplete();
    if (!IsPackage()) {
        Button2->setEnabled(true);
        return;
    }
    // Unpacked from a call of its own, out of the socket's event.
    QMetaObject::invokeMethod(this, &TfrmFilesIn::TransferFinished, Qt::QueuedConnection);
}

void TfrmFilesIn::TransferClosed()
{
    // The part received stays, under a name that says it is not whole, and the count says
    // exactly how much of it came.
    if (m_link && !m_link->PartialFile().isEmpty()) {
        SetPathLabel(LabFile, QStringLiteral("Incomplete: "), m_link->PartialFile());
        LabProg->setText(Transfer::ProgressText(m_link->Received(), m_link->Size()));
    }
}

void TfrmFilesIn::TransferFinished()
{
    Decompress();
}

bool TfrmFilesIn::Decompress()
{
    if (!m_link || m_link->state() != FileReceiveLink::State::Finished || !m_work.BeginWork())
        return false;
    ProgBar->setRange(0, 100);
    ProgBar->setValue(0);
    LabProg->clear();
    SetStatus(Transfer::DecompressingPackageText());

    Transfer::UnpackHooks hooks;
    hooks.started = [this](const QString& name) {
        LabProg->setText(Transfer::DecompressingFileText(name));
    };
    hooks.overwrite = [this](const QString& name) {
        if (!m_ctx.prompts || m_work.StopWanted())
            return false;
        return m_ctx.prompts->message(this, Transfer::OverwriteCaption(),
                                      Transfer::OverwriteQuestion(name), Prompts::Icon::Question,
                                      Prompts::Buttons::YesNo) == Prompts::Answer::Yes;
    };
    hooks.progress = m_work.BarHook(ProgBar);
    hooks.pace = m_work.PaceHook();
    hooks.refused = [this](const QString& entry, const QString& reason) {
        m_host.LogError(QStringLiteral("File In Error: package entry ") + entry +
                        QStringLiteral(" refused : ") + reason);
    };
    Transfer::UnpackOptions options;
    options.removePackageWhenUnpacked = true;
    options.freeSpace = FreeSpace;
    const Transfer::UnpackResult result =
        Transfer::UnpackPackage(FTargetFile(), FFolder(), hooks, options);
    if (!result.error.isEmpty())
        m_host.LogError(QStringLiteral("File In Error: ") + result.error);
    if (result.noRoom)
        SetStatus(Transfer::NoRoomToDecompressText());

    // A package that unpacked nothing stays, and there is no folder to show for it.
    const bool unpacked = result.unpacked > 0;
    if (unpacked) {
        SetBarFull(ProgBar);
        LabProg->setText(Transfer::DecompressedText(result.unpacked));
        // Not complete while a file is missing: the package, kept, still holds it.
        SetStatus(result.failed > 0 ? Transfer::WriteErrorText()
                                    : Transfer::DecompressionCompleteText());
    }
    Button2->setEnabled(unpacked);
    // A close that came meanwhile happens now.
    m_work.EndWork();
    return unpacked;
}

void TfrmFilesIn::Button2Click()
{
    if (!m_ctx.shell || !m_link)
        return;
    // Only a picture is opened; any other received file could be a program.
    const bool picture = !IsPackage() && Transfer::IsViewablePicture(FTargetFile());
    OpenPathOrTell(m_ctx.shell, m_ctx.prompts, this, picture ? FTargetFile() : FFolder());
}

void TfrmFilesIn::closeEvent(QCloseEvent* event)
{
    if (m_work.DeferClose()) {
        event->ignore();
        return;
    }
    if (m_link)
        m_link->Close();
    TTransferWindow::closeEvent(event);
}
