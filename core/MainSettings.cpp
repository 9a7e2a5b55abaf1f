#include "core/MainSettings.h"

#include "core/RegDataUnit.h"
#include "kivversion.h"

namespace {

const QString server = QStringLiteral("Server");
const QString user = QStringLiteral("User");
const QString general = QStringLiteral("General");

// A secret an earlier installation left as a plain string is read, then stored protected at
// once so it does not stay in the clear.
QString readSecret(TReg& reg, const QString& name)
{
    const QString text = reg.ReadProtected(user, name, QString());
    if (reg.IsStoredInClear(user, name))
        reg.WriteProtected(user, name, text);
    return text;
}

void readServer(const TReg& reg, MainSettings& s)
{
    s.FServerIP = reg.ReadString(server, "IP", QStringLiteral(KIV_DEFAULT_SERVER_HOST));
    s.FServerPort = reg.ReadString(server, "Port", QStringLiteral("9961"));
    s.FCamIP = reg.ReadString(server, "CamIP", QStringLiteral(KIV_DEFAULT_CAM_HOST));
    s.FCamPort = reg.ReadString(server, "CamPort", QStringLiteral("9960"));
    s.FCamListenPort = reg.ReadString(server, "CamListenPort", QStringLiteral("3961"));
    s.FListenPort = reg.ReadString(server, "ListenPort", QStringLiteral("3960"));
}

void readGeneralOptions(const TReg& reg, MainSettings& s)
{
    s.FOpenTab = reg.ReadInteger(general, "OpenTab", 0);
    s.FPMType = reg.ReadInteger(general, "PMType", 0);
    s.FQuickClose = reg.ReadBool(general, "QuickClose", false) || s.FQuickCloseThisRun;
    s.FStayOnTop = reg.ReadBool(general, "KIVTop", false);
}

} // namespace

void LoadMainSettings(TReg& store, MainSettings& s, const LogFunction& log)
{
    TReg reg(store.Context(), log);
    readServer(reg, s);

    s.FUserName = reg.ReadString(user, "UserName", QString());
    s.FPassword = readSecret(reg, QStringLiteral("Password"));
    s.FAuthentication = readSecret(reg, QStringLiteral("Authentication"));
    s.FRating = reg.ReadString(user, "Rating", QStringLiteral("0"));
    s.FSex = reg.ReadString(user, "Sex", QStringLiteral("0"));

    readGeneralOptions(reg, s);
    const int status = reg.ReadInteger(general, "MsgStatus", 0);
    // Only the three policies exist; anything else accepts all, as the menu shows it.
    s.FMsgStatus = status >= 0 && status <= 2 ? status : 0;
}

void ReloadMainSettings(TReg& store, MainSettings& s, const LogFunction& log)
{
    const TReg reg(store.Context(), log);
    readServer(reg, s);
    readGeneralOptions(reg, s);
}

bool SaveMainSettings(TReg& reg, const MainSettings& s)
{
    // Every value is tried: one that cannot be stored does not lose the others.
    bool ok = reg.WriteString(server, "IP", s.FServerIP);
    ok &= reg.WriteString(server, "Port", s.FServerPort);
    ok &= reg.WriteString(server, "CamIP", s.FCamIP);
    ok &= reg.WriteString(server, "CamPort", s.FCamPort);
    ok &= reg.WriteString(server, "CamListenPort", s.FCamListenPort);
    ok &= reg.WriteString(server, "ListenPort", s.FListenPort);
    ok &= reg.WriteInteger(general, "MsgStatus", s.FMsgStatus);
    ok &= reg.WriteInteger(general, "PMType", s.FPMType);
    return ok;
}
