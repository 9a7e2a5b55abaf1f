#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The lines of a text file: a UTF-8 signature is dropped; the bytes are UTF-8 when they are
// valid UTF-8, else Latin-1; lines end at CR LF, LF or a lone CR, and the break after the
// last line makes no line.
QStringList ReadTextLines(const QByteArray& bytes);

// Replaces the file at `path` atomically (a temporary file renamed over it), making its
// folder when missing. False on failure, with the reason in *error; the old file is then
// left as it was.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

// A small INI file kept in memory: "[Section]" lines and "Key=Value" lines.
//  - Sections keep their file order, and the lines of each section theirs; new sections are
//    appended at the end, new keys after the last key of their section; lines that are
//    neither headers nor keys (comments, blanks, text before the first header) are kept as
//    they are and written back.
//  - A line whose first non-blank character is '[' is a header; the name runs to the first
//    ']' (or the line's end). A key line has '=' after at least one character and does not
//    start with ';'. Lines without '=' and lines starting with ';' hold no key.
//  - Section and key names compare without letter case; blanks around the names in the file
//    are dropped. The names asked for are used as given.
//  - Values are read without the blanks around them, and without one pair of matching
//    quotes ('"' or '\'') around them.
//  - Of two sections of the same name only the first is read and changed; of two equal keys
//    in one section, the first.
// Nothing is written until save().
class IniDocument
{
public:
    explicit IniDocument(QString path = {});

    // A document read from text instead of a file (path() empty).
    static IniDocument fromText(const QString& text);

    // Reads the file; a missing file gives an empty document and true. False, with an empty
    // document and the reason in errorString(), when the file exists but cannot be read or
    // is larger than maxBytes (a negative maxBytes sets no limit).
    bool load(qint64 maxBytes = -1);
    // Replaces the file atomically (see WriteFileAtomically). False on failure, with the
    // reason in errorString(); the old file is then left as it was.
    bool save();

    // True after load() read an existing file or after fromText(); false before, and when
    // the file was missing or could not be read.
    bool isLoaded() const { return m_loaded; }

    // Section names in file order, sections without keys included, each spelling once.
    QStringList sections() const;
    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    // Number of key lines of the first section of that name; -1 when there is none.
    int keyCount(const QString& section) const;

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // A decimal integer (optional sign) or "$" and hexadecimal digits fitting 32 bits (taken
    // as two's complement, "$FFFFFFFF" is -1); blanks around it ignored. `def` when the key
    // is absent or its value is anything else, or a decimal number outside int.
    int readInteger(const QString& section, const QString& key, int def) const;
    // An integer value as readInteger reads it: 0 false, any other true; `def` when the key
    // is absent or its value is not an integer.
    bool readBool(const QString& section, const QString& key, bool def) const;

    // True when "[name]" reads back as that section name: not empty, no "]", no blanks
    // around it, no CR, LF or NUL, and nothing that UTF-8 cannot carry.
    static bool sectionNameFits(const QString& name);

    // Writes the value as given. False (nothing changed) when a name or the value could not
    // be stored as one line of the format: a section name that does not fit (above), a key
    // with "=" or leading ";" or "[", blanks around a key, or any CR, LF or NUL.
    bool writeString(const QString& section, const QString& key, const QString& value);
    // Removes the first section of that name with all its lines; false when there is none.
    bool eraseSection(const QString& section);

    const QString& path() const { return m_path; }
    const QString& errorString() const { return m_error; }
    // The document as save() writes it: every line ended by CR LF, UTF-8.
    QByteArray toBytes() const;

private:
    struct Section
    {
        QString name;
        QString header;    // the header line as read
        QStringList lines; // every line after the header up to the next one
    };

    void parse(const QStringList& lines);
    int sectionIndex(const QString& name) const;
    // The first key line of that name in the first section of that name, or nullptr.
    const QString* keyLine(const QString& section, const QString& key) const;

    QString m_path;
    QString m_error;
    bool m_loaded = false;
    QStringList m_preamble; // lines before the first header
    QList<Section> m_sections;
};
