// The main window's cam operations: the two cam windows and their one-window rules, the cam
// wizard, the private cam invitation, the cam viewers (one at a time from the lists, any
// number from invitations), and the cam windows' hosts: the member's name, the cam server,
// the cam listen port, the own cam status and the folders.

#include "platform/Prompts.h"
#include "ui/main/Main.h"
#include "ui/media/CamWiz.h"
#include "ui/media/PrivateCam.h"
#include "ui/media/PubCam.h"
#include "ui/media/PubCamView.h"

namespace {

const QString PrivateCamName = QString::fromLatin1(TfrmPrivateCam::FormName);

} // namespace

void TfrmMain::BringToFront(QWidget* window)
{
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

// --- The member's own cam ----------------------------------------------------------------------

void TfrmMain::ActionStartPublicCamExecute()
{
    if (!m_reg.HasWebCamKey()) {
        // The cam was never set up: the wizard comes first.
        ActionCamWizExecute();
        return;
    }
    if (QWidget* privateCam = FindForm(PrivateCamName)) {
        if (m_ctx.prompts)
            m_ctx.prompts->message(this, QStringLiteral("Close Private Cam"),
                                   QStringLiteral("You already have the Private cam window open, "
                                                  "please close that window first."),
                                   Prompts::Icon::Information, Prompts::Buttons::Ok);
        BringToFront(privateCam);
        return;
    }
    if (QWidget* publicCam = FindForm(QString::fromLatin1(TfrmPubCam::FormName))) {
        BringToFront(publicCam);
        return;
    }
    auto* cam = new TfrmPubCam(m_ctx, *this, this);
    AddForm(cam);
    cam->show();
    if (cam->isVisible())
        cam->ConnectCamServer();
}

void TfrmMain::ActionStartPrivateCamExecute()
{
    if (!m_reg.HasWebCamKey()) {
        ActionCamWizExecute();
        return;
    }
    if (QWidget* publicCam = FindForm(QString::fromLatin1(TfrmPubCam::FormName))) {
        if (m_ctx.prompts)
            m_ctx.prompts->message(this, QStringLiteral("Close Public Cam"),
                                   QStringLiteral("You already have the Public cam window open, "
                                                  "please close that window first."),
                                   Prompts::Icon::Information, Prompts::Buttons::Ok);
        BringToFront(publicCam);
        return;
    }
    if (QWidget* privateCam = FindForm(PrivateCamName)) {
        BringToFront(privateCam);
        return;
    }
    auto* cam = new TfrmPrivateCam(m_ctx, *this, this);
    AddForm(cam);
    cam->show();
    // A cam whose video could not start has closed itself: nobody is to be served.
    if (cam->isVisible())
        cam->StartCamServer();
}

void TfrmMain::ActionCamWizExecute()
{
    if (FindForm(QString::fromLatin1(TfrmPubCam::FormName)) || FindForm(PrivateCamName)) {
        if (m_ctx.prompts)
            m_ctx.prompts->message(this, QStringLiteral("Close Cam First"),
                                   QStringLiteral("Please close the open cam window before "
                                                  "running the wizard."),
                                   Prompts::Icon::Information, Prompts::Buttons::Ok);
        return;
    }
    if (QWidget* open = FindForm(QString::fromLatin1(TfrmCamWiz::FormName))) {
        BringToFront(open);
        return;
    }
    // Modal without a loop of its own: the sockets go on while the member answers it.
    auto* wizard = new TfrmCamWiz(m_ctx, *this, this);
    AddForm(wizard);
    wizard->setWindowModality(Qt::ApplicationModal);
    wizard->show();
}

void TfrmMain::InviteToPrivateCam(const QString& user)
{
    if (!FindForm(PrivateCamName))
        ActionStartPrivateCamExecute();
    auto* cam = qobject_cast<TfrmPrivateCam*>(FindForm(PrivateCamName));
    if (cam)
        cam->AllowViewer(user);
    // An invitation to a cam nobody can reach would only end in "Could not connect...".
    if (!cam || !cam->IsServing())
        return;
    m_invitations->InviteToPrivateCam(user);
}

QString TfrmMain::ShareCamWith(const QString& user, const NetAddress& from)
{
    ActionStartPrivateCamExecute();
    auto* cam = qobject_cast<TfrmPrivateCam*>(FindForm(PrivateCamName));
    // As for the server's invitations: none to a cam nobody can reach; the cam window's
    // status says why.
    if (!cam || !cam->IsServing())
        return {};
    // Only the chat's partner, from the chat link's address: a name alone can be given by
    // anybody who reaches the cam listen port.
    if (!from.isNull())
        cam->AllowViewer(user, from);
    return CamListeningPort();
}

// --- Cam viewers -----------------------------------------------------------------------------

void TfrmMain::ViewPublicCam(const QString& user)
{
    if (FindFormStartingWith(QString::fromLatin1(TfrmPubCamView::FormName))) {
        // Said once while its box is open, however many requests come meanwhile.
        if (!m_ctx.prompts || m_oneCamBoxOpen)
            return;
        m_oneCamBoxOpen = true;
        const QPointer<TfrmMain> alive(this);
        m_ctx.prompts->message(this, QStringLiteral("One Cam at a time..."),
                               QStringLiteral("You can only view one cam at a time."),
                               Prompts::Icon::Information, Prompts::Buttons::Ok);
        if (alive)
            m_oneCamBoxOpen = false;
        return;
    }
    OpenCamView(user);
}

void TfrmMain::OpenCamView(const QString& user)
{
    OpenViewer(user, m_settings.FCamIP, m_settings.FCamPort);
}

void TfrmMain::AcceptCamInvitation(const QString& user, const QString& address, const QString& port)
{
    OpenViewer(user, address, port);
}

void TfrmMain::OpenViewer(const QString& user, const QString& address, const QString& port)
{
    if (user.isEmpty())
        return;
    auto* viewer = new TfrmPubCamView(m_ctx, *this, this);
    AddForm(viewer);
    viewer->StartViewing(user, address, port);
}

// --- What the cam windows ask of this window ----------------------------------------------------

QString TfrmMain::CamUserName() const
{
    return m_settings.FUserName;
}

void TfrmMain::SetCamStatus(const QString& status)
{
    m_session->SetCamStatus(status);
}

void TfrmMain::StoreCamStatus(const QString& status)
{
    m_session->FCamStatus = status;
}

QString TfrmMain::CamServerAddress() const
{
    return m_settings.FCamIP;
}

QString TfrmMain::CamServerPort() const
{
    return m_settings.FCamPort;
}

QString TfrmMain::CamListenPort() const
{
    return m_settings.FCamListenPort;
}

QString TfrmMain::CamListeningPort() const
{
    // A private cam that serves keeps its port until it closes.
    auto* cam = qobject_cast<TfrmPrivateCam*>(FindForm(PrivateCamName));
    return cam && cam->IsServing() ? QString::number(cam->Server().ServerPort())
                                   : m_settings.FCamListenPort;
}

void TfrmMain::MoveCamServer(const QString& oldPort)
{
    auto* cam = qobject_cast<TfrmPrivateCam*>(FindForm(PrivateCamName));
    if (cam && !cam->IsServing() && m_settings.FCamListenPort != oldPort)
        cam->StartCamServer();
}
