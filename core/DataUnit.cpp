#include "core/DataUnit.h"

#include <QFile>

namespace {

const QString FriendsFileName = QStringLiteral("friends.gdb");
const QString BlockedFileName = QStringLiteral("blocked.gdb");

// A name as it may appear in one log line: no control characters, not too long.
QString Printable(const QString& name)
{
    QString out = name.left(64);
    for (QChar& c : out) {
        if (c.unicode() < 32 || c.unicode() == 127)
            c = u'?';
    }
    if (name.size() > 64)
        out += QStringLiteral("...");
    return out;
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool IsValidUserName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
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
    FFriendNames = FFriends.sections();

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

bool TDataMod::AddFriend(const QString& name, const QString& rated, const QString& gender)
{
    if (!IsValidUserName(name)) {
        Log("TDataMod Error: Not a valid user name for the friends list: " + Printable(name));
        return false;
    }
    const IniDocument before = FFriends;
    if (!FFriends.writeString(name, QStringLiteral("Rated"), rated) ||
        !FFriends.writeString(name, QStringLiteral("Gender"), gender)) {
        FFriends = before;
        Log("TDataMod Error: Friend values must be one line each: " + Printable(name));
        return false;
    }
    if (!FFriends.save()) {
        // Keep the list as the file still has it.
        Log("TDataMod Error: Cannot write " + FriendsFileName + ": " + FFriends.errorString());
        FFriends = before;
        return false;
    }
    FFriendNames = FFriends.sections();
    return true;
}

bool TDataMod::RemoveFriend(const QString& name)
{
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
    return FFriends.keyCount(name) > 0;
}

bool TDataMod::IsBlocked(const QString& name) const
{
    return FBlocked.contains(name, Qt::CaseInsensitive);
}

bool TDataMod::Block(const QString& name)
{
    if (IsBlocked(name))
        return true;
    if (!IsValidUserName(name)) {
        Log("TDataMod Error: Not a valid user name for the blocked list: " + Printable(name));
        return false;
    }
    FBlocked.append(name);
    return SaveBlocked();
}

bool TDataMod::Unblock(const QString& name)
{
    for (qsizetype i = 0; i < FBlocked.size(); ++i) {
        if (SameName(FBlocked[i], name)) {
            // The list stays as the file has it: a user still blocked at the next start is
            // not shown as unblocked now.
            const QString removed = FBlocked.takeAt(i);
            if (SaveBlocked())
                return true;
            FBlocked.insert(i, removed);
            return false;
        }
    }
    return true;
}

bool TDataMod::SaveBlocked()
{
    QByteArray bytes;
    for (const QString& name : FBlocked)
        bytes += name.toUtf8() + "\r\n";
    QString error;
    if (WriteFileAtomically(FBlockedFile, bytes, &error))
        return true;
    Log("TDataMod Error: Cannot write " + BlockedFileName + ": " + error);
    return false;
}
