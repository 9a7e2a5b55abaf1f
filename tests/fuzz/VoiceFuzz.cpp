// The voice links' set-up, on real loopback links. The first byte picks the side.
//
// Listening (the member invited; strangers dial the listen port): the rest, cut at each
// "\0\0", is what up to three connections send to the peer listener, which hands 3098 and
// 3099 with the token 4242 from this address to the waiting voice module, as the main window
// does; the connections stay open together. Checked: a link is attached only from a
// connection whose first line carried that token, each direction once; the module answers
// 3105 on its sending link and 3107 on its receiving one and writes no other line; its owner
// hears of the start once both links are there, and of the end once.
//
// Connecting (the member accepted; the inviter's listener answers): the rest, cut once, is
// what the inviter's listener sends on the first link and, if the module opens one, on the
// second. Checked: each link opens with the one request of its direction with the module's
// own token, after a greeting; the second link is opened only after the first was accepted
// with 3107; the start is told only after 3105 on it; the end once.
#include "FuzzLink.h"

#include "core/ParserModule.h"
#include "core/PeerListener.h"
#include "core/kivSocket.h"
#include "core/protocol/Commands.h"
#include "media/VoiceMod.h"

#include <memory>
#include <vector>

namespace {

class Owner : public VoiceOwner
{
public:
    void ShowStatus(const QString&) override {}
    void ShowLine(const QString&) override {}
    void VoiceStarted() override { ++started; }
    void VoiceEnded() override { ++ended; }
    void DrawOutLevel(int) override {}
    void DrawInLevel(int) override {}
    bool HandsFree() const override { return false; }
    void LogError(const QString&) override {}

    int started = 0;
    int ended = 0;
};

constexpr int Token = 4242;

// The main window's part: the link goes to the chat window whose invitation carried the token.
class Host : public PeerHost
{
public:
    explicit Host(TVoice& voice) : m_voice(voice) {}
    void LogError(const QString&) override {}
    bool ServerConnected() override { return true; }
    bool OpenChatWindow(TkivSocket*, const QString&) override { return false; }
    bool AttachVoiceLink(TkivSocket* socket, int token, PeerVoiceLink link) override
    {
        FUZZ_CHECK(token == Token);
        const bool out = link == PeerVoiceLink::Out;
        const bool taken = out ? m_voice.AttachVOut(socket) : m_voice.AttachVIn(socket);
        if (taken)
            ++(out ? outAttached : inAttached);
        return taken;
    }

