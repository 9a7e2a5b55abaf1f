/*
 * Adapts a CamViewerLink to the chat window's CamViewHost: each link signal is forwarded to the
 * host. m_stopped makes sure CamViewClosed reaches the host at most once, however the view ends.
 */
#include "media/CamMod.h"

TCamView::TCamView(const MemberContext& ctx, CamViewHost& host, QObject* owner)
    : QObject(owner), m_host(host), m_link(ctx, CamViewerKind::InChat)
{
    connect(&m_link, &CamViewerLink::statusChanged, this,
            [this](const QString& text) { m_host.SetCamInfo(text); });
    connect(&m_link, &CamViewerLink::pictureShown, this,
            [this](const QImage& picture) { m_host.ShowCamImage(picture); });
    connect(&m_link, &CamViewerLink::pictureCleared, this,
            [this] { m_host.ShowCamImage(QImage()); });
    connect(&m_link, &CamViewerLink::errorLogged, this,
            [this](const QString& text) { m_host.LogError(text); });
    // The view ends with its link.
    connect(&m_link, &CamViewerLink::linkClosed, this, &TCamView::StopViewing);
}

TCamView::~TCamView() = default;

void TCamView::StartViewing(const QString& owner, const QString& address, quint16 port)
{
    m_link.StartViewing(m_host.OwnUserName(), owner, address, port);
}

void TCamView::StopViewing()
{
    // Set before Close, so if closing the link emits linkClosed, the call that comes back here
    // returns at the guard.
    if (m_stopped)
        return;
    m_stopped = true;
    m_link.Close();
    m_host.CamViewClosed();
}

void TCamView::DetachOwner()
{
    m_stopped = true;
    // Cuts every connection from the link to this view, the host lambdas included, before Close
    // can emit anything.
    m_link.disconnect(this);
    m_link.Close();
}
