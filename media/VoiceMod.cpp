/*
 * Runs one voice chat as two raw PCM links beside the private chat. The constructor sets up the
 * recorder and player with the stored devices and starts the meter timer; InitAudio then switches
 * both to 8-bit mono 6400 Hz. Links come from ConnectVoice and ConnectVIn on the connecting side,
 * or from AttachVOut and AttachVIn on the listening side. Hook routes each socket's events, tagged
 * Out or In, to the set-up line handler until line mode goes off, and afterwards to the raw
 * reader. Recorded buffers go out on VOut, and chunks read on VIn are played. A closed link runs
 * Disconnect, which tears down once, guarded by m_ended.
 */
#include "media/VoiceMod.h"

#include "core/ParserModule.h"
#include "core/PeerChatLink.h"
#include "core/PeerListener.h"
#include "core/RegDataUnit.h"
#include "core/protocol/Commands.h"
#include "platform/Sounds.h"

#include <QTimer>

#include <cstdlib>
#include <exception>

namespace {

// The voice format: every voice chat runs at 6400 Hz, whatever a component starts with.
constexpr int VoiceFrequency = 6400;
// At one byte per sample this is a 1024-byte buffer, which at 6400 Hz is 160 ms of sound.
constexpr int VoiceBufferSamples = 1024;
// The rate set in the constructor; InitAudio replaces it with VoiceFrequency.
constexpr int StoredFrequency = 3200;

// The sound system of a member without one: no devices, nothing opens.
class NoWaveAudio : public WaveAudio
{
public:
    // openIn and openOut never fill the device pointer, so nothing can record or play.
    int inDeviceCount() override { return 0; }
    int inDeviceCaps(int, WaveDeviceCaps&) override { return WaveResult::NoDriver; }
    int queryIn(int, const WaveFormat&) override { return WaveResult::NoDriver; }
    int openIn(int, const WaveFormat&, QObject*, std::unique_ptr<WaveIn>&) override
    {
        return WaveResult::NoDriver;
    }
    int outDeviceCount() override { return 0; }
    int outDeviceCaps(int, WaveDeviceCaps&) override { return WaveResult::NoDriver; }
    int queryOut(int, const WaveFormat&) override { return WaveResult::NoDriver; }
    int openOut(int, const WaveFormat&, QObject*, std::unique_ptr<WaveOut>&) override
    {
        return WaveResult::NoDriver;
    }
};

const QString VoiceClosed = QStringLiteral("Voice Connection Closed...");
const QString VoiceConnected = QStringLiteral("Voice is connected");
const QString TryingVoice = QStringLiteral("Trying to Connect Voice...");

} // namespace

WaveAudio& VoiceAudio(const MemberContext& ctx)
{
    // One instance, shared by every member without a sound system; it holds no state.
    static NoWaveAudio none;
    return ctx.waveAudio ? *ctx.waveAudio : none;
}

int StoredVoiceDevice(const MemberContext& ctx, const QString& name)
{
    // A value of another type reads as the default (and is logged by the store).
    return TReg(ctx).ReadInteger(QStringLiteral("Voice"), name, WaveMapper);
}

// Worked values: 0 gives (−128·6400)/16384 = −50, so 100. 255 gives 812800/16384 = 49, so 98. 130
// gives 0. 131 gives 2. Every level is even.
int VoiceLevel(quint8 sample)
{
    // Integer division truncates toward zero, as the level needs.
    return 2 * std::abs((int(sample) - 128) * 64 * 100 / 16384);
}

std::optional<quint32> VoiceVolumeValue(int position)
{
    if (position < 0 || position > 10)
        return std::nullopt;
    // Position 5 gives 327675/10 = 32767 in each half; 0 gives 65535, the loudest; 10 gives 0.
    const quint32 half = quint32(65535 * (10 - position) / 10);
    return half | (half << 16);
}

