#pragma once

#include <QIcon>
#include <QString>

class NetAddress;
class VoiceInUse;

// What a conversation window asks of the window that made it: the main window implements
// these, and a test may stand in for it. A window never reaches its owner otherwise.

// What every conversation window asks for.
class ConversationHost
{
public:
    virtual ~ConversationHost() = default;

    virtual void LogError(const QString& text) = 0;
    virtual void OpenUrl(const QString& url) = 0;
    virtual void ViewProfile(const QString& user) = 0; // the user's profile page
    virtual void AddFriend(const QString& user) = 0;   // on the friends list and in its tree
    virtual void Block(const QString& user) = 0;       // on the blocked list
};

// The private chat window's owner.
class PChatHost : public ConversationHost
{
public:
    virtual void StartFileWizard(const QString& user) = 0; // the send-file wizard for the user

    // Voice inside the chat. The member's voice modules in every window: one voice chat at a
    // time (none: the window runs no voice).
    virtual VoiceInUse* VoiceBusy() { return nullptr; }
    // The member's listen port, where the partner opens the voice links (3051).
    virtual QString VoiceListenPort() { return {}; }
    // The listener takes a voice link with `token` only from the partner's address, until
    // ForgetVoice.
    virtual void ExpectVoice(int token, const NetAddress& partner) { (void)token, (void)partner; }
    virtual void ForgetVoice(int token) { (void)token; }

    // "Webcam" inside the chat: opens the member's private cam (or tells the member why it
    // cannot) and, while it serves, lets `user` watch it from the address `from` only; a null
    // address lets nobody in. The cam listen port the invitation names; empty when the cam
    // does not serve, and then no invitation goes out.
    virtual QString ShareCamWith(const QString& user, const NetAddress& from)
    {
        (void)user, (void)from;
        return {};
    }
};

// The private message window's owner, whose server connection carries the messages.
class PMHost : public ConversationHost
{
public:
    // Each sends only while the server is connected; the parameter texts are the window's.
    virtual void SendPrivateMessage(const QString& params) = 0; // 1050
    virtual void SendSound(const QString& params) = 0;          // 1053
    // False while the server connection is down: what is typed then cannot go out.
    virtual bool ServerOnline() const { return true; }
    virtual void InviteToPrivateChat(const QString& user) = 0;
    virtual void InviteToPublicCam(const QString& user) = 0;
    // "Public (Cam Server)": opens the member's public cam, or says why it cannot.
    virtual void StartPublicCam() = 0;
};

// The room window's owner: the server session whose address and port the room link takes,
// the member's cam status, the tree pictures and the operations on a listed user.
class ChatHost : public ConversationHost
{
public:
    // Where the server session connects: the room service listens there too.
    virtual QString RoomServerAddress() = 0;
    virtual quint16 RoomServerPort() = 0;
    // The member's own cam status ("0", "1" or "2") at this moment.
    virtual QString CamStatus() = 0;
    // Picture `index` of the main window's tree image list; a null icon when there is none.
    virtual QIcon TreeIcon(int index) const = 0;
    // True when the user's cam is listed in the Cams tree.
    virtual bool HasCam(const QString& user) const = 0;
    virtual void OpenPMWindow(const QString& user) = 0;
    virtual void ViewPublicCam(const QString& user) = 0;
    virtual void InviteToPrivateChat(const QString& user) = 0;
    virtual void InviteToPrivateCam(const QString& user) = 0;
};
