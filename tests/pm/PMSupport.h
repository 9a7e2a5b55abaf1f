#pragma once

#include "fakes/TestMember.h"
#include "testnet/KivNet.h"
#include "ui/conversation/PMUnit.h"
#include "ui/main/Main.h"

#include <QStringList>
#include <QTextCharFormat>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

// A member with the built assets (sounds, icons, banner) and its own main window.
struct PMMember : TestMember
{
    PMMember();

    // The logon values in the settings store, the server on 127.0.0.1 at port.
    void storeLogon(const QString& user, const QString& password, const QString& code,
                    quint16 port);
    // Makes and shows the main window and waits until the server has the member online.
    TfrmMain& logOn(KivNet& net);

    // The sounds played, the friends-online notice left out (it follows the trees).
    QStringList playedSounds() const;
    QString soundFile(const QString& name) const { return ctx.programDir + "Sounds/" + name; }
    // The error log of this run, without the time stamps.
    QStringList errors() const;

    QString name;
    std::unique_ptr<TfrmMain> window;
};

// The view's text as the member reads it, lines ended by "\n".
QString ViewText(const TfrmPM* pm);
// The character format that draws the first character of `part` in the view; an invalid
// format when the view does not hold it.
QTextCharFormat FormatOf(const TfrmPM* pm, const QString& part);
// Closes every private message window of the member and waits until they are gone.
void CloseAllPMWindows(TfrmMain& main);
// The first frame from `from` on that `user` sent with that command.
std::optional<NetFrame> FrameFrom(KivNet& net, const QString& user, int command,
                                  qsizetype from, int timeoutMs = 5000);
