/*
 * Reads INI-style text once into an ordered list of sections, each holding an ordered list of key
 * and value entries, and answers lookups from that list. The file constructor and FromText both
 * end in Parse. Every read goes through the two Find overloads, which trim the names asked for and
 * match them without letter case. Each read returns the caller's default when the section, the key
 * or a readable number is missing.
 */
#include "conversation/IniFile.h"

#include "conversation/WholeNumber.h"
#include "core/ParserModule.h"

#include <QFile>

namespace {

// Shipped files are small; a huge file is not a themes file.
constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

QString unquoted(const QString& value)
{
    // Quotes are removed only when the same quote character opens and closes the value. "'abc'"
    // gives abc, a value opening with a double quote and ending with a single one stays as
    // written, and a lone quote is shorter than two characters and stays too.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

} // namespace

IniFile::IniFile(const QString& fileName) : m_fileName(fileName)
{
    QFile file(fileName);
    // A file over the limit is treated like a missing one: m_loaded stays false and there are no
    // sections.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileSize)
        return;
    // The read is capped as well, so a file that grew after the size check still cannot yield more
    // than the limit.
    QByteArray bytes = file.read(MaxFileSize);
    // A UTF-8 byte order mark is removed before decoding, so it does not become part of the first
    // section name.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    m_loaded = true;
    Parse(TPar::DecodeWire(bytes));
}

IniFile IniFile::FromText(const QString& text)
{
    IniFile ini;
    ini.m_loaded = true;
    ini.Parse(text);
    return ini;
}

void IniFile::Parse(const QString& text)
{
    Section* current = nullptr;
    qsizetype start = 0;
    // The loop runs while start is at most the size, so a last line without a line break is still
    // read. For "a\n" (size 2), the first pass reads "a" and sets start to 2; the second pass
    // reads an empty line and skips it; start then becomes 3 and the loop ends.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QString line = text.mid(start, end - start).trimmed();
        start = end + 1;
        // "\r\n" counts as one break, while a lone '\r' or '\n' each ends a line.
        if (end < text.size() && text[end] == u'\r' && start < text.size() && text[start] == u'\n')
            ++start;

        if (line.isEmpty() || line.front() == u';')
            continue;
        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            // Without a ']' the rest of the line is the name, so "[Colors" names Colors.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // A section written twice: the first one is the one read.
            if (Find(name)) {
                // With no current section, the repeated section's keys fall through the check
                // below and are dropped rather than added to the first section.
                current = nullptr;
            } else {
                m_sections.append(Section{name, {}});
                current = &m_sections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // This skips keys before any section, lines without '=' and lines starting with '='.
        if (!current || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty())
            continue;
        bool known = false;
        // Keys are compared without letter case, so a later "KEY=" does not replace an earlier
        // "key=".
        for (const Entry& e : current->entries)
            known = known || e.key.compare(key, Qt::CaseInsensitive) == 0;
        if (!known)
            current->entries.append(Entry{key, unquoted(line.mid(eq + 1).trimmed())});
    }
}

const IniFile::Section* IniFile::Find(const QString& section) const
{
    const QString name = section.trimmed();
    for (const Section& s : m_sections) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

const IniFile::Entry* IniFile::Find(const QString& section, const QString& key) const
{
    const Section* s = Find(section);
    if (!s)
        return nullptr;
    const QString name = key.trimmed();
    for (const Entry& e : s->entries) {
        if (e.key.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

QStringList IniFile::Sections() const
{
    QStringList names;
    for (const Section& s : m_sections)
        names << s.name;
    return names;
}

bool IniFile::SectionExists(const QString& section) const
{
    return Find(section) != nullptr;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    return Find(section, key) != nullptr;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const Entry* e = Find(section, key);
    return e ? e->value : def;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    const Entry* e = Find(section, key);
    if (!e)
        return def;
    return ReadWholeNumber(e->value, true).value_or(def);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    const Entry* e = Find(section, key);
    if (!e)
        return def;
    const auto n = ReadWholeNumber(e->value, true);
    // "0" reads false, "2" or "$1" true, and "yes" gives def.
    return n ? *n != 0 : def;
}
