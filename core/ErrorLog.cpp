/*
 * Keeps the program's error log. load() reads the lines of earlier runs once, dropping empty lines
 * and the CR before each LF. add() stamps each new entry with the date and the long time without
 * its zone name, flattens it to one line and keeps it in memory. It also appends the entry through
 * a file that is opened on first use and then held open.
 */
#include "core/ErrorLog.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

QString LongTimeText(const QTime& time, const QLocale& locale)
{
    QString format;
    bool quoted = false;
    // Drops each unquoted 't' (the zone name) and keeps quoted text whole, so "HH:mm:ss t" becomes
    // "HH:mm:ss " and simplified() then trims the trailing blank.
    for (const QChar c : locale.timeFormat(QLocale::LongFormat)) {
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u't')
            format += c;
    }
    return locale.toString(time, format.simplified());
}

ErrorLog::ErrorLog(QString file) : m_file(std::move(file)) {}

bool ErrorLog::load()
{
    QFile f(m_file);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = f.readAll();
    for (QByteArray line : all.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            m_lines << QString::fromUtf8(line);
    }
    return true;
}

void ErrorLog::add(const QString& text)
{
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    const QString line = locale.toString(now.date(), QLocale::ShortFormat) + ' ' +
                         LongTimeText(now.time(), locale) + ": " + text;
    // One entry is one line, whatever the text carried.
    QString flat = line;
    flat.replace('\r', ' ').replace('\n', ' ');
    m_lines << flat;
    if (m_file.isEmpty())
        return;
    // A failed open leaves m_out empty, so the next entry tries to open the file again.
    if (!m_out) {
        auto out = std::make_unique<QFile>(m_file);
        if (!out->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        m_out = std::move(out);
    }
    m_out->write(flat.toUtf8() + "\r\n");
}
