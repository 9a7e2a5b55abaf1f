#pragma once

#include "platform/Shell.h"

#include <QList>

// Records every Shell call in order; each returns `result` (true unless a test sets it).
//   shell.calls.back().kind == ShellRecorder::Kind::Url && shell.calls.back().target == "..."
class ShellRecorder : public Shell
{
public:
    enum class Kind
    {
        Url,
        Path,
        Program
    };
    struct Call
    {
        Kind kind;
        QString target; // the URL, the path or the program
        QStringList arguments;
    };

    bool openUrl(const QString& url) override;
    bool openPath(const QString& path) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;

    QList<Call> calls;
    bool result = true;
};
