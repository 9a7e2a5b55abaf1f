#pragma once

#include <QSet>
#include <QString>

#include <functional>

class Registry;
class Protector;
class Shell;
class Prompts;
class Sounds;
class WaveAudio;

using LogFunction = std::function<void(const QString&)>;

// Intervals of every timer the program runs; tests shorten them.
struct Timings
{
    int refreshMs = 60000;       // list refresh and reconnection
    int typingMs = 5000;         // typing notices
    int requestDialogMs = 60000; // invitation request dialog
    int popupMs = 5000;          // notice popup
    int invitationMs = 15000;    // a voice or cam invitation inside a private chat
    int voiceMeterMs = 1000;     // the incoming voice meter falls back to 0
    // An end of the desktop session not carried out by then was cancelled by the desktop.
    int endSessionMs = 60000;
    int camTickMs = 2000;   // the public cam's capture tick
    int camStatsMs = 60000; // the cam windows' pictures-per-minute line
    int camIdleMs = 30000;  // a private cam viewer's connection without a frame either way
};

// What one member's main window and everything it makes share: the settings store, the
// protected-value key, the program folder and the desktop seams. Two contexts let a test run
// two members in one process.
struct MemberContext
{
    Registry* registry = nullptr;
    Protector* protector = nullptr;
    Shell* shell = nullptr;
    Prompts* prompts = nullptr;
    Sounds* sounds = nullptr;
    WaveAudio* waveAudio = nullptr; // the sound system of voice chats; none: voice is not possible

    QString programDir; // folder of the programs and their read-only assets, ends in '/'
    QString dataDir; // writable root for Data/, Files/, errorlog.txt …; programDir when writable
    Timings timings;

    // Where faults met on the way are logged (a settings value of the wrong type, a store
    // that cannot be written): the main window points it at its error log.
    LogFunction log;
    // The settings values already reported, so that each is logged once however often read.
    mutable QSet<QString> reportedSettings;
};
