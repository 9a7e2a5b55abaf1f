/*
 * Turns invitation commands to and from their wire parameters and acts on them. The Params
 * functions build what the senders pass to the send hook; ParseIncomingRequest and
 * ParseCamViewGranted read what arrives. InvitationPolicyAccepts filters senders by the block
 * list, the friends list and the message status setting. Invitations sends through its Hooks only
 * while the connected hook reports a connection, records chat invitees in the shared ChatInvitees
 * for the listener, and hands each accepted request to the ask hook. ChatInvitees and
 * FileOfferList match user names without case.
 */
#include "core/Invitations.h"

#include "core/DataUnit.h"
#include "core/MainSettings.h"
#include "core/MemberContext.h"
#include "core/ParserModule.h"
#include "kivversion.h"
#include "platform/Prompts.h"

#include <QUrl>

namespace {

// The first `count` parameters; nullopt when the command carries fewer.
std::optional<QStringList> readParams(const QString& params, int count)
{
    // Parameters beyond count are dropped, so a command carrying more fields than needed still
    // reads.
    const QStringList p = TPar::SplitParams(params);
    if (p.size() < count)
        return std::nullopt;
    return p.mid(0, count);
}

} // namespace

std::optional<IncomingRequest> ParseIncomingRequest(int code, const QString& params)
{
    IncomingRequest r;
    switch (code) {
    case SRV_CHAT_INVITATION:
    // Chat and private cam invitations carry the user, address and port in that order.
    case SRV_CAM_INVITATION: {
        const auto p = readParams(params, 3);
        if (!p)
            return std::nullopt;
        r.kind = code == SRV_CHAT_INVITATION ? rkChatInvitation : rkPrivateCamInvitation;
        r.user = p->at(0);
        r.address = p->at(1);
        r.port = p->at(2);
        return r;
    }
    case SRV_FILE_INVITATION: {
        const auto p = readParams(params, 5);
        if (!p)
            return std::nullopt;
        bool ok = false;
        // The fifth field must read as an integer after trimming: "2 " gives 2, while "x" or an
        // empty field refuses the whole invitation.
        r.fileKind = p->at(4).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        r.kind = rkFileInvitation;
        r.user = p->at(0);
        r.address = p->at(1);
        r.port = p->at(2);
        r.path = p->at(3);
        return r;
    }
    case SRV_CAM_VIEW_REQUESTED:
    // Cam view requests and public cam invitations carry only the user name.
    case SRV_PUBCAM_INVITATION: {
        const auto p = readParams(params, 1);
        if (!p)
            return std::nullopt;
        r.kind = code == SRV_CAM_VIEW_REQUESTED ? rkCamViewRequest : rkPublicCamInvitation;
        r.user = p->at(0);
        return r;
    }
    // Any other code gives nullopt, which HandleServerCommand logs.
    default:
        return std::nullopt;
    }
}

std::optional<QString> ParseCamViewGranted(const QString& params)
{
    const auto p = readParams(params, 1);
    if (!p)
        return std::nullopt;
    return p->at(0);
}

QString ChatInviteParams(const QString& user, const QString& listenPort)
{
    return TPar::JoinParams({user, listenPort});
}

QString CamInviteParams(const QString& user, const QString& camListenPort)
{
    return TPar::JoinParams({user, camListenPort});
}

QString FileInviteParams(const QString& user, const QString& listenPort, const QString& path,
                         int kind)
{
    return TPar::JoinParams({user, listenPort, path, QString::number(kind)});
}

QString CamViewRequestParams(const QString& owner)
{
    return TPar::JoinParams({owner});
}

QString CamViewGrantParams(const QString& user)
{
    return TPar::JoinParams({user});
}

QString PublicCamInviteParams(const QString& user, const QString& ownName)
{
    return TPar::JoinParams({user, ownName});
}

// A block wins over everything else: status 0 accepts anyone, 1 only friends, any other value no
// one. A friend who is also blocked is refused.
bool InvitationPolicyAccepts(const TDataMod& lists, int msgStatus, const QString& sender)
{
    if (lists.IsBlocked(sender))
        return false;
    switch (msgStatus) {
    case 0:
        return true;
    case 1:
        return lists.IsFriend(sender);
    default:
        return false;
    }
}

// --- Records the listener honours ------------------------------------------------------------

void ChatInvitees::Add(const QString& user)
{
    m_names << user;
}

// Removes only the first match, so a user invited twice is still listed once after one reply is
// taken.
bool ChatInvitees::Take(const QString& user)
{
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        if (m_names[i].compare(user, Qt::CaseInsensitive) == 0) {
            m_names.removeAt(i);
            return true;
        }
    }
    return false;
}

bool ChatInvitees::Contains(const QString& user) const
{
    return m_names.contains(user, Qt::CaseInsensitive);
}

void FileOfferList::Add(const FileOffer& offer)
{
    m_offers << offer;
}

const FileOffer* FileOfferList::Find(const QString& user, const QString& path) const
{
    // The path must match exactly, with case, while the user name matches without case; the
    // pointer holds only until the list changes.
    for (const FileOffer& offer : m_offers) {
        if (offer.path == path && offer.user.compare(user, Qt::CaseInsensitive) == 0)
            return &offer;
    }
    return nullptr;
}

