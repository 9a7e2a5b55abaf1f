/*
 * Builds on TestMember with the built program folder, writes network logon and look settings
 * through TReg, and logs a main window on by waiting until the server, the session and the
 * listener all agree; free helpers read error logs, conversation text and captured frames.
 */
#include "fakes/TwoMemberNet.h"

#include "core/RegDataUnit.h"
#include "fakes/TestMain.h"
#include "ui/conversation/ConversationWindow.h"

#include <QTextDocument>

NetMemberBase::NetMemberBase()
{
    // Replaces the temporary program folder so that sounds and icons come from the build; empty
    // when KIV_PROGRAM_DIR is unset.
    ctx.programDir = realProgramDir();
}

void NetMemberBase::storeLogon(KivNet& net, const QString& user, const QString& password,
                               const QString& code)
{
    name = user;
    // The base writes Rating and Sex as 0; storeLooks overwrites them later.
    TestMember::storeLogon(user, password, code, net.port());
    TReg reg(ctx);
    reg.WriteString("Server", "CamIP", "127.0.0.1");
    reg.WriteString("Server", "CamPort", QString::number(net.camPort()));
}

void NetMemberBase::storeLooks(int rating, int gender)
{
    TReg reg(ctx);
    reg.WriteString("User", "Rating", QString::number(rating));
    reg.WriteString("User", "Sex", QString::number(gender));
}

void NetMemberBase::storeNoTheme()
{
    TReg reg(ctx);
    reg.WriteInteger("Fonts", "DefaultTheme", 0);
    reg.WriteBool("Fonts", "OverRide", false);
}

QStringList NetMemberBase::playedSounds() const
{
    QStringList played = sounds.played;
    // removeAll drops every play of it, matched by the full path that soundFile builds from
    // programDir.
    played.removeAll(soundFile("friend.wav"));
    return played;
}

void NetMemberBase::logOnWith(KivNet& net, TfrmMain& main)
{
    // The peers of a test meet on the loopback interface only.
    main.Listener().SetListenAddress(NetAddress::LocalHost());
    main.show();
    const bool ready = kivWaitFor([&] {
        return net.onlineUsers().contains(name) && main.Session().IsConnected() &&
               main.Listener().IsListening();
    });
    // EXPECT rather than ASSERT, so the listen port is still read and stored when the wait times
    // out.
    EXPECT_TRUE(ready) << name.toStdString() << " did not log on and listen";
    // The listener took a free port: it becomes the member's listen port, so invitations
    // carry it.
    listenPort = main.Listener().ServerPort();
    main.Settings().FListenPort = QString::number(listenPort);
}

QStringList ErrorTexts(const TfrmMain& main)
{
    QStringList texts;
    for (const QString& line : main.FErrorLog()) {
        // Cuts at the first ": " only: "stamp: lost: x" gives "lost: x", and a line without ": "
        // stays whole.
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
    // Frames before index from are not considered.
    return net.waitForFrame(
        [&](const NetFrame& f) { return f.user == user && f.command == command; }, timeoutMs, from);
}
