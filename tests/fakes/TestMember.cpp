/*
 * Points the member context at the fakes this object owns and makes its two folders; storeLogon
 * writes logon settings through that context.
 */
#include "fakes/TestMember.h"

#include "core/RegDataUnit.h"

#include <QDir>

TestMember::TestMember()
{
    ctx.registry = &registry;
    ctx.protector = &protector;
    ctx.shell = &shell;
    ctx.prompts = &prompts;
    ctx.sounds = &sounds;
    // The trailing '/' lets callers append a file name directly, as programDir + "Sounds/" does.
    ctx.programDir = dir.filePath(QStringLiteral("program")) + QLatin1Char('/');
    ctx.dataDir = dir.filePath(QStringLiteral("data")) + QLatin1Char('/');
    QDir().mkpath(ctx.programDir);
    QDir().mkpath(ctx.dataDir);
}

QString TestMember::realProgramDir()
{
    const QString dir = qEnvironmentVariable("KIV_PROGRAM_DIR");
    // An unset or empty variable stays empty; a set value such as a relative folder becomes its
    // absolute path plus '/'.
    return dir.isEmpty() ? dir : QDir(dir).absolutePath() + QLatin1Char('/');
}

void TestMember::storeLogon(const QString& user, const QString& password, const QString& code,
                            quint16 serverPort, int rating, int gender)
{
    TReg reg(ctx);
    reg.WriteString("User", "UserName", user);
    reg.WriteProtected("User", "Password", password);
    reg.WriteProtected("User", "Authentication", code);
    reg.WriteString("User", "Rating", QString::number(rating));
    reg.WriteString("User", "Sex", QString::number(gender));
    // The member always looks for its server on the loopback address.
    reg.WriteString("Server", "IP", "127.0.0.1");
    reg.WriteString("Server", "Port", QString::number(serverPort));
    reg.WriteString("Server", "ListenPort", "0");
}