TVoice::TVoice(const MemberContext& ctx, VoiceOwner* owner, VoiceInUse* busy, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_owner(owner), m_busy(busy),
      m_recorder(new TWavRecorder(VoiceAudio(ctx), this, ctx.prompts)),
      m_player(new TWavPlayer(VoiceAudio(ctx), this)), Timer1(new QTimer(this))
{
    // Matched by exactly one Remove in LeaveBusy, because LeaveBusy nulls m_busy.
    if (m_busy)
        m_busy->Add();
    // Recording starts only through StartTalking.
    m_recorder->SetAutoStart(false);
    m_recorder->SetAudioFrequency(StoredFrequency);
    m_recorder->SetSamplesPerBuffer(VoiceBufferSamples);
    m_player->SetAudioFrequency(StoredFrequency);
    m_recorder->SetWavInDeviceID(StoredVoiceDevice(ctx, QStringLiteral("InDevice")));
    m_player->SetWavOutDeviceID(StoredVoiceDevice(ctx, QStringLiteral("OutDevice")));
    // Fires once per completed buffer; RecorderSample hands it to SendRecorded.
    connect(m_recorder, &TWavRecorder::OnSample, this, &TVoice::RecorderSample);

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(ctx.timings.voiceMeterMs);
    connect(Timer1, &QTimer::timeout, this, &TVoice::Timer1Timer);
    // Runs for the module's whole life, even before any link exists.
    Timer1->start();
}

TVoice::~TVoice()
{
    // Nulled first so that nothing during teardown reaches an owner that may already be going
    // away.
    m_owner = nullptr;
    m_recorder->Stop();
    // ReleaseLink drops the socket's connections before closing it, so Disconnect does not run
    // from here; that is why the busy count is left explicitly below.
    ReleaseLink(VOut);
    ReleaseLink(VIn);
    LeaveBusy();
}

void TVoice::LeaveBusy()
{
    if (m_busy)
        m_busy->Remove();
    m_busy = nullptr;
}

bool TVoice::InitAudio()
{
    // The recorder's format is tested first; the player copies it only on success. On false the
    // recorder keeps the new values and the player keeps 3200 Hz.
    m_recorder->SetAudioBitsPerSample(8);
    m_recorder->SetAudioChannels(1);
    m_recorder->SetSamplesPerBuffer(VoiceBufferSamples);
    m_recorder->SetAudioFrequency(VoiceFrequency);
    if (!m_recorder->IsThisQualityPossible())
        return false;
    m_player->SetAudioBitsPerSample(m_recorder->AudioBitsPerSample());
    m_player->SetAudioChannels(m_recorder->AudioChannels());
    m_player->SetAudioFrequency(m_recorder->AudioFrequency());
    return true;
}

bool TVoice::Active() const
{
    // True only when both links are up and past their set-up lines.
    return !m_ended && VOut && VIn && VOut->isConnected() && VIn->isConnected() &&
           !VOut->lineMode() && !VIn->lineMode();
}

// --- Links -----------------------------------------------------------------------------------

void TVoice::Hook(TkivSocket* socket, Link link)
{
    // The link tag captured in each lambda lets one set of handlers serve both sockets.
    socket->setReceiveSize(ReceiveSize);
    // Each buffer is sent as it completes; waiting for an acknowledgement would delay the next.
    socket->setLowDelay(true);
    connect(socket, &LineSocket::stateChanged, this,
            [this, link](LineSocket::State s) { LinkChangeState(link, s); });
    connect(socket, &LineSocket::lineReceived, this,
            [this, link](const QByteArray& piece) { LinkLine(link, piece); });
    connect(socket, &LineSocket::rawDataAvailable, this, [this, link] { LinkRaw(link); });
    connect(socket, &LineSocket::errorOccurred, this,
            [this, socket](int code, const QString&) { ReportSocketError(socket, code); });
}

void TVoice::ConnectVoice()
{
    // VOut is set before connecting, so a second call does nothing.
    if (VOut || m_ended)
        return;
    // Marks this as the connecting side, so AttachVOut and AttachVIn refuse from now on.
    m_connecting = true;
    auto* socket = new TkivSocket(this);
    VOut = socket;
    socket->setLineMode(true);
    Hook(socket, Link::Out);
    Status(QStringLiteral("Connecting Voice..."));
    // A port that is no port leaves 0, whose refused connection ends the attempt.
    socket->connectToHost(FPeerAddr, PeerDialer::PortOf(FPeerPort));
}

void TVoice::ConnectVIn()
{
    // Reached only after VOut's set-up is accepted, so the second link opens after the first has
    // been taken.
    if (VIn || m_ended)
        return;
    auto* socket = new TkivSocket(this);
    VIn = socket;
    socket->setLineMode(true);
    Hook(socket, Link::In);
    socket->connectToHost(FPeerAddr, PeerDialer::PortOf(FPeerPort));
}

bool TVoice::AttachVOut(TkivSocket* socket)
{
    if (!socket || VOut || m_ended || m_connecting)
        return false;
    VOut = socket;
    Hook(socket, Link::Out);
    // Whatever follows on this link is raw from here on; the acknowledgement then goes out.
    socket->setLineMode(false);
    socket->SendCommand(PEER_VOICE_OUT_OK, QString());
    Status(VoiceConnected);
    AttachedBoth();
    return true;
}

// On the connecting side VoiceStarted comes from HandleSetUpLine instead.
void TVoice::AttachedBoth()
{
    // The controls come on with the second link, whichever of the two came first.
    if (VOut && VIn && m_owner)
        m_owner->VoiceStarted();
}

bool TVoice::AttachVIn(TkivSocket* socket)
{
    if (!socket || VIn || m_ended || m_connecting)
        return false;
    VIn = socket;
    Hook(socket, Link::In);
    // Sound that came behind the 3099 line is handed on as raw input from here.
    socket->setLineMode(false);
    socket->SendCommand(PEER_VOICE_IN_OK, QString());
    Status(VoiceConnected);
    AttachedBoth();
    return true;
}

void TVoice::LinkChangeState(Link link, LineSocket::State state)
{
    switch (state) {
    case LineSocket::State::Connecting:
        Status(TryingVoice);
        break;
    case LineSocket::State::Connected:
        if (link == Link::In)
            Status(VoiceConnected);
        break;
    // A closed link on either side ends the whole chat. Only the Out link writes the closed line,
    // so it appears once.
    case LineSocket::State::Closed:
        if (link == Link::Out)
            Line(VoiceClosed);
        Status(VoiceClosed);
        Disconnect();
        break;
    case LineSocket::State::Invalid:
        break;
    }
}

void TVoice::LinkLine(Link link, const QByteArray& piece)
{
    TkivSocket* socket = link == Link::Out ? VOut.data() : VIn.data();
    if (!socket || piece.isEmpty() || !socket->isConnected())
        return;
    // An empty prepared line is ignored rather than ending the link.
    const QString line = TPar::PreparedLine(piece);
    if (line.isEmpty())
        return;
    try {
        const int command = TPar::CommandOf(line);
        if (socket->isConnected())
            HandleSetUpLine(link, command);
    } catch (const std::exception&) {
        // A line that fails to parse closes the link, and the chat ends through its Closed state.
        socket->close();
        Log((link == Link::Out ? QStringLiteral("Process Voice Command: ")
                               : QStringLiteral("Process Voice In Command: ")) +
            line);
    }
}

void TVoice::HandleSetUpLine(Link link, int command)
{
    TkivSocket* socket = link == Link::Out ? VOut.data() : VIn.data();
    // For example, token 42 is sent as "42{p}".
    const QString token = QString::number(FToken) + QStringLiteral("{p}");
    if (command == PEER_HELLO) {
        // The connector's sending link asks to be the listener's receiving one, and back.
        socket->SendCommand(link == Link::Out ? PEER_VOICE_IN : PEER_VOICE_OUT, token);
        return;
    }
    // The first link is accepted: it turns raw, and only then does the second link open.
    if (link == Link::Out && command == PEER_VOICE_IN_OK) {
        socket->setLineMode(false);
        ConnectVIn();
        return;
    }
    // The second link is accepted, so the connecting side's chat starts here.
    if (link == Link::In && command == PEER_VOICE_OUT_OK) {
        // Sound behind the 3105 line follows as raw input.
        socket->setLineMode(false);
        if (m_owner)
            m_owner->VoiceStarted();
        return;
    }
    // Anything else ends that link, and with it the voice chat.
    socket->close();
}

void TVoice::LinkRaw(Link link)
{
    TkivSocket* socket = link == Link::Out ? VOut.data() : VIn.data();
    if (!socket)
        return;
    QPointer<TVoice> self(this);
    try {
        // Rechecked on every pass because a call inside may destroy the module or release or
        // replace the link; the link is read in ReceiveSize chunks until drained.
        while (self && socket == (link == Link::Out ? VOut.data() : VIn.data()) &&
               socket->rawAvailable() > 0) {
            const QByteArray chunk = socket->readRaw(ReceiveSize);
            // Nothing travels towards the sender on its own link.
            if (link == Link::In)
                PlayReceived(chunk);
        }
    } catch (const std::exception& e) {
        if (self)
            LinkException(socket, QString::fromUtf8(e.what()));
    }
}

void TVoice::ReportSocketError(TkivSocket* socket, int code)
{
    Line(PChat::ErrorText(code));
    Log(PChat::ErrorLogLine(code));
    // The Closed state that follows runs Disconnect.
    socket->close(); // the closed link ends the voice chat
    if (m_ctx.sounds)
        m_ctx.sounds->beep();
}

void TVoice::LinkException(TkivSocket* socket, const QString& message)
{
    Log(QStringLiteral("Voice Socket Exception: ") + message);
    if (socket)
        socket->close();
}

void TVoice::ReleaseLink(QPointer<TkivSocket>& link)
{
    TkivSocket* socket = link;
    // Cleared before the socket is touched, so reentrant calls see no link.
    link = nullptr;
    if (!socket)
        return;
    // Disconnected before closing, so the close neither runs Disconnect nor reaches the owner.
    disconnect(socket, nullptr, this, nullptr);
    if (socket->state() == LineSocket::State::Connected ||
        socket->state() == LineSocket::State::Connecting)
        socket->close();
    // Deferred: the module may be released from inside one of the socket's own calls.
    socket->deleteLater();
}

// --- Sound -----------------------------------------------------------------------------------

void TVoice::SendRecorded(const quint8* data, int bytes)
{
    bool loud = false;
    // A 1024-byte buffer yields 32 levels, each drawn on the out meter.
    for (int i = 0; i < bytes; i += VoiceLevelStep) {
        const int level = VoiceLevel(data[i]);
        // A level above 5 (6 or more) needs a sample of 136 or more, or 120 or less.
        loud = loud || level > VoiceQuietLevel;
        if (m_owner)
            m_owner->DrawOutLevel(level);
    }
    // With Auto Voice and no loud level, the buffer is dropped and the meter falls to 0. Without
    // an owner the gate never applies.
    if (m_owner && m_owner->HandsFree() && !loud) {
        m_owner->DrawOutLevel(0);
        return;
    }
    // Only once the link is set up: before 3107 it still carries set-up lines.
    if (bytes > 0 && VOut && VOut->isConnected() && !VOut->lineMode())
        VOut->sendString(QByteArray::fromRawData(reinterpret_cast<const char*>(data), bytes));
}

void TVoice::RecorderSample()
{
    SendRecorded(m_recorder->BufferData(), m_recorder->BufferBytes());
}

void TVoice::PlayReceived(const QByteArray& chunk)
{
    // Clears FPlaying on every exit, even when Play throws, so FPlaying is true only while this
    // call runs.
    struct Playing
    {
        bool& flag;
        ~Playing() { flag = false; }
    } playing{FPlaying};
    FPlaying = true;
    m_player->Play(chunk);
    const auto* bytes = reinterpret_cast<const quint8*>(chunk.constData());
    for (qsizetype i = 0; i < chunk.size(); i += VoiceLevelStep) {
        if (m_owner)
            m_owner->DrawInLevel(VoiceLevel(bytes[i]));
    }
}

void TVoice::Timer1Timer()
{
    // Sets the in-meter to 0 on each tick that finds no chunk being played.
    if (!FPlaying && m_owner)
        m_owner->DrawInLevel(0);
}

void TVoice::SetVolume(int position)
{
    const std::optional<quint32> value = VoiceVolumeValue(position);
    // Positions outside 0..10 are ignored; there is nothing to set when the player gives no
    // device.
    if (!value)
        return;
    if (WaveOut* device = m_player->GetHandle())
        device->setVolume(*value);
}

void TVoice::StartTalking()
{
    // VOut may still be in line mode here; SendRecorded drops buffers until it is raw.
    if (m_ended || !VOut || !VOut->isConnected())
        return;
    try {
        // Reset runs before Start, so each talk begins from a fresh recorder state.
        m_recorder->Reset();
        m_recorder->Start();
    } catch (const EInOutError& e) {
        // A silent voice chat would leave the partner waiting for words that never come.
        const QString text = QStringLiteral("Your microphone could not be opened: ") + e.message();
        Line(text);
        Status(text);
        Log(text);
    }
}

void TVoice::StopTalking()
{
    m_recorder->Stop();
}

void TVoice::CloseVoice()
{
    Disconnect();
}

void TVoice::Disconnect()
{
    if (m_ended)
        return;
    // Set before the closes, since each close re-enters through its Closed state.
    m_ended = true;
    // An ended voice chat is none: the member may start or take another at once.
    LeaveBusy();
    m_recorder->Stop();
    // Each close reports its state at once; the guard above keeps this to one teardown.
    if (VOut)
        VOut->close();
    if (VIn)
        VIn->close();
    if (m_owner)
        m_owner->VoiceEnded();
}

void TVoice::Status(const QString& text)
{
    // Text is dropped once there is no owner, after DetachOwner or during destruction.
    if (m_owner)
        m_owner->ShowStatus(text);
}

void TVoice::Line(const QString& text)
{
    if (m_owner)
        m_owner->ShowLine(text);
}

void TVoice::Log(const QString& text)
{
    if (m_owner)
        m_owner->LogError(text);
}
