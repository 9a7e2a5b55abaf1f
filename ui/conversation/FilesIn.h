#pragma once

#include "conversation/TransferLink.h"
#include "ui/conversation/TransferWindow.h"

#include <memory>

// The receiving window: connects to the inviter's listener, saves the offered file into
// Files/<inviter>/, unpacks a package there (asking before it replaces a file), and then
// offers to view the picture or to open the folder. Closing it ends the link; a file only
// partly received stays in the folder.
//   auto* in = new TfrmFilesIn(ctx, host, mainWindow);
//   in->FSender = inviter; in->FOfferPath = path; in->FKind = kind;
//   in->StartTransfer(address, port); // an empty port is the default peer port
class TfrmFilesIn : public TTransferWindow
{
    Q_OBJECT
public:
    TfrmFilesIn(const MemberContext& ctx, FilesInHost& host, QWidget* owner = nullptr);
    ~TfrmFilesIn() override;

    QString FSender;     // the inviter, as the invitation named it
    QString FOfferPath;  // the path as offered; asked for again, never used as a path here
    int FKind = tkImage; // tkImage a picture; any other value a package
    // The free space of the Files folder's disk; empty: the disk's own (tests inject one).
    std::function<qint64(const QString& folder)> FreeSpace;

    // Shows the window and connects; a name that cannot be used is refused before that.
    void StartTransfer(const QString& address, const QString& port);

    FileReceiveLink* Link() const { return m_link.get(); }
    bool IsPackage() const { return FKind != tkImage; }
    // Files/<inviter as a safe folder name>/, and the file written into it.
    QString FFolder() const { return m_link ? m_link->Folder() : QString(); }
    QString FTargetFile() const { return m_link ? m_link->TargetFile() : QString(); }
    // Unpacking under way (from the end of the data until Decompress returns).
    bool Unpacking() const { return m_work.Busy(); }

    // Unpacks the received package into the folder; true when files were unpacked (the
    // package is then deleted).
    bool Decompress();
    // "View Image" opens a received picture; anything else, and a package, opens the folder.
    void Button2Click();

    // FileTransferHost
    void TransferCompleted() override;
    void TransferClosed() override;

    QPushButton* Button2 = nullptr; // "View Image" or "Open Folder"

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void TransferFinished();

    FilesInHost& m_inHost;
    std::unique_ptr<FileReceiveLink> m_link;
    TkivSocket* m_socket = nullptr;
    GuiWorkGuard m_work{this};
};
