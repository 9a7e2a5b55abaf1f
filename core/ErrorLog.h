#pragma once

#include <QFile>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>

// The time of day in the locale's long time format without its zone name ("t" to "tttt"):
// the error log, the windows' "last message" times and the cam stamps read alike.
QString LongTimeText(const QTime& time, const QLocale& locale = QLocale());

#include <memory>

// The program's error log: one line per entry ("<date time>: <text>", the user's short date
// and long time without the zone name), kept in memory and in "errorlog.txt", each line ended
// by CR LF, earlier runs first, never trimmed.
class ErrorLog
{
public:
    explicit ErrorLog(QString file = {});

    // Loads the lines of earlier runs; an unreadable file leaves the log empty.
    bool load();
    // Adds one entry and appends it to the file; a file that cannot be written keeps the
    // entry in memory only. The file stays open from the first entry on, so that a run out
    // of descriptors can still say so.
    void add(const QString& text);

    const QStringList& lines() const { return m_lines; }
    const QString& file() const { return m_file; }

private:
    QString m_file;
    QStringList m_lines;
    std::unique_ptr<QFile> m_out;
};
