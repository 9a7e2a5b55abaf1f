#include "RoomsSupport.h"

#include "fakes/TestMain.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTextDocument>

RoomMember::RoomMember()
{
    ctx.programDir = realProgramDir();
}

void RoomMember::storeLogon(const QString& user, const QString& password, const QString& code,
                            quint16 port, int rating, int gender)
{
    name = user;
    TestMember::storeLogon(user, password, code, port, rating, gender);
}

TfrmMain& RoomMember::logOn(KivNet& net)
{
    window = std::make_unique<TfrmMain>(ctx);
    window->Listener().SetListenAddress(NetAddress::LocalHost());
    window->show();
    const bool online = kivWaitFor(
        [&] { return net.onlineUsers().contains(name) && window->Session().IsConnected(); });
    EXPECT_TRUE(online) << name.toStdString() << " did not log on";
    return *window;
}

TfrmChat* RoomMember::room() const
{
    for (QWidget* form : window->Forms()) {
        auto* chat = qobject_cast<TfrmChat*>(form);
        if (chat && chat->isVisible())
            return chat;
    }
    return nullptr;
}

int RoomMember::roomWindows() const
{
    int n = 0;
    for (QWidget* form : window->Forms())
        n += qobject_cast<TfrmChat*>(form) ? 1 : 0;
    return n;
}

bool RoomMember::sees(const QString& user) const
{
    return kivWaitFor([&] { return room() && room()->Users().contains(user); });
}

TfrmChat* RoomMember::enter(KivNet& net, const QString& roomName)
{
    window->JoinRoom(roomName);
    const bool joined = kivWaitFor([&] {
        const QString listed = net.roomOf(name);
        return !listed.isEmpty() && listed.compare(roomName, Qt::CaseInsensitive) == 0 && room() &&
               room()->Users().contains(name);
    });
    EXPECT_TRUE(joined) << name.toStdString() << " did not join " << roomName.toStdString();
    return room();
}

QStringList RoomMember::playedSounds() const
{
    QStringList played = sounds.played;
    played.removeAll(soundFile("friend.wav"));
    return played;
}

QStringList RoomMember::errors() const
{
    QStringList texts;
    for (const QString& line : window->FErrorLog()) {
        const qsizetype at = line.indexOf(": ");
        texts << (at < 0 ? line : line.mid(at + 2));
    }
    return texts;
}

QString ViewText(const TConversationWindow* w)
{
    QString text = w->View().View()->document()->toPlainText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

bool ViewShows(const TConversationWindow* w, const QString& part, int timeoutMs)
{
    return kivWaitFor([&] { return ViewText(w).contains(part); }, timeoutMs);
}

std::optional<NetFrame> FrameFrom(KivNet& net, const QString& user, int command, qsizetype from,
                                  int timeoutMs)
{
    return net.waitForFrame(
        [&](const NetFrame& f) { return f.user == user && f.command == command; }, timeoutMs, from);
}

void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
