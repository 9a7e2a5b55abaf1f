#pragma once

#include "core/PeerListener.h"
#include "fakes/TestMember.h"
#include "fakes/WaveAudioFake.h"
#include "media/VoiceMod.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// The chat window as the voice module sees it: everything it is told, recorded.
struct RecordingOwner : VoiceOwner
{
    void ShowStatus(const QString& text) override { statuses << text; }
    void ShowLine(const QString& text) override { lines << text; }
    void VoiceStarted() override { ++started; }
    void VoiceEnded() override;
    void DrawOutLevel(int level) override { outLevels << level; }
    void DrawInLevel(int level) override { inLevels << level; }
    bool HandsFree() const override { return handsFree; }
    void LogError(const QString& text) override { log << text; }

    QStringList statuses, lines, log;
    QList<int> outLevels, inLevels;
    int started = 0;
    int ended = 0;
    bool handsFree = false;
    // As the window does: the module is released once its own event has returned.
    QPointer<TVoice> releaseOnEnd;
};

// One member's side of a voice chat: its settings, its scripted sound system, its module.
struct VoiceSide
{
    explicit VoiceSide(int meterMs = 1000);
    // A fresh module with the voice format; false when InitAudio refused.
    bool make();

    TestMember m;
    WaveAudioFake audio;
    RecordingOwner owner;
    VoiceInUse busy;
    QPointer<TVoice> voice;
};

// The inviting member's listener with the real first-command routing, handing voice links to
// `side`'s module as its chat window would.
class VoiceListener : public PeerHost
{
public:
    explicit VoiceListener(VoiceSide& side);
    quint16 port() const { return m_listener.ServerPort(); }
    PeerListener& listener() { return m_listener; }

    void LogError(const QString& text) override { errors << text; }
    bool ServerConnected() override { return true; }
    bool OpenChatWindow(TkivSocket*, const QString&) override { return false; }
    bool AttachVoiceLink(TkivSocket* socket, int token, PeerVoiceLink link) override;

    QStringList errors;

private:
    VoiceSide& m_side;
    PeerListener m_listener;
};

// A partner without a module: plain TCP, reading lines and bytes as they come.
class RawLink
{
public:
    explicit RawLink(QTcpSocket* socket = nullptr);
    QTcpSocket& socket() { return *m_socket; }
    void connectTo(quint16 port);
    void send(const QByteArray& bytes);
    bool waitForLine(const QByteArray& line, int timeoutMs = 5000);
    bool waitClosed(int timeoutMs = 5000);
    QList<QByteArray> lines; // each without its CR LF
    QByteArray received;     // every byte, lines and sound

private:
    void read();
    std::unique_ptr<QTcpSocket> m_own;
    QTcpSocket* m_socket;
    QByteArray m_in;
};

// Stands in for an inviter's listener: every connection is kept for the test to answer.
class RawListener
{
public:
    RawListener();
    quint16 port() const { return m_server.serverPort(); }
    bool waitForConnection(int count, int timeoutMs = 5000);
    QList<std::shared_ptr<RawLink>> links;

private:
    QTcpServer m_server;
};

// A buffer of `bytes` silent samples.
QByteArray Silence(int bytes);
// Moves both clocks in steps of 20 ms, letting events run between them.
void RunClocks(std::initializer_list<WaveAudioFake*> clocks, int ms);
