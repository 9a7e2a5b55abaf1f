#pragma once

// The far end of a loopback link for the targets whose reader sits behind a socket: the input
// goes out as that peer would send it, and what the code under test writes back is kept for
// the checks. Plain POSIX sockets, so that the far end never waits on Qt's event loop.

#include "FuzzInput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QTimer>

#include <cerrno>
#include <cstdlib>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The application a target runs in, made once; a target with windows makes its own first.
inline QCoreApplication& FuzzApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return *app;
}

// Runs Qt's events until `done()` holds. Ten seconds without it is a hang, reported as a crash
// with the input that caused it.
template <typename Done> void FuzzSpin(Done done, int timeoutMs = 10000)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer tick; // every turn of the loop
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, [] { __builtin_trap(); });
    tick.start(0);
    loop.exec();
}

// What is left over from one input (sockets released with deleteLater) goes before the next.
inline void FuzzSettle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The lines of what a side wrote, each with its CR LF; a tail without one is the last item.
inline QList<QByteArray> FuzzLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype end = bytes.indexOf("\r\n", from);
        const qsizetype next = end < 0 ? bytes.size() : end + 2;
        lines << bytes.mid(from, next - from);
        from = next;
    }
    return lines;
}

// The bytes of `input` that a line reader hands on as lines: up to its last CR LF, with it.
inline qsizetype FuzzLinesSize(const QByteArray& input)
{
    const qsizetype end = input.lastIndexOf("\r\n");
    return end < 0 ? 0 : end + 2;
}

// The input cut at each "\0\0" into at most `most` parts (the last keeps the rest): what
// several connections send.
inline QList<QByteArray> FuzzSplit(QByteArray bytes, int most)
{
    QList<QByteArray> parts;
    const QByteArray cut("\0\0", 2);
    for (qsizetype at; parts.size() + 1 < most && (at = bytes.indexOf(cut)) >= 0;) {
        parts << bytes.left(at);
        bytes.remove(0, at + 2);
    }
    parts << bytes;
    return parts;
}

// A command frame as the writers make it, whole: the lead, a number, "<", "{pe>", CR LF, and
// no line end inside.
inline bool FuzzWholeFrame(const QByteArray& line)
{
    return line.startsWith("  ") && line.endsWith("{pe>\r\n") && line.count('\n') == 1 &&
           line.count('\r') == 1 && line.contains('<');
}

class FuzzFar
{
public:
    FuzzFar() = default;
    FuzzFar(const FuzzFar&) = delete;
    FuzzFar& operator=(const FuzzFar&) = delete;
    ~FuzzFar()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // The port of the process's own listener on 127.0.0.1, for the code under test to dial.
    static quint16 ListenPort() { return quint16(ntohs(Listener().address.sin_port)); }

    // Takes the connection the code under test opened to ListenPort(), running Qt's events
    // meanwhile; false when none came.
    bool Accept()
    {
        FuzzSpin([] { return Pending(); });
        m_fd = ::accept4(Listener().fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        return m_fd >= 0;
    }

    // A connection to ListenPort() waits to be taken.
    static bool Pending()
    {
        pollfd p{Listener().fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    // Closes the connections nobody took, so that they do not reach the next input.
    static void DropPending()
    {
        while (Pending()) {
            const int fd = ::accept4(Listener().fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            ::close(fd);
        }
    }

    // Connects to the code's own listener (the kernel completes it without the event loop).
    bool Connect(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            return false;
        return ::fcntl(m_fd, F_SETFL, O_NONBLOCK) == 0;
    }

    // What fits in the system's buffers goes; the inputs are far smaller.
    void Send(const QByteArray& bytes)
    {
        qsizetype at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + at, size_t(bytes.size() - at),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0)
                return;
            at += n;
        }
    }
    // The far end has said all it will: the code reads the end behind the input. A line
    // socket takes the end as the peer's going, and drops what it writes from then on.
    void EndSending() { ::shutdown(m_fd, SHUT_WR); }
    // Runs Qt's events until the code has answered what was sent (written more, or closed),
    // or has let `idleTurns` turns of the event loop go by without either.
    void WaitAnswered(int idleTurns = 200)
    {
        const qsizetype before = Received().size();
        int turns = 0;
        FuzzSpin([&] { return Closed() || Received().size() > before || ++turns > idleTurns; });
    }
    // The end once the code has answered: an answer to the input is not lost.
    void EndSendingOnceAnswered(int idleTurns = 200)
    {
        WaitAnswered(idleTurns);
        EndSending();
    }

    // Everything the code wrote so far.
    const QByteArray& Received()
    {
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                m_in.append(buffer, qsizetype(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                m_closed = true;
            return m_in;
        }
    }
    // The code closed its end.
    bool Closed()
    {
        Received();
        return m_closed;
    }
    // Runs Qt's events until the code has closed its end.
    void WaitClosed()
    {
        FuzzSpin([&] { return Closed(); });
    }

private:
    struct Listening
    {
        int fd = -1;
        sockaddr_in address{};
    };
    static Listening& Listener()
    {
        static Listening listening = [] {
            Listening l;
            l.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            l.address.sin_family = AF_INET;
            l.address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof l.address;
            if (l.fd < 0 || ::bind(l.fd, reinterpret_cast<sockaddr*>(&l.address), size) != 0 ||
                ::listen(l.fd, 64) != 0 ||
                ::getsockname(l.fd, reinterpret_cast<sockaddr*>(&l.address), &size) != 0)
                std::abort();
            return l;
        }();
        return listening;
    }

    int m_fd = -1;
    QByteArray m_in;
    bool m_closed = false;
};
