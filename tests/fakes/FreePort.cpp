/*
 * Picks a random port from up to 12000 ports just below the kernel's ephemeral range. It probes
 * each candidate by binding a throwaway socket, and gives up with a fatal error after 1000 misses.
 * EphemeralLow finds the range's lower bound and Bindable does the probe.
 */
#include "fakes/FreePort.h"

#include <QFile>
#include <QRandomGenerator>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The first port of the kernel's ephemeral range (32768 unless configured otherwise).
int EphemeralLow()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    bool ok = false;
    int low = 0;
    if (range.open(QIODevice::ReadOnly))
        low = QString::fromLatin1(range.readAll())
                  .simplified()
                  .section(QLatin1Char(' '), 0, 0)
                  .toInt(&ok);
    // A missing or unparsable file falls back to the common default rather than failing the test.
    return ok ? low : 32768;
}

// True when a listener may bind the port on every interface.
bool Bindable(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on); // as QTcpServer binds
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

quint16 FreePort()
{
    // For example, a range starting at 32768 gives high 32768 and low 20768, so ports are drawn
    // from 20768 up to 32767, since the upper bound is excluded.
    const int high = qBound(2048, EphemeralLow(), 65536);
    const int low = qMax(1024, high - 12000);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(low, high));
        if (Bindable(port))
            return port;
    }
    qFatal("FreePort: no free port below %d", high);
}
