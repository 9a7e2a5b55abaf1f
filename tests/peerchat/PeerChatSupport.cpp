/*
 * Holds the peer-chat test helpers. PeerMain's overrides record cam and file starts as
 * space-joined lines in calls, and OpenChat drives an invitation and its acceptance until both
 * windows are authorised. The lookup functions scan a main window's forms and count only visible
 * ones, so a closed window that is not yet deleted is skipped; Settle runs pending deferred
 * deletions. ViewLines turns a window's conversation into its shown lines.
 */
#include "PeerChatSupport.h"

#include "fakes/TestMain.h"
#include "ui/conversation/ConversationView.h"
#include "ui/main/Popinfo.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

#include <memory>

void PeerMain::ViewPublicCam(const QString& user)
{
    calls << "pubcam " + user;
}

void PeerMain::AcceptCamInvitation(const QString& user, const QString& address, const QString& port)
{
    calls << QStringList{"cam", user, address, port}.join(' ');
}

void PeerMain::ConnectFileTransfer(const QString& user, const QString& address, const QString& port,
                                   const QString& path, int kind)
{
    calls << QStringList{"file", user, address, port, path, QString::number(kind)}.join(' ');
    // With receiveFiles set, the real transfer is started after the call is recorded.
    if (receiveFiles)
        TfrmMain::ConnectFileTransfer(user, address, port, path, kind);
}

std::pair<QPointer<TfrmPChat>, QPointer<TfrmPChat>> OpenChat(PeerMember& from, PeerMember& to)
{
    from.window->InviteToPrivateChat(to.name);
    // Exactly one request dialog must appear; if none came in time, an empty pair (both null) is
    // returned.
    EXPECT_TRUE(kivWaitFor([&] { return OpenRequests(*to.window).size() == 1; }));
    if (OpenRequests(*to.window).isEmpty())
        return {};
    // Button1 of the request dialog is its Yes.
    OpenRequests(*to.window).first()->Button1->click();
    // Both windows must exist and be authorised, each found by its partner's name.
    const bool open = kivWaitFor([&] {
        TfrmPChat* a = ChatWith(*from.window, to.name);
        TfrmPChat* b = ChatWith(*to.window, from.name);
        return a && b && a->Authorized() && b->Authorized();
    });
    EXPECT_TRUE(open) << from.name.toStdString() << " and " << to.name.toStdString()
                      << " did not open a chat";
    if (!open)
        return {};
    return {ChatWith(*from.window, to.name), ChatWith(*to.window, from.name)};
}

void Settle()
{
    // Deferred deletes are sent by hand first; the event processing that follows then runs the
    // rest.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

TfrmPChat* ChatWith(TfrmMain& main, const QString& partner)
{
    for (QWidget* form : main.Forms()) {
        auto* chat = qobject_cast<TfrmPChat*>(form);
        // Returns the first visible chat in Forms order whose partner matches.
        if (chat && chat->isVisible() && chat->FPartner == partner)
            return chat;
    }
    return nullptr;
}

int ChatWindowCount(TfrmMain& main)
{
    int n = 0;
    for (QWidget* form : main.Forms())
        n += qobject_cast<TfrmPChat*>(form) && form->isVisible() ? 1 : 0;
    return n;
}

QList<TfrmRequest*> OpenRequests(TfrmMain& main)
{
    QList<TfrmRequest*> open;
    for (QWidget* form : main.Forms()) {
        auto* request = qobject_cast<TfrmRequest*>(form);
        if (request && request->isVisible())
            open << request;
    }
    return open;
}

QStringList Notices(TfrmMain& main)
{
    QStringList texts;
    // Only popups that are children of the main window and still visible count.
    for (TfrmPopInfo* popup : main.findChildren<TfrmPopInfo*>()) {
        if (popup->isVisible())
            texts << popup->LabInfo->text();
    }
    return texts;
}

QStringList ViewLines(const TfrmPChat* w)
{
    QStringList lines =
        ConversationPlainText(w->View().View()->document()).split(QStringLiteral("\r\n"));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool ViewHasLine(const TfrmPChat* w, const QString& line)
{
    // A null window gives false.
    return w && ViewLines(w).contains(line);
}
