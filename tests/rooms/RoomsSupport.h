#pragma once

#include "fakes/TestMember.h"
#include "testnet/KivNet.h"
#include "ui/conversation/ChatUnit.h"
#include "ui/main/Main.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

// A member with the built assets and its own main window on the test network.
struct RoomMember : TestMember
{
    RoomMember();

    void storeLogon(const QString& user, const QString& password, const QString& code, quint16 port,
                    int rating = 0, int gender = 0);
    // Makes and shows the main window and waits until the server has the member online.
    TfrmMain& logOn(KivNet& net);
    // The open room window (not one that is closing); nullptr when there is none.
    TfrmChat* room() const;
    // Every room window the main window made that still exists.
    int roomWindows() const;
    // Joins through the main window and waits until the room window lists the member.
    TfrmChat* enter(KivNet& net, const QString& room);
    // Waits until the open room window lists `user`.
    bool sees(const QString& user) const;

    // The sounds played, the friends-online notice left out.
    QStringList playedSounds() const;
    QString soundFile(const QString& file) const { return ctx.programDir + "Sounds/" + file; }
    // The error log of this run, without the time stamps.
    QStringList errors() const;

    QString name;
    std::unique_ptr<TfrmMain> window;
};

// The view's text as the member reads it, lines ended by "\n".
QString ViewText(const TConversationWindow* w);
// Waits until the view holds `part`.
bool ViewShows(const TConversationWindow* w, const QString& part, int timeoutMs = 5000);
// The first frame from `from` on that `user` sent with that command.
std::optional<NetFrame> FrameFrom(KivNet& net, const QString& user, int command, qsizetype from,
                                  int timeoutMs = 5000);
// Lets closed windows free themselves.
void FlushDeletes();
