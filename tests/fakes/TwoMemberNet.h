#pragma once

#include "fakes/QtPrint.h"
#include "fakes/TestMember.h"
#include "fakes/TwoMemberFixture.h"
#include "testnet/KivNet.h"
#include "ui/main/Main.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

class TConversationWindow;

// What every member of the test network has, whatever its main window: the built assets
// (sounds, icons, banner) and its logon values.
struct NetMemberBase : TestMember
{
    NetMemberBase();

    using TestMember::storeLogon;
    // The logon values for `net` in the settings store: its server and its cam server on
    // 127.0.0.1, a listen port of "0" so that members in one process never collide.
    void storeLogon(KivNet& net, const QString& user, const QString& password, const QString& code);
    // The rating and gender the member logs on with (0 and 0 until stored).
    void storeLooks(int rating, int gender);
    // No theme and no font of its own: what comes in is drawn in the sender's font.
    void storeNoTheme();

    // The sounds played, the friends-online notice left out (it follows the trees).
    QStringList playedSounds() const;
    QString soundFile(const QString& file) const { return ctx.programDir + "Sounds/" + file; }

    QString name;
    // The port the member's listener took at the logon, which its invitations carry.
    quint16 listenPort = 0;

protected:
    // Shows `main` with its listener on 127.0.0.1 and waits until the server has the member
    // online and the listener listens.
    void logOnWith(KivNet& net, TfrmMain& main);
};

// A member of the test network with its own main window of type `Main`, which a suite
// derives to record what the window would open instead of opening it.
template <class Main = TfrmMain> struct NetMember : NetMemberBase
{
    Main& logOn(KivNet& net)
    {
        window = std::make_unique<Main>(ctx);
        logOnWith(net, *window);
        return *window;
    }

    // The error log of this run, without the time stamps.
    QStringList errors() const;
    // Passes when the member has no window or its error log of this run is empty.
    ::testing::AssertionResult quiet() const;

    std::unique_ptr<Main> window;
};

// The error log of the window's run, without the time stamps.
QStringList ErrorTexts(const TfrmMain& main);

template <class Main> QStringList NetMember<Main>::errors() const
{
    return ErrorTexts(*window);
}

template <class Main>::testing::AssertionResult NetMember<Main>::quiet() const
{
    if (!window || errors().isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << name.toStdString() << ": " << errors().join('\n').toStdString();
}

// The view's text as the member reads it, lines ended by "\n".
QString ViewText(const TConversationWindow* w);
// Waits until the view holds `part`.
bool ViewShows(const TConversationWindow* w, const QString& part, int timeoutMs = 5000);
// The first frame from `from` on that `user` sent with that command.
std::optional<NetFrame> FrameFrom(KivNet& net, const QString& user, int command, qsizetype from,
                                  int timeoutMs = 5000);
