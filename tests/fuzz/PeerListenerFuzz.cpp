// The peer listener's first line, from strangers on real loopback connections. The first byte
// says whether the server connection is up; the rest, cut at each "\0\0", is what one, two or
// three connections send, one after the other, before they close. The member invited anna to
// a chat, offered bob a file, and sent voice invitations with the tokens 4242 (to this
// address) and 77 (to another). Checked: every connection is greeted first; a window opens
// only for anna, once, only for the offer as it was made and only for a token the member
// sent, from the address it went to; the listener writes nothing else but a refusal of a file
// that was not offered; and no more connections wait than its bound.
#include "FuzzLink.h"

#include "core/ParserModule.h"
#include "core/PeerListener.h"
#include "core/kivSocket.h"
#include "core/protocol/Commands.h"

namespace {

class Host : public PeerHost
{
public:
    void LogError(const QString&) override {}
    bool ServerConnected() override { return serverUp; }
    bool OpenChatWindow(TkivSocket* socket, const QString& partner) override
    {
        chats << partner;
        return take(socket);
    }
    bool OpenFileSendWindow(TkivSocket* socket, const QString& params,
                            const FileOffer& offer) override
    {
        const TPar::ParamList p = TPar::SplitParams(params);
        // The offer found is the one the request names.
        FUZZ_CHECK(p.size() >= 2 && offer.path == p[1] &&
                   offer.user.compare(p[0], Qt::CaseInsensitive) == 0);
        files << offer.path;
        return take(socket);
    }
    bool AttachVoiceLink(TkivSocket* socket, int token, PeerVoiceLink) override
    {
        voices << token;
        return take(socket);
    }

    bool serverUp = true;
    QStringList chats, files;
    QList<int> voices;

private:
    // The window's own answer, as a chat window's acceptance would be.
    static bool take(TkivSocket* socket)
    {
        FUZZ_CHECK(socket->isConnected());
        socket->SendCommand(PEER_CHAT_ACCEPTED, QString());
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzApp();
    MemberContext ctx;
    Host host;
    host.serverUp = (data[0] & 1) != 0;
    PeerListener listener(ctx, host);
    listener.SetListenAddress(NetAddress::LocalHost());
    FUZZ_CHECK(listener.StartListener(QStringLiteral("0")));
    listener.ExpectChat(QStringLiteral("anna"));
    listener.FileOffers().Add(FileOffer{QStringLiteral("bob"), QStringLiteral("/f/a.jpg"), 0});
    listener.ExpectVoice(4242, NetAddress::LocalHost());
    listener.ExpectVoice(77, NetAddress(QStringLiteral("10.0.0.9")));

    const QList<QByteArray> inputs = FuzzSplit(FuzzBytes(data + 1, size - 1), 3);

    for (const QByteArray& input : inputs) {
        FuzzFar stranger;
        FUZZ_CHECK(stranger.Connect(listener.ServerPort()));
        const QByteArray hello = TPar::BuildFrame(PEER_HELLO, QString());
        FuzzSpin([&] { return stranger.Received().size() >= hello.size(); });
        FUZZ_CHECK(stranger.Received() == hello);
        stranger.Send(input);
        stranger.EndSendingOnceAnswered();
        stranger.WaitClosed();
        FUZZ_CHECK(listener.WaitingCount() <= PeerListener::MaxWaiting);
        // Beyond the greeting: a refusal, or the adopting window's answer, and only once.
        const QByteArray rest = stranger.Received().mid(hello.size());
        FUZZ_CHECK(rest.isEmpty() || rest == TPar::BuildFrame(PEER_FILE_REFUSED, QString()) ||
                   rest == TPar::BuildFrame(PEER_CHAT_ACCEPTED, QString()));
    }

    FUZZ_CHECK(host.chats.size() <= 1);
    for (const QString& partner : host.chats)
        FUZZ_CHECK(partner.compare(QStringLiteral("anna"), Qt::CaseInsensitive) == 0);
    for (const QString& path : host.files)
        FUZZ_CHECK(path == QStringLiteral("/f/a.jpg"));
    for (int token : host.voices)
        FUZZ_CHECK(token == 4242);
    if (!host.serverUp)
        FUZZ_CHECK(host.chats.isEmpty() && host.files.isEmpty() && host.voices.isEmpty());
    FuzzSettle();
    return 0;
}
