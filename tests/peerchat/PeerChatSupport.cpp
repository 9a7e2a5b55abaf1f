#include "PeerChatSupport.h"

#include "core/RegDataUnit.h"
#include "fakes/TestMain.h"
#include "ui/conversation/ConversationView.h"
#include "ui/main/Popinfo.h"

#include <QCoreApplication>
#include <QLabel>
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
    if (receiveFiles)
        TfrmMain::ConnectFileTransfer(user, address, port, path, kind);
}

PeerMember::PeerMember()
{
    ctx.programDir = realProgramDir();
}

void PeerMember::storeLogon(const QString& user, const QString& password, const QString& code,
                            quint16 serverPort)
{
    name = user;
    TestMember::storeLogon(user, password, code, serverPort);
    // No theme: a partner's font is taken as sent.
    TReg(ctx).WriteInteger("Fonts", "DefaultTheme", 0);
}

PeerMain& PeerMember::logOn(KivNet& net)
{
    window = std::make_unique<PeerMain>(ctx);
    // The peers of a test meet on the loopback interface only.
    window->Listener().SetListenAddress(NetAddress::LocalHost());
    window->show();
    const bool ready = kivWaitFor([&] {
        return net.onlineUsers().contains(name) && window->Session().IsConnected() &&
               window->Listener().IsListening();
    });
    EXPECT_TRUE(ready) << name.toStdString() << " did not log on and listen";
    listenPort = window->Listener().ServerPort();
    window->Settings().FListenPort = QString::number(listenPort);
    return *window;
}

QStringList PeerMember::errors() const
{
    QStringList texts;
    for (const QString& line : window->FErrorLog()) {
        const qsizetype at = line.indexOf(": ");
        texts << (at < 0 ? line : line.mid(at + 2));
    }
    return texts;
}

void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

TfrmPChat* ChatWith(TfrmMain& main, const QString& partner)
{
    for (QWidget* form : main.Forms()) {
        auto* chat = qobject_cast<TfrmPChat*>(form);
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
    return w && ViewLines(w).contains(line);
}
