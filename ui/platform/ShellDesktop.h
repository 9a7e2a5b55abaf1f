#pragma once

#include "platform/Shell.h"

// The desktop's own handlers for links and files; programs start directly, never via a shell.
class ShellDesktop : public Shell
{
public:
    bool openUrl(const QString& url) override;
    bool openPath(const QString& path) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
};
