#include "core/MainSettings.h"

#include "core/RegDataUnit.h"
#include "kivversion.h"

namespace {

const QString server = QStringLiteral("Server");
const QString user = QStringLiteral("User");
const QString general = QStringLiteral("General");

// One read; a value of the wrong type is logged and takes its default, so the program starts.
template <typename T, typename Read>
T guarded(const LogFunction& log, const QString& section, const QString& name, T def, Read read)
{
    try {
        return read(section, name, def);
    } catch (const TRegError& e) {
        if (log)
            log(QStringLiteral("Settings: %1\\%2: %3")
                    .arg(section, name, QString::fromStdString(e.what())));
        return def;
    }
}

QString readString(TReg& reg, const LogFunction& log, const QString& section, const QString& name,
                   const QString& def)
{
    return guarded(log, section, name, def, [&](auto&&... a) { return reg.ReadString(a...); });
}

int readInteger(TReg& reg, const LogFunction& log, const QString& section, const QString& name,
                int def)
{
    return guarded(log, section, name, def, [&](auto&&... a) { return reg.ReadInteger(a...); });
}

bool readBool(TReg& reg, const LogFunction& log, const QString& section, const QString& name,
              bool def)
{
    return guarded(log, section, name, def, [&](auto&&... a) { return reg.ReadBool(a...); });
}

// A secret an earlier installation left as a plain string is read, then stored protected at
// once so it does not stay in the clear.
QString readSecret(TReg& reg, const LogFunction& log, const QString& name)
{
    const QString text =
        guarded(log, user, name, QString(), [&](auto&&... a) { return reg.ReadProtected(a...); });
    if (reg.IsStoredInClear(user, name)) {
        try {
            reg.WriteProtected(user, name, text);
        } catch (const TRegError& e) {
            if (log)
                log(QStringLiteral("Settings: %1\\%2: %3")
                        .arg(user, name, QString::fromStdString(e.what())));
        }
    }
    return text;
}

void readServer(TReg& reg, MainSettings& s, const LogFunction& log)
{
    s.FServerIP = readString(reg, log, server, "IP", QStringLiteral(KIV_DEFAULT_SERVER_HOST));
    s.FServerPort = readString(reg, log, server, "Port", QStringLiteral("9961"));
    s.FCamIP = readString(reg, log, server, "CamIP", QStringLiteral(KIV_DEFAULT_CAM_HOST));
    s.FCamPort = readString(reg, log, server, "CamPort", QStringLiteral("9960"));
    s.FCamListenPort = readString(reg, log, server, "CamListenPort", QStringLiteral("3961"));
    s.FListenPort = readString(reg, log, server, "ListenPort", QStringLiteral("3960"));
}

void readGeneralOptions(TReg& reg, MainSettings& s, const LogFunction& log)
{
    s.FOpenTab = readInteger(reg, log, general, "OpenTab", 0);
    s.FPMType = readInteger(reg, log, general, "PMType", 0);
    s.FQuickClose = readBool(reg, log, general, "QuickClose", false);
    s.FStayOnTop = readBool(reg, log, general, "KIVTop", false);
}

} // namespace

void LoadMainSettings(TReg& reg, MainSettings& s, const LogFunction& log)
{
    readServer(reg, s, log);

    s.FUserName = readString(reg, log, user, "UserName", QString());
    s.FPassword = readSecret(reg, log, QStringLiteral("Password"));
    s.FAuthentication = readSecret(reg, log, QStringLiteral("Authentication"));
    s.FRating = readString(reg, log, user, "Rating", QStringLiteral("0"));
    s.FSex = readString(reg, log, user, "Sex", QStringLiteral("0"));

    readGeneralOptions(reg, s, log);
    const int status = readInteger(reg, log, general, "MsgStatus", 0);
    // Only the three policies exist; anything else accepts all, as the menu shows it.
    s.FMsgStatus = status >= 0 && status <= 2 ? status : 0;
}

void ReloadMainSettings(TReg& reg, MainSettings& s, const LogFunction& log)
{
    readServer(reg, s, log);
    readGeneralOptions(reg, s, log);
}

void SaveMainSettings(TReg& reg, const MainSettings& s)
{
    reg.WriteString(server, "IP", s.FServerIP);
    reg.WriteString(server, "Port", s.FServerPort);
    reg.WriteString(server, "CamIP", s.FCamIP);
    reg.WriteString(server, "CamPort", s.FCamPort);
    reg.WriteString(server, "CamListenPort", s.FCamListenPort);
    reg.WriteString(server, "ListenPort", s.FListenPort);
    reg.WriteInteger(general, "MsgStatus", s.FMsgStatus);
    reg.WriteInteger(general, "PMType", s.FPMType);
}
