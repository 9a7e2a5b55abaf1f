/*
 * Each Shell call appends one Call with its kind, target and arguments to calls, then returns the
 * shared result flag.
 */
#include "fakes/ShellRecorder.h"

bool ShellRecorder::openUrl(const QString& url)
{
    calls.append({Kind::Url, url, {}});
    return result;
}

bool ShellRecorder::openPath(const QString& path)
{
    calls.append({Kind::Path, path, {}});
    return result;
}

bool ShellRecorder::startProgram(const QString& program, const QStringList& arguments)
{
    calls.append({Kind::Program, program, arguments});
    return result;
}
