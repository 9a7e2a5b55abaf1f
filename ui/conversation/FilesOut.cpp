// The sending window of a file transfer.

#include "ui/conversation/FilesOut.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>

TfrmFileOut::TfrmFileOut(const MemberContext& ctx, TransferWindowHost& host, QWidget* owner)
    : TTransferWindow(ctx, host, QStringLiteral("frmFileOut"), QStringLiteral("File Transfer"),
                      owner)
{
}

TfrmFileOut::~TfrmFileOut()
{
    // The link lets go of the socket before the window's parts go.
    m_link.reset();
}

bool TfrmFileOut::StartSession(TkivSocket* socket, const QString& params,
                               const FileOfferList& offers)
{
    if (m_link || !socket)
        return false;
    m_link = std::make_unique<FileSendLink>(socket, *this);
    const bool served = m_link->StartSession(params, offers);
    const QString peer = m_link->Peer();
    setWindowTitle(Transfer::SendCaption(peer));
    LabInfo->setText(served ? Transfer::SendInfo(peer) : Transfer::RefusedInfo(peer));
    // What the member chose in the wizard, not the package's name of our own making.
    const QStringList shown = m_link->Shown();
    if (shown.size() == 1)
        SetPathLabel(LabFile, QStringLiteral("File: "), shown.first());
    else
        SetListLabel(LabFile, QStringLiteral("Files: "), shown);
    LabProg->setText(Transfer::ProgressText(0, m_link->Size()));
    show();
    return served;
}

void TfrmFileOut::TransferAllSent()
{
    LabProg->setText(Transfer::ProgressText(m_link->Size(), m_link->Size()));
    SetBarFull(ProgBar);
}

void TfrmFileOut::TransferClosed()
{
    // Cut short: exactly what went out, which the shown count may not have reached yet.
    if (m_link && m_link->Size() > 0)
        LabProg->setText(Transfer::ProgressText(m_link->Sent(), m_link->Size()));
}

void TfrmFileOut::TransferCompleted()
{
    PlayComplete();
    // The link's last call: the window and the link go from here.
    close();
}

void TfrmFileOut::closeEvent(QCloseEvent* event)
{
    // Closing before the acknowledgement cancels: the receiver sees the link close.
    if (m_link)
        m_link->Close();
    TTransferWindow::closeEvent(event);
}
