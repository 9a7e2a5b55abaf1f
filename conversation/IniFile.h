#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A read-only INI file as the themes file is written: "[Section]" lines and "Key=Value"
// lines; section and key names compare without letter case; blanks around names and values
// are dropped, and one pair of matching quotes around a value too; lines starting with ';'
// and lines without '=' are skipped; the first of two equal sections or keys wins. The text
// is UTF-8 when it is valid UTF-8, else Latin-1. Read once, never written.
class IniFile
{
public:
    IniFile() = default;
    // Reads the file; a missing or unreadable file reads as empty.
    explicit IniFile(const QString& fileName);

    static IniFile FromText(const QString& text);

    const QString& FileName() const { return m_fileName; }
    // False when the file could not be read (it then holds nothing).
    bool IsLoaded() const { return m_loaded; }

    QStringList Sections() const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // A decimal integer (optional sign) or "$" and hexadecimal digits; `def` for anything else.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // An integer value: 0 false, any other true; `def` when absent or not an integer.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

private:
    struct Entry
    {
        QString key;   // as written
        QString value; // trimmed, quotes removed
    };
    struct Section
    {
        QString name;
        QList<Entry> entries;
    };

    void Parse(const QString& text);
    const Section* Find(const QString& section) const;
    const Entry* Find(const QString& section, const QString& key) const;

    QString m_fileName;
    bool m_loaded = false;
    QList<Section> m_sections;
};
