#pragma once

#include "core/protocol/CommandFrame.h"

#include <QString>
#include <QStringList>

#include <array>

struct MemberContext;

// The frame operations (CommandFrame, also by the names TPar::…), the emoticon encoder and
// the sound table that every conversation window shares; an instance plays sounds through
// the member's Sounds seam.

// The program's own notice sounds, by index.
enum TEventSound : int
{
    esAlien = 0,      // "alien.wav": the room is joined
    esIncoming = 1,   // "incoming.wav": a private message opens a new window
    esTextIn = 2,     // "textin.wav": chat or message text arrives while not in front
    esRoomTextIn = 3, // "textin.wav": room text arrives while not in front
    esMessage = 4,    // "message.wav": the request dialog opens for an invitation
    esTransfer = 5,   // "transfer.wav": the request dialog opens for a file
    esComplete = 6,   // "complete.wav": a file transfer completes
    esFriend = 7      // "friend.wav": the number of friends online changes
};

class TPar : public CommandFrame
{
public:
    // --- Emoticons -------------------------------------------------------------------------
    // Tokens are made only for display, never sent: each side encodes what it shows.

    static constexpr int EmoticonCount = 20;

    // "$->" and the number, left-aligned and blank-padded to six characters ("$->1  ",
    // "$->10 "); empty for a number outside 1..20.
    static QString EmoticonToken(int number);
    // The typed text of emoticon 1..20 (":)" … ";p"); empty outside. The picker cell with
    // tag t puts in EmoticonCode(t + 1).
    static QString EmoticonCode(int number);
    // Every typed emoticon replaced by its token: "O:)" first, then 1 to 18, then ";p";
    // exact, letter case counts; each step works on the result of the one before.
    static QString EncodeEmoticons(const QString& text);

    // --- Sounds ----------------------------------------------------------------------------
    // Peers exchange only the index of a named sound, so the order of the table is fixed.

    static constexpr int NamedSoundCount = 51;
    static constexpr int EventSoundCount = 8;

    // The entry the sound list shows at `index` ("Phone Ringing"); empty outside 0..50.
    static QString NamedSoundName(int index);
    // The file in the Sounds folder ("ringin.wav"); empty outside 0..50.
    static QString NamedSoundFile(int index);
    // The 51 names in index order, for the sound list of a conversation window.
    static QStringList NamedSoundNames();
    // The file of an event sound ("alien.wav"); empty for a value outside the enum.
    static QString EventSoundFile(TEventSound sound);
    // Every file of both tables once, for checking the shipped folder.
    static QStringList AllSoundFiles();
    // The shipped Sounds folder: the program folder + "Sounds/".
    static QString SoundsDir(const MemberContext& ctx);

    // The context must outlive the module; its sounds seam may be null (then nothing plays).
    explicit TPar(const MemberContext& ctx);

    // Plays the named sound asynchronously; an index outside 0..50 plays nothing.
    void PlaySoundNamed(int index) const;
    // Plays the event sound asynchronously; a value outside the enum plays nothing.
    void PlayEventSound(TEventSound sound) const;

private:
    void PlayFile(const QString& file) const;

    const MemberContext* m_ctx;
    std::array<QString, EventSoundCount> FEventSounds; // stored when the module is made
};
