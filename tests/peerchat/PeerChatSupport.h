#pragma once

#include "fakes/QtPrint.h"
#include "fakes/TestMember.h"
#include "testnet/KivNet.h"
#include "ui/conversation/PChatUnit.h"
#include "ui/main/Main.h"
#include "ui/main/ReqUnit.h"

#include <QList>
#include <QStringList>
#include <memory>

// The main window with what the windows of later units would start recorded instead, as
// "pubcam <user>", "cam <user> <address> <port>" and "file <user> <address> <port> <path>
// <kind>".
class PeerMain : public TfrmMain
{
public:
    using TfrmMain::TfrmMain;
    void ViewPublicCam(const QString& user) override;
    void AcceptCamInvitation(const QString& user, const QString& address,
                             const QString& port) override;
    void ConnectFileTransfer(const QString& user, const QString& address, const QString& port,
                             const QString& path, int kind) override;

    QStringList calls;
    // A file invitation's "Yes" also opens the real receiving window.
    bool receiveFiles = false;
};

// A member with the built assets, its own listen port and its own main window.
struct PeerMember : TestMember
{
    PeerMember();

    // The logon values in the settings store; the server on 127.0.0.1.
    void storeLogon(const QString& user, const QString& password, const QString& code,
                    quint16 serverPort);
    // Makes the window with its listener on 127.0.0.1, shows it and waits until the server
    // has the member online and the listener listens. The listener takes a free port, which
    // becomes the member's listen port, so invitations carry it.
    PeerMain& logOn(KivNet& net);
    // The error log of this run, without the time stamps.
    QStringList errors() const;

    QString name;
    quint16 listenPort = 0;
    std::unique_ptr<PeerMain> window;
};

// Deferred deletions run, so closed windows are really gone.
void Settle();

// The member's open private chat window with that partner; nullptr when none.
TfrmPChat* ChatWith(TfrmMain& main, const QString& partner);
int ChatWindowCount(TfrmMain& main);
// The member's request dialogs still on screen, newest first.
QList<TfrmRequest*> OpenRequests(TfrmMain& main);
// The texts of the member's notice popups still on screen.
QStringList Notices(TfrmMain& main);
// The lines of a chat window's view, as shown.
QStringList ViewLines(const TfrmPChat* w);
bool ViewHasLine(const TfrmPChat* w, const QString& line);
