// The main window's side of direct sessions: the peer listener it owns and the windows it
// hands accepted sockets to, the invitations it sends and receives through the server, the
// request dialog of every invitation that passed the policy, and what that dialog's "Yes"
// starts.

#include "ui/conversation/FilesIn.h"
#include "ui/conversation/FilesOut.h"
#include "ui/conversation/PChatUnit.h"
#include "ui/main/Main.h"
#include "ui/main/ReqUnit.h"

#include <exception>

void TfrmMain::MakePeerLinks()
{
    m_listener = std::make_unique<PeerListener>(m_ctx, *this);
    Invitations::Hooks hooks;
    hooks.connected = [this] { return m_session->IsConnected(); };
    hooks.send = [this](int code, const QString& params) {
        m_session->SendServerCommand(code, params);
    };
    hooks.notice = [this](const QString& text) { PopInfo(text); };
    hooks.log = [this](const QString& text) { LogError(text); };
    hooks.ask = [this](const IncomingRequest& request) { ShowRequestDialog(request); };
    hooks.viewPublicCam = [this](const QString& owner) { ViewPublicCam(owner); };
    hooks.dialogParent = [this]() -> QWidget* { return this; };
    hooks.listenPort = [this] { return ListeningPort(); };
    hooks.camListenPort = [this] { return CamListeningPort(); };
    // The invitees are the listener's own list: what is sent here is what it honours.
    m_invitations = std::make_unique<Invitations>(m_ctx, m_settings, *m_dataMod,
                                                  m_listener->Invitees(), std::move(hooks));
}

// --- Private chat windows --------------------------------------------------------------------

TfrmPChat* TfrmMain::MakeChatWindow(const QString& partner)
{
    auto* chat = new TfrmPChat(m_ctx, *this, m_settings.FUserName, this);
    chat->FPartner = partner;
    AddForm(chat);
    return chat;
}

bool TfrmMain::OpenChatWindow(TkivSocket* socket, const QString& partner)
{
    TfrmPChat* chat = nullptr;
    try {
        chat = MakeChatWindow(partner);
        // Its handlers are on the socket before 3002 goes out.
        chat->AdoptSocket(socket);
        chat->AcceptSession();
        chat->show();
        return true;
    } catch (const std::exception&) {
        // The listener closes the socket; the window that failed goes with it.
        if (chat)
            chat->close();
        return false;
    }
}

bool TfrmMain::AttachVoiceLink(TkivSocket* socket, int token, PeerVoiceLink link)
{
    // The listener has checked the token and the partner's address already.
    for (QWidget* form : Forms()) {
        auto* chat = qobject_cast<TfrmPChat*>(form);
        if (!chat || chat->Tag != token)
            continue;
        return link == PeerVoiceLink::Out ? chat->AttachVoiceOut(socket)
                                          : chat->AttachVoiceIn(socket);
    }
    return false;
}

void TfrmMain::ExpectVoice(int token, const NetAddress& partner)
{
    m_listener->ExpectVoice(token, partner);
}

void TfrmMain::ForgetVoice(int token)
{
    m_listener->ForgetVoice(token);
}

void TfrmMain::ConnectPrivateChat(const QString& user, const QString& address, const QString& port)
{
    TfrmPChat* chat = MakeChatWindow(user);
    chat->show();
    // A port that is no port leaves 0, whose refused connection the window reports itself.
    chat->StartConnecting(address, PeerDialer::PortOf(port));
}

// --- File transfer windows -------------------------------------------------------------------

bool TfrmMain::OpenFileSendWindow(TkivSocket* socket, const QString& params, const FileOffer&)
{
    TfrmFileOut* out = nullptr;
    try {
        out = new TfrmFileOut(m_ctx, *this, this);
        AddForm(out);
        // Its link is on the socket before 3011 or 3014 goes out; the offers decide again
        // what is served, the file as it is now.
        out->StartSession(socket, params, m_listener->FileOffers());
        return true;
    } catch (const std::exception&) {
        if (out)
            out->close();
        return false;
    }
}

void TfrmMain::ConnectFileTransfer(const QString& user, const QString& address, const QString& port,
                                   const QString& path, int kind)
{
    auto* in = new TfrmFilesIn(m_ctx, *this, this);
    AddForm(in);
    in->FSender = user;
    in->FOfferPath = path;
    in->FKind = kind;
    in->StartTransfer(address, port);
}

// --- Invitations through the server ----------------------------------------------------------

void TfrmMain::InviteToPrivateChat(const QString& user)
{
    m_invitations->InviteToPrivateChat(user);
}

void TfrmMain::InviteToPublicCam(const QString& user)
{
    m_invitations->InviteToPublicCam(user);
}

void TfrmMain::InviteToFileTransfer(const QString& user, const QString& path, int kind)
{
    m_invitations->SendFileInvitation(user, path, kind);
}

void TfrmMain::RequestCamView(const QString& user)
{
    m_invitations->RequestCamView(user);
}

void TfrmMain::GrantCamView(const QString& requester)
{
    m_invitations->GrantCamView(requester);
}

// --- Requests --------------------------------------------------------------------------------

void TfrmMain::ShowRequestDialog(const IncomingRequest& request)
{
    // One dialog per request, each with its own time-out; several may be open at once.
    auto* dialog = new TfrmRequest(m_ctx, this);
    AddForm(dialog);
    connect(dialog, &TfrmRequest::requestAccepted, this, &TfrmMain::AcceptRequest);
    dialog->ShowRequest(request);
}

void TfrmMain::AcceptRequest(const IncomingRequest& request)
{
    switch (request.kind) {
    case rkChatInvitation:
        ConnectPrivateChat(request.user, request.address, request.port);
        return;
    case rkPrivateCamInvitation:
        AcceptCamInvitation(request.user, request.address, request.port);
        return;
    case rkFileInvitation:
        ConnectFileTransfer(request.user, request.address, request.port, request.path,
                            request.fileKind);
        return;
    case rkCamViewRequest:
        GrantCamView(request.user);
        return;
    case rkPublicCamInvitation:
        ViewPublicCam(request.user);
        return;
    }
}
