/*
 * Test helpers for the voice module. A VoiceSide points its member's context at a scripted wave
 * device and builds a TVoice that reports to a RecordingOwner. A VoiceListener hands each incoming
 * voice link, by token, to that side's module, so make() must have run before any link arrives.
 * RawLink and RawListener stand in for a partner over plain TCP and collect CR LF lines, while
 * Silence and RunClocks feed and drive the scripted devices.
 */
#include "VoiceRig.h"

#include "core/ParserModule.h"
#include "fakes/TestMain.h"

#include <QCoreApplication>

void RecordingOwner::VoiceEnded()
{
    ++ended;
    // deleteLater waits for the event loop, so the module that raised VoiceEnded is not destroyed
    // inside its own call.
    if (releaseOnEnd)
        releaseOnEnd->deleteLater();
}

VoiceSide::VoiceSide(int meterMs)
{
    m.ctx.waveAudio = &audio;
    m.ctx.timings.voiceMeterMs = meterMs;
}

bool VoiceSide::make()
{
    voice = new TVoice(m.ctx, &owner, &busy, nullptr);
    return voice->InitAudio();
}

VoiceListener::VoiceListener(VoiceSide& side) : m_side(side), m_listener(side.m.ctx, *this)
{
    m_listener.SetListenAddress(NetAddress::LocalHost());
    m_listener.StartListener(QStringLiteral("0"));
}

bool VoiceListener::AttachVoiceLink(TkivSocket* socket, int token, PeerVoiceLink link)
{
    TVoice* voice = m_side.voice;
    // A link is refused before make() has run, or when its token differs from the module's, e.g.
    // 78 against 77.
    if (!voice || voice->FToken != token)
        return false;
    return link == PeerVoiceLink::Out ? voice->AttachVOut(socket) : voice->AttachVIn(socket);
}

RawLink::RawLink(QTcpSocket* socket)
    : m_own(socket ? nullptr : std::make_unique<QTcpSocket>()),
      m_socket(socket ? socket : m_own.get())
{
    QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket, [this] { read(); });
}

void RawLink::connectTo(quint16 port)
{
    m_socket->connectToHost(QHostAddress::LocalHost, port);
    m_socket->waitForConnected(5000);
}

void RawLink::send(const QByteArray& bytes)
{
    m_socket->write(bytes);
    m_socket->flush();
}

void RawLink::read()
{
    const QByteArray bytes = m_socket->readAll();
    received += bytes;
    m_in += bytes;
    qsizetype end;
    // A line split across reads stays in m_in: bytes AB, CR LF, C yield the line AB and keep C for
    // the next read.
    while ((end = m_in.indexOf("\r\n")) >= 0) {
        lines << m_in.left(end);
        m_in.remove(0, end + 2);
    }
}

bool RawLink::waitForLine(const QByteArray& line, int timeoutMs)
{
    return kivWaitFor([&] { return lines.contains(line); }, timeoutMs);
}

bool RawLink::waitClosed(int timeoutMs)
{
    return kivWaitFor([&] { return m_socket->state() == QAbstractSocket::UnconnectedState; },
                      timeoutMs);
}

RawListener::RawListener()
{
    // Port 0 lets the system pick a free port, which port() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket* s = m_server.nextPendingConnection())
            links << std::make_shared<RawLink>(s);
    });
}

bool RawListener::waitForConnection(int count, int timeoutMs)
{
    return kivWaitFor([&] { return links.size() >= count; }, timeoutMs);
}

QByteArray Silence(int bytes)
{
    return QByteArray(bytes, char(0x80));
}

void RunClocks(std::initializer_list<WaveAudioFake*> clocks, int ms)
{
    // Only whole 20 ms steps are taken: ms = 50 runs three steps, 60 ms in all.
    for (int done = 0; done < ms; done += 20) {
        for (WaveAudioFake* c : clocks)
            c->advance(20);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
