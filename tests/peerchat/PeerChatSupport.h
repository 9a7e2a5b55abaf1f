#pragma once

#include "fakes/TwoMemberNet.h"
#include "ui/conversation/PChatUnit.h"
#include "ui/main/ReqUnit.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <utility>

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

// A member of the test network with its own main window, which records what later units'
// windows would start, and no theme: a partner's font is taken as sent.
struct PeerMember : NetMember<PeerMain>
{
    PeerMember() { storeNoTheme(); }
};

// `from` invites `to` to a private chat and `to` says Yes: the two windows, `from`'s first,
// once both are authorised; nulls when that does not happen.
std::pair<QPointer<TfrmPChat>, QPointer<TfrmPChat>> OpenChat(PeerMember& from, PeerMember& to);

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
