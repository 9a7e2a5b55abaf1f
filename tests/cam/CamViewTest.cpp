// The in-chat cam viewer on its own, against a private cam source of the test's own: its
// texts and pictures go to its owner, and it ends with its link, telling the owner once.

#include "CamWindowsSupport.h"

#include "core/protocol/CamCodes.h"
#include "fakes/FreePort.h"
#include "fakes/TestMain.h"
#include "media/CamMod.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The private chat window as the viewer sees it.
struct ChatWindowFake : CamViewHost
{
    void LogError(const QString& text) override { errors << text; }
    QString OwnUserName() const override { return QStringLiteral("bob"); }
    void SetCamInfo(const QString& text) override { infos << text; }
    void ShowCamImage(const QImage& picture) override { images << picture; }
    // The viewer tests expect this to run exactly once per view, however the view ends.
    void CamViewClosed() override
    {
        ++closed;
        // Released only after the viewer's own event has returned.
        if (view)
            view->deleteLater();
    }

    QStringList errors;
    QStringList infos;
    QList<QImage> images;
    int closed = 0;
    // QPointer turns null once the view is deleted, which is how the tests see it released.
    QPointer<TCamView> view;
};

class InChatViewer : public ::testing::Test
{
protected:
    void Start(quint16 port)
    {
        chat.view = new TCamView(m.ctx, chat);
        chat.view->StartViewing("alice", "127.0.0.1", port);
    }

    // A view still open goes before its owner.
    void TearDown() override { delete chat.view.data(); }

    // Members go in reverse order, the source first, then the chat, then the member; TearDown has
    // already deleted any open view.
    TestMember m;
    ChatWindowFake chat;
    TestCamSource source;
};

TEST_F(InChatViewer, ShowsPicturesInTheChatAndEndsWithItsLink)
{
    Start(source.Port());
    ASSERT_TRUE(source.WaitForLines(1));
    EXPECT_EQ(source.lines[0], "  2100<bob{p}alice{p}>");
    EXPECT_TRUE(chat.infos.contains("Connecting to alice"));
    EXPECT_EQ(chat.infos.last(), "Requesting access...");

    // Once access is granted, the viewer at once asks for a picture.
    source.SendFrame(CAM_VIEW_GRANTED);
    ASSERT_TRUE(source.WaitForLines(2));
    EXPECT_EQ(source.lines[1], "  2103<>");
    EXPECT_EQ(chat.infos.last(), "Waiting for images");

    source.SendPicture(TestJpeg(QSize(160, 120)));
    // Each picture received brings a new request, the third line.
    ASSERT_TRUE(source.WaitForLines(3));
    ASSERT_TRUE(kivWaitFor([&] { return !chat.images.isEmpty(); }));
    EXPECT_EQ(chat.images.last().size(), QSize(160, 120));
    EXPECT_TRUE(chat.infos.last().startsWith("Received: ")) << chat.infos.last().toStdString();

    // An unknown code is skipped without ending the view.
    source.Send("  9999<>\r\n");
    ASSERT_TRUE(kivWaitFor([&] { return chat.infos.last() == "Skipped Image..."; }));

    // Bytes that do not decode show a null image and still lead to another request.
    source.SendPicture(QByteArray("not a picture"));
    ASSERT_TRUE(kivWaitFor([&] { return chat.infos.last() == "Invalid Image"; }));
    EXPECT_TRUE(chat.images.last().isNull());
    ASSERT_TRUE(source.WaitForLines(4));

    // The partner's cam server goes: the view ends once and is released.
    source.CloseViewer();
    ASSERT_TRUE(kivWaitFor([&] { return chat.closed == 1; }));
    EXPECT_TRUE(chat.infos.contains("Cam Closed..."));
    EXPECT_TRUE(chat.images.last().isNull());
    ASSERT_TRUE(kivWaitFor([&] { return chat.view.isNull(); }));
    EXPECT_EQ(chat.closed, 1);
    EXPECT_TRUE(chat.errors.isEmpty());
}

TEST_F(InChatViewer, StopViewingActsOnce)
{
    Start(source.Port());
    ASSERT_TRUE(source.WaitForLines(1));
    TCamView* view = chat.view;
    // StopViewing reports the close to the host at once and drops the link.
    view->StopViewing();
    EXPECT_EQ(chat.closed, 1);
    EXPECT_TRUE(view->Stopped());
    EXPECT_FALSE(view->Link().Socket().isConnected());
    // The view lives until deferred deletes run, so a second StopViewing must not report the close
    // again.
    if (chat.view)
        chat.view->StopViewing();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(chat.closed, 1);
    EXPECT_TRUE(chat.view.isNull());
}

TEST_F(InChatViewer, ConnectionThatCannotBeMadeOnlySaysSo)
{
    Start(source.Port());
    ASSERT_TRUE(source.WaitForLines(1));
    // This error code, fed straight to the link's handler, only changes the info text: no beep and
    // no prompt.
    chat.view->Link().HandleCamError(10060);
    EXPECT_EQ(chat.infos.last(), "Could not connect...");
    EXPECT_EQ(m.sounds.beeps, 0);
    EXPECT_TRUE(m.prompts.asked.isEmpty());
}

TEST_F(InChatViewer, RefusedConnectionEndsTheView)
{
    // A port with nothing listening, so the connection is refused and the view ends with one beep.
    const quint16 port = FreePort();
    Start(port);
    ASSERT_TRUE(kivWaitFor([&] { return chat.closed == 1; })) << chat.infos.join('|').toStdString();
    EXPECT_EQ(chat.infos.last(), "Error 10061 : Connection refused");
    EXPECT_EQ(m.sounds.beeps, 1);
}

} // namespace
