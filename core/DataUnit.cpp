#include "core/DataUnit.h"

#include "core/ParserModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString FriendsFileName = QStringLiteral("friends.gdb");
const QString BlockedFileName = QStringLiteral("blocked.gdb");

bool HasLineBreakOrNul(const QString& text)
{
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return true;
    }
    return false;
}

// Text of a file: a UTF-8 signature is dropped; bytes that are not UTF-8 read as Latin-1.
QStringList ReadLines(const QByteArray& bytes)
{
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    const QString text = TPar::DecodeWire(body);
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the break after the last line makes no line
    return lines;
}

bool WriteAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // Flush before commit: an error while commit flushes would still rename the short file.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
        file.commit())
        return true;
    *error = file.errorString();
    file.cancelWriting();
    return false;
}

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

bool IsHeader(const QString& trimmed)
{
    return trimmed.startsWith(u'[') && trimmed.indexOf(u']') > 0;
}

QString HeaderName(const QString& trimmed)
{
    return trimmed.mid(1, trimmed.indexOf(u']') - 1).trimmed();
}

// The key of a key line, or an empty text for a comment, a blank or a line without "=".
QString KeyOf(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(u';'))
        return {};
    const qsizetype eq = trimmed.indexOf(u'=');
    return eq > 0 ? trimmed.left(eq).trimmed() : QString();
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

IniDocument::IniDocument(QString path) : m_path(std::move(path)) {}

bool IniDocument::load()
{
    m_preamble.clear();
    m_sections.clear();
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = file.errorString();
        return false;
    }
    for (const QString& line : ReadLines(file.readAll())) {
        const QString trimmed = line.trimmed();
        if (IsHeader(trimmed))
            m_sections.append(Section{HeaderName(trimmed), line, {}});
        else if (m_sections.isEmpty())
            m_preamble.append(line);
        else
            m_sections.last().lines.append(line);
    }
    return true;
}

QByteArray IniDocument::toBytes() const
{
    QString text;
    const auto put = [&text](const QString& line) {
        text += line;
        text += QLatin1String("\r\n");
    };
    for (const QString& line : m_preamble)
        put(line);
    for (const Section& section : m_sections) {
        put(section.header);
        for (const QString& line : section.lines)
            put(line);
    }
    return text.toUtf8();
}

bool IniDocument::save()
{
    return WriteAtomically(m_path, toBytes(), &m_error);
}

int IniDocument::sectionIndex(const QString& name) const
{
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (SameName(m_sections[i].name, name))
            return int(i);
    }
    return -1;
}

QStringList IniDocument::sections() const
{
    QStringList names;
    for (const Section& section : m_sections) {
        if (!names.contains(section.name, Qt::CaseInsensitive))
            names.append(section.name);
    }
    return names;
}

int IniDocument::keyCount(const QString& section) const
{
    const int index = sectionIndex(section);
    if (index < 0)
        return -1;
    int count = 0;
    for (const QString& line : m_sections[index].lines) {
        if (!KeyOf(line).isEmpty())
            ++count;
    }
    return count;
}

QString IniDocument::readString(const QString& section, const QString& key,
                                const QString& def) const
{
    const int index = sectionIndex(section);
    if (index < 0)
        return def;
    for (const QString& line : m_sections[index].lines) {
        if (SameName(KeyOf(line), key))
            return line.mid(line.indexOf(u'=') + 1).trimmed();
    }
    return def;
}

bool IniDocument::writeString(const QString& section, const QString& key, const QString& value)
{
    // Names are stored trimmed and read back trimmed, so blanks around them would not match.
    const bool sectionOk = !section.isEmpty() && section == section.trimmed() &&
                           !section.contains(u'[') && !section.contains(u']') &&
                           !HasLineBreakOrNul(section);
    const bool keyOk = !key.isEmpty() && key == key.trimmed() && !key.contains(u'=') &&
                       !key.startsWith(u';') && !key.startsWith(u'[') && !HasLineBreakOrNul(key);
    if (!sectionOk || !keyOk || HasLineBreakOrNul(value))
        return false;

    const QString line = key + u'=' + value;
    const int index = sectionIndex(section);
    if (index < 0) {
        m_sections.append(Section{section, u'[' + section + u']', {line}});
        return true;
    }
    QStringList& lines = m_sections[index].lines;
    qsizetype afterLastKey = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString k = KeyOf(lines[i]);
        if (k.isEmpty())
            continue;
        if (SameName(k, key)) {
            lines[i] = k + u'=' + value;
            return true;
        }
        afterLastKey = i + 1;
    }
    lines.insert(afterLastKey, line);
    return true;
}

bool IniDocument::eraseSection(const QString& section)
{
    const int index = sectionIndex(section);
    if (index < 0)
        return false;
    m_sections.removeAt(index);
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
            for (const QString& line : ReadLines(blocked.readAll())) {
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
            FBlocked.removeAt(i);
            return SaveBlocked();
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
    if (WriteAtomically(FBlockedFile, bytes, &error))
        return true;
    Log("TDataMod Error: Cannot write " + BlockedFileName + ": " + error);
    return false;
}
