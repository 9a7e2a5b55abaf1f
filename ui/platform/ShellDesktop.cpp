/*
 * Hands links and files to QDesktopServices and programs to QProcess::startDetached, refusing
 * empty input first; each returns whether the hand-off succeeded.
 */
#include "ui/platform/ShellDesktop.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

bool ShellDesktop::openUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    // Strict parsing and a required scheme refuse bare words and malformed links before the
    // desktop sees them.
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return false;
    return QDesktopServices::openUrl(parsed);
}

bool ShellDesktop::openPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool ShellDesktop::startProgram(const QString& program, const QStringList& arguments)
{
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, arguments);
}
