#pragma once

#include "conversation/TransferLink.h"
#include "ui/conversation/TransferWindow.h"

#include <memory>

// The sending window: serves one offered file on a socket the peer listener accepted, with
// the progress as the socket reports it, and closes itself once the receiver acknowledges.
// Closing it before that cancels the transfer.
//   auto* out = new TfrmFileOut(ctx, host, mainWindow);
//   out->StartSession(socket, params, listener.FileOffers()); // answers 3011 or 3014, shows
class TfrmFileOut : public TTransferWindow
{
    Q_OBJECT
public:
    TfrmFileOut(const MemberContext& ctx, TransferWindowHost& host, QWidget* owner = nullptr);
    ~TfrmFileOut() override;

    // Adopts the socket (which stays its owner's) and answers the request of 3010 (its
    // parameter text). True when the offered file is served.
    bool StartSession(TkivSocket* socket, const QString& params, const FileOfferList& offers);

    FileSendLink* Link() const { return m_link.get(); }
    QString FPeer() const { return m_link ? m_link->Peer() : QString(); }
    QString FPath() const { return m_link ? m_link->Path() : QString(); }

    // FileTransferHost
    void TransferAllSent() override;
    void TransferClosed() override;
    void TransferCompleted() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<FileSendLink> m_link;
};
