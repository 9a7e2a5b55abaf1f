#include "fakes/TestMember.h"

#include <QDir>

TestMember::TestMember()
{
    ctx.registry = &registry;
    ctx.protector = &protector;
    ctx.shell = &shell;
    ctx.prompts = &prompts;
    ctx.sounds = &sounds;
    ctx.programDir = dir.filePath(QStringLiteral("program")) + QLatin1Char('/');
    ctx.dataDir = dir.filePath(QStringLiteral("data")) + QLatin1Char('/');
    QDir().mkpath(ctx.programDir);
    QDir().mkpath(ctx.dataDir);
}

QString TestMember::realProgramDir()
{
    const QString dir = qEnvironmentVariable("KIV_PROGRAM_DIR");
    return dir.isEmpty() ? dir : QDir(dir).absolutePath() + QLatin1Char('/');
}