QString UserProfileUrl(const QString& user)
{
    QString site = QStringLiteral(KIV_WEB_SITE);
    // Trailing slashes are removed so that exactly one '/' comes before "cgi-bin".
    while (site.endsWith(u'/'))
        site.chop(1);
    // A name from the network stays a query value whatever it holds.
    return site + QStringLiteral("/cgi-bin/profiles.exe/user?username=") +
           QString::fromLatin1(QUrl::toPercentEncoding(user));
}

// --- Senders and receivers ---------------------------------------------------------------

Invitations::Invitations(const MemberContext& ctx, const MainSettings& settings,
                         const TDataMod& lists, ChatInvitees& invitees, Hooks hooks)
    : m_ctx(ctx), m_settings(settings), m_lists(lists), m_invitees(invitees),
      m_hooks(std::move(hooks))
{
}

bool Invitations::Connected() const
{
    // A missing connected hook counts as not connected, so nothing is sent.
    return m_hooks.connected && m_hooks.connected();
}

bool Invitations::Send(int code, const QString& params)
{
    // Both hooks must be present; false tells the callers nothing went out, and they then skip
    // their notices and records.
    if (!Connected() || !m_hooks.send)
        return false;
    m_hooks.send(code, params);
    return true;
}

void Invitations::Notice(const QString& text) const
{
    if (m_hooks.notice)
        m_hooks.notice(text);
}

void Invitations::Log(const QString& text) const
{
    if (m_hooks.log)
        m_hooks.log(text);
}

QString Invitations::ListenPort() const
{
    // The hook, when set, supplies the port at send time; otherwise the stored setting is used.
    return m_hooks.listenPort ? m_hooks.listenPort() : m_settings.FListenPort;
}

QString Invitations::CamListenPort() const
{
    return m_hooks.camListenPort ? m_hooks.camListenPort() : m_settings.FCamListenPort;
}

bool Invitations::InviteToPrivateChat(const QString& user)
{
    // The invitee is recorded only after the send went out, so a failed send leaves no entry for
    // the listener to honour.
    if (!Send(SRV_CHAT_INVITE, ChatInviteParams(user, ListenPort())))
        return false;
    m_invitees.Add(user);
    Notice(QStringLiteral("A private chat invitation was sent to ") + user);
    return true;
}

bool Invitations::InviteToPrivateCam(const QString& user)
{
    if (!Send(SRV_CAM_INVITE, CamInviteParams(user, CamListenPort())))
        return false;
    Notice(QStringLiteral("A private cam invitation was sent to ") + user);
    return true;
}

bool Invitations::SendFileInvitation(const QString& user, const QString& path, int kind)
{
    if (!Send(SRV_FILE_INVITE, FileInviteParams(user, ListenPort(), path, kind)))
        return false;
    Notice(QStringLiteral("A file transfer invitation was sent to ") + user);
    return true;
}

bool Invitations::InviteToPublicCam(const QString& user)
{
    // Carries the member's own user name from the settings as the second field.
    return Send(SRV_PUBCAM_INVITE, PublicCamInviteParams(user, m_settings.FUserName));
}

bool Invitations::RequestCamView(const QString& owner)
{
    // Without a prompt service nothing is sent, since the member must confirm the request first.
    if (!m_ctx.prompts)
        return false;
    QWidget* parent = m_hooks.dialogParent ? m_hooks.dialogParent() : nullptr;
    const auto answer = m_ctx.prompts->message(
        parent, QStringLiteral("Request to View?"),
        owner + QStringLiteral(" has their cam set to request only. Would you like to request to "
                               "view their cam?"),
        Prompts::Icon::Question, Prompts::Buttons::YesNo);
    if (answer != Prompts::Answer::Yes)
        return false;
    if (!Send(SRV_CAM_VIEW_REQUEST, CamViewRequestParams(owner)))
        return false;
    Notice(owner + QStringLiteral(" was sent a request to view cam."));
    return true;
}

bool Invitations::GrantCamView(const QString& requester)
{
    return Send(SRV_CAM_VIEW_GRANT, CamViewGrantParams(requester));
}

bool Invitations::IsInvitationCommand(int code)
{
    return ServerCommandReader(code) == ServerReader::Invitations;
}

bool Invitations::HandleServerCommand(int code, const QString& params)
{
    // False only for codes outside the invitation reader, so the caller can route them elsewhere.
    // Every invitation code counts as handled, even when it is unreadable or refused.
    if (!IsInvitationCommand(code))
        return false;
    // One unreadable relay is one lost invitation, not a reason to drop the whole session.
    if (code == SRV_CAM_VIEW_GRANTED) {
        const auto owner = ParseCamViewGranted(params);
        if (!owner)
            Log(QStringLiteral("Server Command"));
        else if (m_hooks.viewPublicCam)
            m_hooks.viewPublicCam(*owner);
        return true;
    }
    const auto request = ParseIncomingRequest(code, params);
    if (!request) {
        Log(QStringLiteral("Server Command"));
        return true;
    }
    // A refused invitation is dropped without an answer: the inviter is never told.
    if (!InvitationPolicyAccepts(m_lists, m_settings.FMsgStatus, request->user))
        return true;
    // Without an ask hook an accepted request is dropped as well.
    if (m_hooks.ask)
        m_hooks.ask(*request);
    return true;
}
