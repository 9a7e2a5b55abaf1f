#include "core/ErrorLog.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

namespace {

// The user's long time format without its zone name ("t", "tttt" in newer formats).
QString LongTimeFormat(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    format.replace(zone, QStringLiteral(" "));
    return format.trimmed();
}

} // namespace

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
                         locale.toString(now.time(), LongTimeFormat(locale)) + ": " + text;
    // One entry is one line, whatever the text carried.
    QString flat = line;
    flat.replace('\r', ' ').replace('\n', ' ');
    m_lines << flat;
    if (m_file.isEmpty())
        return;
    if (!m_out) {
        auto out = std::make_unique<QFile>(m_file);
        if (!out->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        m_out = std::move(out);
    }
    m_out->write(flat.toUtf8() + "\r\n");
}
