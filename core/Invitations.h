#pragma once

#include "core/protocol/Commands.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;
class TDataMod;
struct MainSettings;
struct MemberContext;

// Invitations and requests through the server: the commands that agree on a direct session
// before either side connects, the policy that decides which reach the member, and the
// records the peer listener honours (chat invitations sent, files offered). The command
// numbers (SRV_CAM_INVITE … SRV_FILE_INVITATION) are in core/protocol/Commands.h.

// What the request dialog shows and what its "Yes" starts.
enum TRequestKind : int
{
    rkChatInvitation = 0,
    rkPrivateCamInvitation = 1,
    rkFileInvitation = 2,
    rkCamViewRequest = 3,
    rkPublicCamInvitation = 4
};

// What a transfer carries: one picture as it is, or a zip package of files.
enum TTransferKind : int
{
    tkImage = 0,
    tkPackage = 1
};

// One invitation or request as the server relayed it. Address and port only for kinds 0 to
// 2, path and file kind only for kind 2.
struct IncomingRequest
{
    TRequestKind kind = rkChatInvitation;
    QString user; // the inviter or requester
    QString address;
    QString port;
    QString path;
    int fileKind = tkImage;
};

// The request of 1061, 1063, 1067, 1071 or 1081; nullopt for another code, a missing
// parameter, or a file kind that is not an integer.
std::optional<IncomingRequest> ParseIncomingRequest(int code, const QString& params);
// The owner named by 1065; nullopt when it carries no parameter.
std::optional<QString> ParseCamViewGranted(const QString& params);

// Parameter texts of the commands the member sends, each parameter followed by "{p}".
QString ChatInviteParams(const QString& user, const QString& listenPort);   // 1070
QString CamInviteParams(const QString& user, const QString& camListenPort); // 1060
QString FileInviteParams(const QString& user, const QString& listenPort, const QString& path,
                         int kind);                                         // 1080
QString CamViewRequestParams(const QString& owner);                         // 1062
QString CamViewGrantParams(const QString& user);                            // 1064
QString PublicCamInviteParams(const QString& user, const QString& ownName); // 1066

// The message policy for invitations and requests: a blocked sender never passes; then 0
// accepts all, 1 friends only, 2 (or any other value) none.
bool InvitationPolicyAccepts(const TDataMod& lists, int msgStatus, const QString& sender);

// The users the member invited to a private chat that no chat has used yet: one entry per
// invitation sent, one used up per chat accepted. Names match without regard to case.
class ChatInvitees
{
public:
    void Add(const QString& user);
    // Uses up one invitation of that user; false when there is none.
    bool Take(const QString& user);
    bool Contains(const QString& user) const;
    int Count() const { return int(m_names.size()); }

private:
    QStringList m_names;
};

// One file the member offered to a user, as the send-file wizard recorded it.
struct FileOffer
{
    QString user;
    QString path; // full local path, as the invitation carried it
    int kind = tkImage;
    // What the member chose, as the wizard showed it: the picture's path, or the names of the
    // files in the package (whose own name is only ours). Empty: the path.
    QStringList shown = {};
};

// The files offered in this run, in memory only: a file is served only to the user it was
// offered to and only under the path the invitation gave. User names match without regard
// to case, paths exactly.
class FileOfferList
{
public:
    void Add(const FileOffer& offer);
    // The offer matching a request; nullptr when none does.
    const FileOffer* Find(const QString& user, const QString& path) const;
    int Count() const { return int(m_offers.size()); }

private:
    QList<FileOffer> m_offers;
};

// The profile page of a user on the network's web site, the name percent-encoded.
QString UserProfileUrl(const QString& user);

// The senders and receivers of the invitations in the main window. Senders act only while
// the server connection is up; receivers apply the policy and hand what passes to `ask`.
//   Invitations inv(ctx, settings, dataMod, listener.Invitees(), hooks);
//   inv.InviteToPrivateChat("anna");
//   if (inv.HandleServerCommand(code, params)) return; // 1061 … 1081 handled here
class Invitations
{
public:
    struct Hooks
    {
        std::function<bool()> connected;                   // the server connection is up
        std::function<void(int, const QString&)> send;     // one command to the server
        std::function<void(const QString&)> notice;        // the notice popup
        std::function<void(const QString&)> log;           // the error log
        std::function<void(const IncomingRequest&)> ask;   // a new request dialog
        std::function<void(const QString&)> viewPublicCam; // the viewer of a granted cam
        std::function<QWidget*()> dialogParent;            // owner of the boxes asked
        // The ports the invitations carry: where the listener and the private cam listen
        // now; the settings' ports when these are not given.
        std::function<QString()> listenPort;
        std::function<QString()> camListenPort;
    };

    // Every reference must outlive this object; the settings are read at each use.
    Invitations(const MemberContext& ctx, const MainSettings& settings, const TDataMod& lists,
                ChatInvitees& invitees, Hooks hooks);

    // Each returns true when the command went to the server.
    bool InviteToPrivateChat(const QString& user);
    // Only the command: the caller has opened the private cam window and named the viewer.
    bool InviteToPrivateCam(const QString& user);
    bool SendFileInvitation(const QString& user, const QString& path, int kind);
    bool InviteToPublicCam(const QString& user);
    // Asks the member first; sends only on Yes.
    bool RequestCamView(const QString& owner);
    bool GrantCamView(const QString& requester);

    // Handles 1061, 1063, 1065, 1067, 1071 and 1081 and returns true; false for any other
    // code. A command whose parameters cannot be read is logged as "Server Command" and
    // dropped: it never ends the server session.
    bool HandleServerCommand(int code, const QString& params);

    static bool IsInvitationCommand(int code);

private:
    bool Connected() const;
    bool Send(int code, const QString& params);
    void Notice(const QString& text) const;
    void Log(const QString& text) const;
    QString ListenPort() const;
    QString CamListenPort() const;

    const MemberContext& m_ctx;
    const MainSettings& m_settings;
    const TDataMod& m_lists;
    ChatInvitees& m_invitees;
    Hooks m_hooks;
};
