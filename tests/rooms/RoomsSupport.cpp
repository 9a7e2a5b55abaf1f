/*
 * Implements the room helpers for a test member: they look up room windows among the forms of the
 * member's main window, and enter and sees poll with kivWaitFor until the window and the test
 * network agree.
 */
#include "RoomsSupport.h"

#include "fakes/TestMain.h"

#include <QCoreApplication>

TfrmChat* RoomMember::room() const
{
    for (QWidget* form : window->Forms()) {
        auto* chat = qobject_cast<TfrmChat*>(form);
        // A hidden room window is skipped, so a window that is closing but not yet deleted is not
        // returned.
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
        // The network's room is compared without case, and the window must also list the member,
        // so a join the server recorded but the window has not shown yet keeps waiting.
        return !listed.isEmpty() && listed.compare(roomName, Qt::CaseInsensitive) == 0 && room() &&
               room()->Users().contains(name);
    });
    EXPECT_TRUE(joined) << name.toStdString() << " did not join " << roomName.toStdString();
    return room();
}

void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
