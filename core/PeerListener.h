#pragma once

#include "core/Invitations.h"
#include "core/MemberContext.h"
#include "core/protocol/CommandFrame.h"
#include "core/protocol/Commands.h"
#include "platform/net/NetSockets.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
class TkivSocket;

// The port a connecting side uses when an invitation carried none.
constexpr quint16 DefaultPeerPort = 3960;

// Which voice link a 3098 or 3099 carries, seen from the listening side.
enum class PeerVoiceLink
{
    Out, // 3098: the listener sends on it
    In   // 3099: the listener receives on it
};

// What the listener needs of the main window: the windows that adopt a socket. Each Open…
// is called with a connected socket whose listener handlers are already off it; the window
// binds its own, and any lines that arrived meanwhile reach it, in order. Returning false
// (no window took it) closes the socket. The socket stays the listener's child and is
// released as soon as it closes, whoever uses it: keep it in a QPointer.
class PeerHost
{
public:
    virtual ~PeerHost() = default;

    virtual void LogError(const QString& text) = 0;
    // First commands are routed only while the server connection is up.
    virtual bool ServerConnected() = 0;
    virtual QWidget* DialogParent() { return nullptr; }

    // 3001 from a user the member invited (the invitation is used up); `partner` is the
    // name as the connector wrote it.
    virtual bool OpenChatWindow(TkivSocket* socket, const QString& partner) = 0;
    // 3010 for a file the member offered to that user; `params` is the parameter text of 3010.
    virtual bool OpenFileSendWindow(TkivSocket* socket, const QString& params,
                                    const FileOffer& offer)
    {
        (void)socket, (void)params, (void)offer;
        return false;
    }
    // 3098 or 3099 with a token the listener expects, from its partner's address: the private
    // chat window whose voice invitation carried `token` takes the link when its voice module
    // waits for that direction.
    virtual bool AttachVoiceLink(TkivSocket* socket, int token, PeerVoiceLink link)
    {
        (void)socket, (void)token, (void)link;
        return false;
    }
};

// The member's peer listener: accepts the connections that invited members open, greets each
// with PEER_HELLO and hands it, by its first command, to the window that carries the session.
// Only an invited peer gets a window: a chat needs an unused chat invitation of that user, a
// file an offer of that path to that user, a voice link the token of a voice invitation the
// member sent, coming from the address of the partner it went to.
//   PeerListener listener(ctx, host, this);
//   listener.StartListener(settings.FListenPort); // at every listing
//   listener.ExpectChat("anna");                   // when the invitation goes out
class PeerListener : public QObject, private NetServerEvents
{
    Q_OBJECT
public:
    // Connections greeted and still waiting for their first command: past this many, the
    // oldest is closed to make room. An invited peer speaks as soon as it is greeted, so the
    // silent ones are strays; and a stranger cannot hold the member's descriptors this way.
    static constexpr int MaxWaiting = 64;

    PeerListener(const MemberContext& ctx, PeerHost& host, QObject* parent = nullptr);
    ~PeerListener() override;

    // Listens on the port (a decimal text) on every interface; nothing when already
    // listening. A failure is logged ("Starting Listener" and the socket error line) and the
    // listener stays closed until the next call. True when listening afterwards.
    bool StartListener(const QString& port);
    // Why the last start failed, as a socket error code (10048: the port is taken); 0 after a
    // start that listened, or when the cause is unknown.
    int ListenError() const { return m_listenError; }
    bool IsListening() const;
    // The port actually listened on (port "0" takes a free one); 0 when not listening.
    quint16 ServerPort() const;
    void CloseListener();
    // The address StartListener binds; every IPv4 interface unless changed.
    void SetListenAddress(const NetAddress& address) { m_address = address; }

    // The invitee rule's records.
    void ExpectChat(const QString& user) { m_invitees.Add(user); }
    ChatInvitees& Invitees() { return m_invitees; }
    FileOfferList& FileOffers() { return m_offers; }
    // A voice invitation with `token` went to the partner at `partner`; its links are taken
    // only from there, until ForgetVoice.
    void ExpectVoice(int token, const NetAddress& partner) { m_voice.insert(token, partner); }
    void ForgetVoice(int token) { m_voice.remove(token); }
    bool ExpectsVoice(int token) const { return m_voice.contains(token); }

    // Accepted sockets still waiting for their first command.
    int WaitingCount() const;

    // "gSocket Error <code> : <description>", "Undetermined Winsock Error" for code 0.
    static QString SocketErrorLine(int code);

private:
    void ListenerSessionAvailable();
    void ListenerAcceptError();
    void gSocketErrorHandler(int code);
    void gSocketDataAvailable(TkivSocket* socket, const QByteArray& piece);
    void ProcessPeerLine(const QByteArray& piece, TkivSocket* socket);
    void DispatchPeerCommand(int command, const QString& params, TkivSocket* socket);
    void AcceptPrivateChat(const QString& params, TkivSocket* socket);
    void AcceptFileSession(const QString& params, TkivSocket* socket);
    void AttachVoice(const QString& params, TkivSocket* socket, PeerVoiceLink link);
    // Takes the listener's handlers off the socket before a window binds its own.
    void HandOff(TkivSocket* socket);
    bool ConnectionLost(TkivSocket* socket, const QString& text);

    const MemberContext& m_ctx;
    PeerHost& m_host;
    void netNewConnection() override { ListenerSessionAvailable(); }
    void netAcceptError(NetError) override { ListenerAcceptError(); }

    // Made at the first start, which loads the network module.
    NetServer* m_server = nullptr;
    NetAddress m_address = NetAddress::AnyIPv4();
    int m_listenError = 0;
    ChatInvitees m_invitees;
    FileOfferList m_offers;
    QHash<int, NetAddress> m_voice; // voice token -> the partner's address
    QList<QPointer<TkivSocket>> m_waiting;
};

// The connecting side of a peer link: connects a socket to the inviter's listener and, at
// its greeting, sends the link's opening command once; then it steps aside. The socket
// (line mode is switched on here) stays with whoever made it; the dialer lives as its child.
// Whoever else reads the socket must not answer PEER_HELLO itself.
//   auto* socket = new TkivSocket(window);
//   auto* dialer = new PeerDialer(socket, PEER_CHAT_OPEN, PeerDialer::ChatOpenParams(me));
//   dialer->Dial(request.address, request.port);
class PeerDialer : public QObject
{
    Q_OBJECT
public:
    PeerDialer(TkivSocket* socket, int openCommand, QString openParams);

    static QString ChatOpenParams(const QString& ownName) { return ownName; }

    // The invitation's port, DefaultPeerPort when it is empty; 0 when it is not a port.
    static quint16 PortOf(const QString& port);

    // Connects; false (nothing done) when the port is not one.
    bool Dial(const QString& address, const QString& port);

signals:
    // The opening command went out.
    void opened();

private:
    void LineReceived(const QByteArray& piece);

    TkivSocket* m_socket;
    int m_openCommand;
    QString m_openParams;
};
