#pragma once

#include "core/MemberContext.h"

#include <QString>

class TReg;

// The member's identity and options as the main window keeps them, read from the settings
// store at start and written back at the real close.
struct MainSettings
{
    // Server
    QString FServerIP;
    QString FServerPort = "9961";
    QString FCamIP;
    QString FCamPort = "9960";
    QString FCamListenPort = "3961";
    QString FListenPort = "3960";
    // User
    QString FUserName;
    QString FPassword;
    QString FAuthentication;
    QString FRating = "0";
    QString FSex = "0";
    // General
    int FOpenTab = 0;
    int FMsgStatus = 0;
    int FPMType = 0;
    bool FQuickClose = false;
    bool FStayOnTop = false;
    // Set when this run started the updater: its close must end the program whatever the
    // stored QuickClose says, and re-reading the settings keeps it so.
    bool FQuickCloseThisRun = false;
};

// Steps 2 to 4 and 6 of the start-up read (placement and the window's own look are the form's).
// A value that cannot be read is logged (to `log`, else the member's log) and takes its
// default.
void LoadMainSettings(TReg& reg, MainSettings& s, const LogFunction& log);
// What the preferences dialog may have changed.
void ReloadMainSettings(TReg& reg, MainSettings& s, const LogFunction& log);
// The real close: server endpoints, then MsgStatus and PMType; false when a value could not
// be stored (logged by the store).
bool SaveMainSettings(TReg& reg, const MainSettings& s);
