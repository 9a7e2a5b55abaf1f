// What the style keeps of the conversation windows once they are gone. The cache's size (in
// MiB, rounded up) is read through its test hook, which the header declares only when asked
// for before it.
#define Q_TEST_QPIXMAPCACHE

#include "PChatSupport.h"

#include <QCoreApplication>
#include <QPixmapCache>

#include <gtest/gtest.h>

namespace {

// A chat window shown and drawn whole, as the member sees it, then closed.
void OpenDrawAndClose(ChatMember& member)
{
    TfrmPChat* w = member.makeWindow(QStringLiteral("bob"));
    w->show();
    (void)w->grab();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each window's palette is its own, and the style files what it draws under the palette: a
// member who opens and closes chat after chat must not carry the pictures of every closed
// window (the cache takes 10 MiB of them before it lets any go; a hundred windows left about
// 3 MiB).
TEST(ConversationPictures, WindowsOpenedAndClosedInTurnLeaveTheCacheAsOneDid)
{
    ChatMember alice(QStringLiteral("alice"));
    OpenDrawAndClose(alice);
    const int afterOne = QPixmapCache::totalUsed();
    for (int i = 0; i < 100; ++i)
        OpenDrawAndClose(alice);
    EXPECT_LE(QPixmapCache::totalUsed(), afterOne);
}

} // namespace
