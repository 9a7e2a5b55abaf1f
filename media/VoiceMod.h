#pragma once

#include "core/MemberContext.h"
#include "core/kivSocket.h"
#include "media/WavPlayer.h"
#include "media/WavRecorder.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QTimer;

// The member's sound system; one where nothing opens when the member has none.
WaveAudio& VoiceAudio(const MemberContext& ctx);

// The stored wave device of voice chats ("InDevice" or "OutDevice" of Voice); -1, the
// system's default device, when none is stored or the value cannot be read.
int StoredVoiceDevice(const MemberContext& ctx, const QString& name);

// Level 0..100 of one unsigned 8-bit sample: 0 for silence (128), 100 for 0, 98 for 255.
int VoiceLevel(quint8 sample);
// The meters and the gate look at every 32nd byte.
constexpr int VoiceLevelStep = 32;
// A recorded buffer travels with Auto Voice only when one of its sampled levels is above this.
constexpr int VoiceQuietLevel = 5;
// The output volume of a volume bar position (0 the loudest .. 10 mute): each 16-bit half is
// one channel; nullopt outside 0..10.
std::optional<quint32> VoiceVolumeValue(int position);

// What the voice module asks of the private chat window that owns it. Calls come from the
// module's own socket and wave events; the owner must not delete the module inside them.
class VoiceOwner
{
public:
    virtual ~VoiceOwner() = default;

    virtual void ShowStatus(const QString& text) = 0;
    virtual void ShowLine(const QString& text) = 0;
    // Both links are up: the voice controls go on.
    virtual void VoiceStarted() = 0;
    // The voice chat ended (once): the controls go off and the owner releases the module
    // with deleteLater.
    virtual void VoiceEnded() = 0;
    virtual void DrawOutLevel(int level) = 0; // sound recorded here
    virtual void DrawInLevel(int level) = 0;  // sound received and played
    // The Auto Voice box: only loud buffers travel.
    virtual bool HandsFree() const = 0;
    virtual void LogError(const QString& text) = 0;
};

// The voice modules one member runs; voice chats are one at a time.
class VoiceInUse
{
public:
    bool InUse() const { return m_count > 0; }
    int Count() const { return m_count; }
    void Add() { ++m_count; }
    void Remove() { m_count = m_count > 0 ? m_count - 1 : 0; }

private:
    int m_count = 0;
};

// One voice chat between the two members of a private chat, on two links of its own beside
// the chat link: VOut carries this side's sound, VIn the partner's, both raw unsigned 8-bit
// mono PCM at 6400 Hz once a short set-up of command lines is done. The invited side
// (connecting) opens both links to the inviter's listen port; the inviter's listener hands
// them to this module of the inviting window (listening side):
//
//   connecting VOut:  <- 3000   -> 3099 token   <- 3107   raw, this side's sound out
//   connecting VIn:   <- 3000   -> 3098 token   <- 3105   raw, the partner's sound in
//
// so the link that arrives with 3099 is the listening side's VIn and the one with 3098 its
// VOut. Sound that came in the same packet as a set-up line is played, not lost.
//   auto* voice = new TVoice(ctx, owner, busy, window);
//   if (!voice->InitAudio()) { ... } // this computer cannot do voice
//   voice->FToken = token; voice->FPeerAddr = addr; voice->FPeerPort = port;
//   voice->ConnectVoice();           // connecting side; the listening side calls Attach…
class TVoice : public QObject
{
    Q_OBJECT
public:
    enum class Link
    {
        Out,
        In
    };

    // Counts itself in `busy` (may be null) until it ends or is destroyed; takes the wave
    // devices from the settings.
    TVoice(const MemberContext& ctx, VoiceOwner* owner, VoiceInUse* busy, QObject* parent);
    ~TVoice() override;

    int FToken = 0;    // the voice chat's token, sent in 3098 and 3099
    QString FPeerAddr; // connecting side: the chat partner's address
    QString FPeerPort; // and the listen port of its invitation

    // The voice format (8-bit mono 6400 Hz, 1024-byte buffers); false when the recording
    // device refuses it.
    bool InitAudio();
    // Connecting side: opens the first link.
    void ConnectVoice();
    // Listening side: adopts the link that came with 3098 (VOut) or 3099 (VIn), in either
    // order; the voice chat starts with the second. False (the caller closes it) when that
    // link is there already or the voice chat has ended.
    bool AttachVOut(TkivSocket* socket);
    bool AttachVIn(TkivSocket* socket);
    bool HasLink(Link link) const { return link == Link::Out ? bool(VOut) : bool(VIn); }

    // Output volume from a volume bar position 0..10; opens the output device. Raises
    // EInOutError when it cannot open.
    void SetVolume(int position);
    // Talk pressed or Auto Voice on: records while VOut is up. A microphone that cannot open
    // is told to the owner (line and status) and logged.
    void StartTalking();
    void StopTalking();
    // Ends the voice chat: closes both links, then VoiceEnded.
    void CloseVoice();
    // No more calls reach the owner; the module ends quietly from now on.
    void DetachOwner() { m_owner = nullptr; }
    bool Ended() const { return m_ended; }
    bool Active() const;

    // The sound of one recorded buffer: the meter, the gate, VOut.
    void SendRecorded(const quint8* data, int bytes);
    // A chunk received on VIn: the player and the meter.
    void PlayReceived(const QByteArray& chunk);

    TWavRecorder& Recorder() { return *m_recorder; }
    TWavPlayer& Player() { return *m_player; }
    TkivSocket* OutLink() const { return VOut; }
    TkivSocket* InLink() const { return VIn; }
    QTimer* MeterTimer() const { return Timer1; }

    // The set-up lines are read in one piece of at most this size; raw sound in chunks of it.
    static constexpr int ReceiveSize = 4095;

private:
    void Hook(TkivSocket* socket, Link link);
    void AttachedBoth();
    void LeaveBusy();
    void ConnectVIn();
    void LinkChangeState(Link link, LineSocket::State state);
    void LinkLine(Link link, const QByteArray& piece);
    void HandleSetUpLine(Link link, int command);
    void LinkRaw(Link link);
    void ReportSocketError(TkivSocket* socket, int code);
    // An error inside one of a link's own events: logged, and the link closes.
    void LinkException(TkivSocket* socket, const QString& message);
    void RecorderSample();
    void Timer1Timer();
    // Teardown, once.
    void Disconnect();
    void ReleaseLink(QPointer<TkivSocket>& link);
    void Status(const QString& text);
    void Line(const QString& text);
    void Log(const QString& text);

    const MemberContext& m_ctx;
    VoiceOwner* m_owner;
    VoiceInUse* m_busy;
    TWavRecorder* m_recorder;
    TWavPlayer* m_player;
    QTimer* Timer1;
    QPointer<TkivSocket> VOut;
    QPointer<TkivSocket> VIn;
    bool m_connecting = false; // this side opened the links
    bool FPlaying = false;
    bool m_ended = false;
};