    int outAttached = 0;
    int inAttached = 0;

private:
    TVoice& m_voice;
};

void Listening(const QByteArray& bytes)
{
    MemberContext ctx;
    Owner owner;
    auto* voice = new TVoice(ctx, &owner, nullptr, nullptr);
    voice->FToken = Token;
    Host host(*voice);
    PeerListener listener(ctx, host);
    listener.SetListenAddress(NetAddress::LocalHost());
    FUZZ_CHECK(listener.StartListener(QStringLiteral("0")));
    listener.ExpectVoice(Token, NetAddress::LocalHost());

    // The connections stay open together, as a partner's two links do.
    const QByteArray hello = TPar::BuildFrame(PEER_HELLO, QString());
    const QList<QByteArray> inputs = FuzzSplit(bytes, 3);
    std::vector<std::unique_ptr<FuzzFar>> partners;
    QList<int> attached; // per connection: 0 none, 1 out, 2 in
    for (const QByteArray& input : inputs) {
        auto partner = std::make_unique<FuzzFar>();
        FUZZ_CHECK(partner->Connect(listener.ServerPort()));
        FuzzSpin([&] { return partner->Received().size() >= hello.size(); });
        const int outBefore = host.outAttached, inBefore = host.inAttached;
        partner->Send(input);
        partner->WaitAnswered();
        attached << (host.outAttached > outBefore ? 1 : host.inAttached > inBefore ? 2 : 0);
        partners.push_back(std::move(partner));
    }
    FUZZ_CHECK(host.outAttached <= 1 && host.inAttached <= 1);
    // The owner hears of the start with the second link, whichever came first.
    FUZZ_CHECK(owner.started == (host.outAttached && host.inAttached ? 1 : 0));
    for (auto& partner : partners)
        partner->EndSending();
    for (auto& partner : partners)
        partner->WaitClosed();
    // A link that closes ends the voice chat (a module that hangs on is a finding), once.
    if (host.outAttached + host.inAttached > 0)
        FuzzSpin([&] { return owner.ended > 0; });
    FUZZ_CHECK(owner.ended == (host.outAttached + host.inAttached > 0 ? 1 : 0));

    for (qsizetype i = 0; i < inputs.size(); ++i) {
        // Attached only by a first line with the token, and answered in that line's words.
        const QByteArray& input = inputs[i];
        const TPar::Line first = TPar::ParseLine(input.left(input.indexOf("\r\n") + 2));
        bool number = false;
        const bool withToken =
            TPar::SplitParams(first.params).value(0).trimmed().toInt(&number) == Token && number;
        const QByteArray answer = partners[size_t(i)]->Received().mid(hello.size());
        if (attached[i] == 1) {
            FUZZ_CHECK(first.command == PEER_VOICE_OUT && withToken);
            FUZZ_CHECK(answer == TPar::BuildFrame(PEER_VOICE_OUT_OK, QString()));
        } else if (attached[i] == 2) {
            FUZZ_CHECK(first.command == PEER_VOICE_IN && withToken);
            FUZZ_CHECK(answer == TPar::BuildFrame(PEER_VOICE_IN_OK, QString()));
        } else {
            FUZZ_CHECK(answer.isEmpty());
        }
    }
    delete voice;
}

// What the module wrote on one link: its request, once for each greeting, and nothing else
// (no sound: this member has no sound system).
void CheckRequest(FuzzFar& link, int command)
{
    const QByteArray request =
        TPar::BuildFrame(command, QString::number(Token) + QStringLiteral("{p}"));
    for (const QByteArray& line : FuzzLines(link.Received()))
        FUZZ_CHECK(line == request);
}

void Connecting(const QByteArray& bytes)
{
    MemberContext ctx;
    Owner owner;
    TVoice voice(ctx, &owner, nullptr, nullptr);
    voice.FToken = Token;
    voice.FPeerAddr = QStringLiteral("127.0.0.1");
    voice.FPeerPort = QString::number(FuzzFar::ListenPort());
    const QList<QByteArray> parts = FuzzSplit(bytes, 2);

    voice.ConnectVoice();
    FuzzFar first;
    FUZZ_CHECK(first.Accept());
    first.Send(parts[0]);
    // Until the module ends, goes on to its second link, or has nothing more to do with
    // what it was sent.
    int idle = 0;
    FuzzSpin([&] { return voice.Ended() || FuzzFar::Pending() || ++idle > 200; });
    const bool second = FuzzFar::Pending();
    const bool accepted = parts[0].contains("3107");
    if (second)
        FUZZ_CHECK(accepted && voice.OutLink() && !voice.OutLink()->lineMode());
    FuzzFar in;
    if (second) {
        FUZZ_CHECK(in.Accept());
        in.Send(parts.value(1));
        in.EndSending();
    }
    first.EndSending();
    FuzzSpin([&] { return voice.Ended(); });
    first.WaitClosed();
    CheckRequest(first, PEER_VOICE_IN);
    if (second) {
        in.WaitClosed();
        CheckRequest(in, PEER_VOICE_OUT);
    }
    FUZZ_CHECK(owner.started <= 1 && owner.ended == 1);
    if (owner.started)
        FUZZ_CHECK(second && parts.value(1).contains("3105"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzApp();
    const QByteArray rest = FuzzBytes(data + 1, size - 1);
    if (data[0] & 1)
        Connecting(rest);
    else
        Listening(rest);
    FuzzSettle();
    FuzzFar::DropPending();
    return 0;
}
