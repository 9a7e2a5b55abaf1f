#pragma once

#include "core/ParserModule.h"
#include "core/PeerListener.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpSocket>

// One frame as it goes over a link.
inline QByteArray Frame(int command, const QString& params)
{
    return TPar::BuildFrame(command, params);
}

// A peer on the other end of the listener, reading bytes as they come.
class RawPeer
{
public:
    explicit RawPeer(quint16 port);

    void send(int command, const QString& params) { sendBytes(Frame(command, params)); }
    void sendBytes(const QByteArray& bytes);
    // Everything read so far (since the last clear).
    QByteArray received();
    void clear();
    // Waits until what was read ends with `tail`.
    bool waitForBytes(const QByteArray& tail, int timeoutMs = 5000);
    // Waits until the listener's side has closed the connection.
    bool waitClosed(int timeoutMs = 5000);

private:
    QTcpSocket m_socket;
    QByteArray m_in;
};

// The main window as the listener sees it. Every window it "opens" takes the socket, records
// the lines that reach it and answers PEER_CHAT_ACCEPTED, as a chat window would.
class FakePeerHost : public PeerHost
{
public:
    struct Adopted
    {
        QPointer<TkivSocket> socket;
        QString detail; // partner, 3010 parameters, or "out <token>" / "in <token>"
        QList<QByteArray> lines;
    };

    void LogError(const QString& text) override { errors << text; }
    bool ServerConnected() override { return serverUp; }
    bool OpenChatWindow(TkivSocket* socket, const QString& partner) override;
    bool OpenFileSendWindow(TkivSocket* socket, const QString& params,
                            const FileOffer& offer) override;
    bool AttachVoiceLink(TkivSocket* socket, int token, PeerVoiceLink link) override;

    QStringList errors;
    bool serverUp = true;
    QList<int> voiceTokens; // chat windows whose voice module waits
    QList<Adopted> chats, files, voices;

private:
    bool adopt(QList<Adopted>& into, TkivSocket* socket, const QString& detail);
};
