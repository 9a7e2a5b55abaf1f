#pragma once

#include <QString>
#include <QStringList>

// Opening documents and starting programs, as the desktop does it.
class Shell
{
public:
    virtual ~Shell() = default;
    // A web page, a mail link, a file or a folder, in the program the desktop picks.
    virtual bool openUrl(const QString& url) = 0;
    virtual bool openPath(const QString& path) = 0;
    // Starts a program directly with its arguments; never through a shell.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
};
