#pragma once

#include "core/IniDocument.h"

#include <QString>
#include <QStringList>

#include <functional>

// True when the text is a user name the network can issue: not empty, and every character an
// ASCII digit, an ASCII letter or "_". The logon wizard checks names and passwords this way.
bool IsValidUserName(const QString& name);

// The member's contact lists in the Data folder: friends in "friends.gdb" (one INI section per
// friend holding "Rated" and "Gender") and blocked users in "blocked.gdb" (one name per line).
// Names match without regard to case. Every change is written at once. Every name each file
// can hold is stored as it is; one it cannot hold (a line break in either, or what an INI
// section name cannot keep) is refused, so a name from the network cannot break a file.
class TDataMod
{
public:
    using LogFunction = std::function<void(const QString&)>;

    // dataDir is the Data folder, ending in '/'. Reads both files; missing files give empty
    // lists and are not created until the first change.
    explicit TDataMod(const QString& dataDir, LogFunction log = {});
    TDataMod(const TDataMod&) = delete;
    TDataMod& operator=(const TDataMod&) = delete;

    // Writes "Rated" and "Gender" into the friend's section (made when missing) and saves.
    // False when the name is refused (logged) or the file cannot be written (logged); then
    // *problem, when given, says so in a sentence for the member.
    bool AddFriend(const QString& name, const QString& rated, const QString& gender,
                   QString* problem = nullptr);
    // Removes the friend's section when it holds at least one key; otherwise nothing, and the
    // file is not touched. False only when the file cannot be written.
    bool RemoveFriend(const QString& name);
    // True when the friend's section holds at least one key.
    bool IsFriend(const QString& name) const;

    bool IsBlocked(const QString& name) const;
    // Appends a name not yet blocked and saves the whole list. False when the name is refused
    // (logged) or the file cannot be written (logged; the name stays blocked in this run);
    // then *problem, when given, says so in a sentence for the member.
    bool Block(const QString& name, QString* problem = nullptr);
    // Deletes the name's first occurrence and saves the whole list; nothing when not blocked.
    bool Unblock(const QString& name);

    // The friends list as the Friends tree and the preferences dialog read it: the section
    // names of "friends.gdb" in file order; re-read after every change.
    const QStringList& FriendNames() const { return FFriendNames; }
    const QStringList& BlockedNames() const { return FBlocked; }
    const QString& BlockedFile() const { return FBlockedFile; }

private:
    bool SaveBlocked(QString* error);
    void Log(const QString& text) const;

    LogFunction FLog;
    IniDocument FFriends;
    QStringList FFriendNames;
    QStringList FBlocked;
    QString FBlockedFile;
};
