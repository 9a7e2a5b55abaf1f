// A sender process writes short valid frames on a loopback connection as fast as the kernel
// takes them; this process reads them through the messenger's line socket. It prints the
// lines per second and, last, how far the peak resident memory grew over the idle process
// (goal: under 32 MiB, whatever the sender's speed).

#include "core/ParserModule.h"
#include "core/kivSocket.h"
#include "core/protocol/Commands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 TotalBytes = 200LL * 1000 * 1000;
constexpr int GiveUpMs = 600000;

// Kilobytes of one line of /proc/self/status ("VmHWM", "VmRSS").
long StatusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray want = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(want))
            return line.mid(want.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

QByteArray Frame(int i)
{
    return TPar::BuildFrame(SRV_PM, QStringLiteral("me{p}alice{p}hello number %1{p}Verdana{f}"
                                                   "clBlack{f}10{f}0{p}")
                                        .arg(i));
}

// The sender: accepts one connection and writes whole batches of frames until the total is
// reached, blocking whenever the receiver's window is full.
[[noreturn]] void Send(int listener)
{
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0)
        _exit(2);
    QByteArray batch;
    for (int i = 0; batch.size() < 64 * 1024; ++i)
        batch += Frame(i % 1000);
    qint64 sent = 0;
    while (sent < TotalBytes) {
        const char* p = batch.constData();
        qsizetype left = batch.size();
        while (left > 0) {
            const ssize_t n = ::send(fd, p, size_t(left), MSG_NOSIGNAL);
            if (n <= 0)
                _exit(3);
            p += n;
            left -= n;
        }
        sent += batch.size();
    }
    ::close(fd);
    _exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    QByteArray batch;
    qint64 linesPerBatch = 0;
    for (int i = 0; batch.size() < 64 * 1024; ++i, ++linesPerBatch)
        batch += Frame(i % 1000);
    const qint64 batches = (TotalBytes + batch.size() - 1) / batch.size();
    const qint64 expected = batches * linesPerBatch;

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::fprintf(stderr, "flood: cannot listen on 127.0.0.1\n");
        return 1;
    }
    const pid_t sender = ::fork();
    if (sender == 0)
        Send(listener);
    ::close(listener);

    QCoreApplication app(argc, argv);
    TkivSocket socket;
    socket.setReceiveSize(MaxFrameBytes);
    socket.setLineLimit(131072);
    socket.setLineMode(true);
    qint64 received = 0;
    qint64 bytes = 0;
    bool intact = true;
    const QByteArray first = Frame(0); // pieces keep their line end
    QObject::connect(&socket, &LineSocket::lineReceived, &app, [&](const QByteArray& line) {
        if (received % linesPerBatch == 0 && line != first)
            intact = false;
        ++received;
        bytes += line.size();
    });
    QElapsedTimer timer;
    QObject::connect(&socket, &LineSocket::stateChanged, &app, [&](LineSocket::State s) {
        if (s == LineSocket::State::Connected)
            timer.start();
        if (s == LineSocket::State::Closed)
            app.quit();
    });
    QTimer::singleShot(GiveUpMs, &app, [&] {
        std::fprintf(stderr, "flood: gave up after %d ms\n", GiveUpMs);
        app.exit(1);
    });

    QCoreApplication::processEvents();
    const long idleKb = StatusKb("VmHWM");
    socket.connectToHost(QStringLiteral("127.0.0.1"), ntohs(addr.sin_port));
    const int code = app.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const long peakKb = StatusKb("VmHWM");
    int status = 0;
    ::kill(sender, SIGKILL);
    ::waitpid(sender, &status, 0);

    std::printf("lines: %lld of %lld, %.1f MB in %.2f s\n", static_cast<long long>(received),
                static_cast<long long>(expected), double(bytes) / 1e6, seconds);
    std::printf("lines per second: %.0f\n", seconds > 0 ? double(received) / seconds : 0.0);
    std::printf("peak RSS growth: %ld MiB\n", (peakKb - idleKb) / 1024);
    if (code != 0 || received != expected || !intact) {
        std::fprintf(stderr, "flood: lines lost or damaged\n");
        return 1;
    }
    return 0;
}
