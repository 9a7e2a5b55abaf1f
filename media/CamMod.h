#pragma once

#include "media/CamViewer.h"

#include <QImage>
#include <QObject>
#include <QString>

struct MemberContext;

// What the in-chat cam viewer asks of the private chat window that owns it.
class CamViewHost
{
public:
    virtual ~CamViewHost() = default;

    virtual void LogError(const QString& text) = 0;
    // The member's own user name, sent in the view request.
    virtual QString OwnUserName() const = 0;
    // The status under the picture (LabCamInfo).
    virtual void SetCamInfo(const QString& text) = 0;
    // The cam picture (CamImage), stretched over it; a null image clears it.
    virtual void ShowCamImage(const QImage& picture) = 0;
    // The view has ended: hide the cam panel and release the viewer. Called from inside the
    // viewer's own events, so the release must wait until they have returned (deleteLater).
    virtual void CamViewClosed() = 0;
};

// The in-chat cam viewer: watches the chat partner's private cam and shows it in the chat
// window's cam panel. It ends with its link, telling its owner once.
//   auto* view = new TCamView(ctx, *this, this);
//   view->StartViewing(partner, chatLinkAddress, camPort);
//   ... view->StopViewing(); // "Close Cam", closing the chat; CamViewClosed follows
class TCamView : public QObject
{
    Q_OBJECT
public:
    TCamView(const MemberContext& ctx, CamViewHost& host, QObject* owner = nullptr);
    ~TCamView() override;

    // Connects to the owner's private cam server at the address and port.
    void StartViewing(const QString& owner, const QString& address, quint16 port);
    // Closes the link and tells the owner; later calls do nothing.
    void StopViewing();
    // The owner lets go of the view (a new one replaces it, the owner goes): the link closes
    // and nothing more reaches the owner, not even CamViewClosed.
    void DetachOwner();
    bool Stopped() const { return m_stopped; }

    CamViewerLink& Link() { return m_link; }

private:
    CamViewHost& m_host;
    CamViewerLink m_link;
    bool m_stopped = false;
};
