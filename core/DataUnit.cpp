/*
 * Keeps the friends and blocked lists in memory and saves each change to disk. Friends live in an
 * IniDocument, one section per name holding Rated and Gender; blocked names are written one UTF-8
 * line each, ended by CRLF. Each change is made in memory, then saved. On a failed save the memory
 * is put back as the file has it, except in Block, which keeps the name for the session. Errors go
 * to the optional log function and, when the caller passes a place for it, into a problem text.
 */
#include "core/DataUnit.h"

#include <QFile>

namespace {

// These names are joined to the data folder with no separator added, so the folder given to
// TDataMod must already end in one.
const QString FriendsFileName = QStringLiteral("friends.gdb");
const QString BlockedFileName = QStringLiteral("blocked.gdb");

// A name as it may appear in one log line: no control characters, not too long.
QString Printable(const QString& name)
{
    // A 70-character name gives its first 64 characters, each control character turned into '?',
    // followed by "...".
    QString out = name.left(64);
    for (QChar& c : out) {
        if (c.unicode() < 32 || c.unicode() == 127)
            c = u'?';
    }
    if (name.size() > 64)
        out += QStringLiteral("...");
    return out;
}

// This is the same case-insensitive rule that IsBlocked uses, so Unblock removes whichever
// spelling IsBlocked matched.
bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A name that reads back as it was from one line of either file (written as UTF-8, so no
// lone surrogate).
bool FitsOneLine(const QString& name)
{
    // A lone surrogate would not survive toUtf8 in SaveBlocked, so such a name is refused here.
    return !name.isEmpty() && !name.contains(u'\r') && !name.contains(u'\n') &&
           !name.contains(u'\0') && name.isValidUtf16();
}


// The problem pointer may be null when a caller does not want the text.
void Tell(QString* problem, const QString& text)
{
    if (problem)
        *problem = text;
}

} // namespace

bool IsValidUserName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Only ASCII letters, digits and underscore pass: "ann_2" is valid, but "ann-2" and "é"
        // are not.
        const bool ok = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') ||
                        (u >= u'a' && u <= u'z') || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

TDataMod::TDataMod(const QString& dataDir, LogFunction log)
    : FLog(std::move(log)), FFriends(dataDir + FriendsFileName),
      FBlockedFile(dataDir + BlockedFileName)
{
    if (!FFriends.load())
        Log("TDataMod Error: Cannot read " + FriendsFileName + ": " + FFriends.errorString());
    // This is a cached copy of the section names, refreshed only after a change is saved.
    FFriendNames = FFriends.sections();

    // A missing blocked file is no error, and the list simply starts empty.
    QFile blocked(FBlockedFile);
    if (blocked.exists()) {
        if (blocked.open(QIODevice::ReadOnly)) {
            for (const QString& line : ReadTextLines(blocked.readAll())) {
                if (!line.isEmpty())
                    FBlocked.append(line);
            }
        } else {
            Log("TDataMod Error: Cannot read " + BlockedFileName + ": " + blocked.errorString());
        }
    }
}

void TDataMod::Log(const QString& text) const
{
    if (FLog)
        FLog(text);
}

bool TDataMod::AddFriend(const QString& name, const QString& rated, const QString& gender,
                         QString* problem)
{
    if (!IniDocument::sectionNameFits(name)) {
        Log("TDataMod Error: The friends list cannot hold the name: " + Printable(name));
        Tell(problem, "The friends list cannot hold the name \"" + name +
                          "\": a name there cannot hold a line break or \"]\", nor begin or end "
                          "with a blank.");
        return false;
    }
    // The copy lets both writes and the save be undone together. Without it, a failing Gender
    // write would leave a section holding Rated alone.
    const IniDocument before = FFriends;
    if (!FFriends.writeString(name, QStringLiteral("Rated"), rated) ||
        !FFriends.writeString(name, QStringLiteral("Gender"), gender)) {
        FFriends = before;
        Log("TDataMod Error: Friend values must be one line each: " + Printable(name));
        Tell(problem, name + " could not be added to the friends list.");
        return false;
    }
    if (!FFriends.save()) {
        // Keep the list as the file still has it.
        Log("TDataMod Error: Cannot write " + FriendsFileName + ": " + FFriends.errorString());
        Tell(problem, name + " could not be added to the friends list: " + FriendsFileName +
                          " cannot be written (" + FFriends.errorString() + ").");
        FFriends = before;
        return false;
    }
    FFriendNames = FFriends.sections();
    return true;
}

bool TDataMod::RemoveFriend(const QString& name)
{
    // Removing a name that is not on the list succeeds without touching the file.
    if (!IsFriend(name))
        return true;
    const IniDocument before = FFriends;
    FFriends.eraseSection(name);
    if (!FFriends.save()) {
        Log("TDataMod Error: Cannot write " + FriendsFileName + ": " + FFriends.errorString());
        FFriends = before;
        return false;
    }
    FFriendNames = FFriends.sections();
    return true;
}

bool TDataMod::IsFriend(const QString& name) const
{
    // A name counts as a friend only when its section holds at least one key.
    return FFriends.keyCount(name) > 0;
}

bool TDataMod::IsBlocked(const QString& name) const
{
    return FBlocked.contains(name, Qt::CaseInsensitive);
}

bool TDataMod::Block(const QString& name, QString* problem)
{
    // A name already blocked, in any case, is a success and is not added twice.
    if (IsBlocked(name))
        return true;
    if (!FitsOneLine(name)) {
        Log("TDataMod Error: The blocked list cannot hold the name: " + Printable(name));
        Tell(problem, "The blocked list cannot hold the name \"" + name +
                          "\": a name there cannot hold a line break.");
        return false;
    }
    // The name stays in memory even when the save fails, so it remains blocked until the messenger
    // closes.
    FBlocked.append(name);
    QString error;
    if (SaveBlocked(&error))
        return true;
    Tell(problem, name + " is blocked until the messenger closes, but " + BlockedFileName +
                      " cannot be written (" + error + ").");
    return false;
}

bool TDataMod::Unblock(const QString& name)
{
    for (qsizetype i = 0; i < FBlocked.size(); ++i) {
        if (SameName(FBlocked[i], name)) {
            // The list stays as the file has it: a user still blocked at the next start is
            // not shown as unblocked now.
            const QString removed = FBlocked.takeAt(i);
            // Passing nullptr means no reason is returned here, although SaveBlocked still logs
            // it.
            if (SaveBlocked(nullptr))
                return true;
            // The name goes back at its old index, so the order matches the file.
            FBlocked.insert(i, removed);
            return false;
        }
    }
    return true;
}

bool TDataMod::SaveBlocked(QString* error)
{
    QByteArray bytes;
    // Reading drops one byte order mark at the front: a first name that starts with that
    // character gets one more.
    if (!FBlocked.isEmpty() && FBlocked.first().startsWith(QChar(0xFEFF)))
        bytes += "\xEF\xBB\xBF";
    for (const QString& name : FBlocked)
        bytes += name.toUtf8() + "\r\n";
    QString reason;
    if (WriteFileAtomically(FBlockedFile, bytes, &reason))
        return true;
    Log("TDataMod Error: Cannot write " + BlockedFileName + ": " + reason);
    if (error)
        *error = reason;
    return false;
}
