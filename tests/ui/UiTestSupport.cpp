/*
 * Settings written by setString, setInteger, setServer and setRefusingServer go into the member's
 * registry under a section key, and stored() reads them back from the same place. makeWindow
 * builds the main window from the same context, and the error-log helpers read the text file in
 * its data folder.
 */
#include "UiTestSupport.h"

#include "core/RegDataUnit.h"
#include "fakes/FreePort.h"

#include <QFile>
#include <QTcpServer>

UiMember::UiMember()
{
    // This points the context at the built program's folder, so that windows made from it find the
    // real assets.
    ctx.programDir = realProgramDir();
}

void UiMember::setString(const QString& section, const QString& name, const QString& value)
{
    registry.setValue(TReg::KeyPath(section), name, Registry::Value::ofString(value));
}

void UiMember::setInteger(const QString& section, const QString& name, int value)
{
    registry.setValue(TReg::KeyPath(section), name, Registry::Value::ofInteger(value));
}

std::optional<Registry::Value> UiMember::stored(const QString& section, const QString& name) const
{
    return registry.value(TReg::KeyPath(section), name);
}

void UiMember::setServer(const QString& user, quint16 port)
{
    setString("User", "UserName", user);
    setString("Server", "IP", "127.0.0.1");
    setString("Server", "Port", QString::number(port));
}

void UiMember::setRefusingServer()
{
    // Only the address and port are set here, not a user name. No code here listens on the port
    // FreePort returns.
    const quint16 port = FreePort();
    setString("Server", "IP", "127.0.0.1");
    setString("Server", "Port", QString::number(port));
}

std::unique_ptr<TfrmMain> UiMember::makeWindow()
{
    return std::make_unique<TfrmMain>(ctx);
}

QStringList UiMember::errorLogFile() const
{
    // A missing or unreadable log gives an empty list. Empty lines are dropped, including the one
    // after a final newline, so "a\n\nb\n" gives {"a", "b"}.
    QFile f(dataPath("errorlog.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    }
    return lines;
}

// This stops at the first line that contains `part`, and an empty list gives false.
bool anyContains(const QStringList& lines, const QString& part)
{
    for (const QString& line : lines) {
        if (line.contains(part))
            return true;
    }
    return false;
}
