#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One frame a service of the test network received, as its log keeps it.
struct NetFrame
{
    int session = 0;       // connection id, unique within one KivNet
    QString user;          // the session's logged-on member; empty before logon
    int command = 0;       // 9999 when the line did not start with a number
    QString params;        // parameter text, each "{p}" turned into CR
    QStringList paramList; // the same split into items
    QByteArray raw;        // the line as received, without its CR LF
    bool room = false;     // on a room link (the room service), not a main server session
};

// One frame (or raw bytes) a service wrote to a session.
struct SentFrame
{
    int session = 0;
    QString user; // the session's member at the time of sending
    QByteArray bytes;
    bool room = false; // to a room link
};
