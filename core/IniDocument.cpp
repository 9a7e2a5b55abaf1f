/*
 * Reads, edits and writes small INI files held as lines. load() or fromText() splits the text into
 * lines, and parse() groups them into a preamble and sections that keep every line as read.
 * Readers find a key through sectionIndex() and keyLine(), matching names without case.
 * writeString() and eraseSection() change only the lines in memory, and save() rebuilds the text
 * with toBytes() and replaces the file atomically. Lines nobody changed, comments and blanks
 * included, go back as read, each ended by CR LF.
 */
#include "core/IniDocument.h"

#include "core/WholeNumber.h"

#include "core/ParserModule.h"
#include "platform/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

bool HasLineBreakOrNul(const QString& text)
{
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return true;
    }
    return false;
}

// Splits at CR, LF or CR LF; a break at the very end adds no empty line, because the loop stops
// once start reaches the size. "a\r\nb\n" gives "a","b"; "a\n\nb" gives "a","","b".
QStringList SplitTextLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        lines.append(text.mid(start, end - start));
        start = end + 1;
        if (end < text.size() && text[end] == u'\r' && start < text.size() && text[start] == u'\n')
            ++start;
    }
    return lines;
}

bool IsHeader(const QString& trimmed)
{
    return trimmed.startsWith(u'[');
}

QString HeaderName(const QString& trimmed)
{
    // Without a ']' mid(1, -1) takes the rest of the line, so "[Friends" names the section
    // "Friends".
    const qsizetype close = trimmed.indexOf(u']');
    return trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

// The key of a key line, or an empty text for a comment, a blank or a line without "=".
QString KeyOf(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(u';'))
        return {};
    const qsizetype eq = trimmed.indexOf(u'=');
    // eq > 0 needs at least one character before the first '=', so "=x" holds no key; the key is
    // the trimmed text before that '='.
    return eq > 0 ? trimmed.left(eq).trimmed() : QString();
}

QString ValueOf(const QString& keyLine)
{
    // Only called on lines KeyOf accepted, so indexOf finds the separator; quotes go only when
    // both ends match: "'x'" gives x, "\"x'" stays as it is.
    const QString value = keyLine.mid(keyLine.indexOf(u'=') + 1).trimmed();
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}


} // namespace

QStringList ReadTextLines(const QByteArray& bytes)
{
    QByteArray body = bytes;
    // Only one signature is removed; toBytes adds a second one when the text itself starts with
    // that character.
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    return SplitTextLines(TPar::DecodeWire(body));
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ReplaceFile(path, bytes, {}, error);
}

// ---------------------------------------------------------------------------------------------

IniDocument::IniDocument(QString path) : m_path(std::move(path)) {}

IniDocument IniDocument::fromText(const QString& text)
{
    IniDocument ini;
    ini.parse(SplitTextLines(text));
    ini.m_loaded = true;
    return ini;
}

// Everything is cleared first, so a missing or failed read never leaves sections of an earlier
// load behind.
bool IniDocument::load(qint64 maxBytes)
{
    m_preamble.clear();
    m_sections.clear();
    m_error.clear();
    m_loaded = false;
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = file.errorString();
        return false;
    }
    // With a limit, one byte more than maxBytes is read, which tells a file over the limit from
    // one exactly at it: a 10-byte limit reads up to 11 and refuses when 11 came back.
    const QByteArray bytes = maxBytes < 0 ? file.readAll() : file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        m_error = file.errorString();
        return false;
    }
    if (maxBytes >= 0 && bytes.size() > maxBytes) {
        m_error = QStringLiteral("The file is larger than %1 bytes").arg(maxBytes);
        return false;
    }
    parse(ReadTextLines(bytes));
    m_loaded = true;
    return true;
}

void IniDocument::parse(const QStringList& lines)
{
    // Appends to what the document already holds, which is why load clears first. A header always
    // opens a new Section even when its name repeats, and lines before any header go to the
    // preamble.
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (IsHeader(trimmed))
            m_sections.append(Section{HeaderName(trimmed), line, {}});
        else if (m_sections.isEmpty())
            m_preamble.append(line);
        else
            m_sections.last().lines.append(line);
    }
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
    // Reading takes one byte order mark off the front: a first line that starts with that
    // character gets one more, so it reads back as it was and does not become a header.
    if (text.startsWith(QChar(0xFEFF)))
        return "\xEF\xBB\xBF" + text.toUtf8();
    return text.toUtf8();
}

bool IniDocument::save()
{
    return WriteFileAtomically(m_path, toBytes(), &m_error);
}

// Linear scan where the first match wins, so a later section of the same name is never read or
// changed.
int IniDocument::sectionIndex(const QString& name) const
{
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (SameName(m_sections[i].name, name))
            return int(i);
    }
    return -1;
}

const QString* IniDocument::keyLine(const QString& section, const QString& key) const
{
    const int index = sectionIndex(section);
    if (index < 0)
        return nullptr;
    // Comments, blanks and lines without '=' give an empty key and are skipped. The returned
    // pointer points into m_sections and holds only until the document changes.
    for (const QString& line : m_sections[index].lines) {
        const QString k = KeyOf(line);
        if (!k.isEmpty() && SameName(k, key))
            return &line;
    }
    return nullptr;
}

QStringList IniDocument::sections() const
{
    // Keeps the first spelling of each name, compared without case, so "[A]" followed by "[a]"
    // lists just "A".
    QStringList names;
    for (const Section& section : m_sections) {
        if (!names.contains(section.name, Qt::CaseInsensitive))
            names.append(section.name);
    }
    return names;
}

bool IniDocument::sectionExists(const QString& section) const
{
    return sectionIndex(section) >= 0;
}

bool IniDocument::valueExists(const QString& section, const QString& key) const
{
    return keyLine(section, key) != nullptr;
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
    const QString* line = keyLine(section, key);
    return line ? ValueOf(*line) : def;
}

int IniDocument::readInteger(const QString& section, const QString& key, int def) const
{
    const QString* line = keyLine(section, key);
    return line ? ReadWholeNumber(ValueOf(*line), true).value_or(def) : def;
}

bool IniDocument::readBool(const QString& section, const QString& key, bool def) const
{
    const QString* line = keyLine(section, key);
    if (!line)
        return def;
    const std::optional<int> n = ReadWholeNumber(ValueOf(*line), true);
    return n ? *n != 0 : def;
}

bool IniDocument::sectionNameFits(const QString& name)
{
    // Names are read back trimmed, so blanks around them would not match.
    return !name.isEmpty() && name == name.trimmed() && !name.contains(u']') &&
           !HasLineBreakOrNul(name) && name.isValidUtf16();
}

bool IniDocument::writeString(const QString& section, const QString& key, const QString& value)
{
    const bool sectionOk = sectionNameFits(section);
    // A key starting with ';' or '[' would read back as a comment or a header, and an '=' inside
    // it would move the split point.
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
    // afterLastKey stays 0 when the section holds no key, so the new line goes first. Otherwise it
    // goes right after the last key: with lines "a=1" and "; note", a new "b=2" lands at index 1,
    // between them.
    qsizetype afterLastKey = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString k = KeyOf(lines[i]);
        if (k.isEmpty())
            continue;
        if (SameName(k, key)) {
            // The line is rebuilt from the key as found in the file (trimmed) with no blanks
            // around '=', so the old spacing and any quotes of the old value are dropped.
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
