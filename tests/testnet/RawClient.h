#pragma once

#include "core/protocol/CommandFrame.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

// A bare client of the test network on 127.0.0.1: writes frames and reads whole lines.
class RawClient
{
public:
    bool connectTo(quint16 port, int timeoutMs = 3000);
    void send(int command, const QStringList& params);
    void sendBytes(const QByteArray& bytes);
    // The next line with its CR LF; empty when none came in time.
    QByteArray nextLine(int timeoutMs = 3000);
    CommandFrame::Line next(int timeoutMs = 3000)
    {
        return CommandFrame::ParseLine(nextLine(timeoutMs));
    }
    bool waitClosed(int timeoutMs = 3000);
    // Connects, takes the greeting, logs on and returns the answer line.
    QByteArray logOn(quint16 port, const QString& name, const QString& password,
                     const QString& auth, const QString& rating = QStringLiteral("0"),
                     const QString& gender = QStringLiteral("0"));

    static QString params(const QStringList& items); // each item followed by "{p}"

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
};
