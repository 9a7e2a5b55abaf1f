// The line socket's splitter on a real loopback connection. The first two bytes choose the
// receive size and the line limit; the rest is what the peer sends, then it closes. A line
// "  3020<N..." switches to raw mode for N bytes, read in small pieces as a transfer reads
// them. Everything handed on must be the input's own bytes, in order, in pieces of at most
// the receive size, and what waits in the socket must stay bounded.
#include "FuzzInput.h"

#include "core/ParserModule.h"
#include "core/kivSocket.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "fuzz_linesocket";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    App();
    static QTcpServer server;
    if (!server.isListening() && !server.listen(QHostAddress::LocalHost, 0))
        __builtin_trap();
    const int receiveSize = 1 + data[0] * 37;
    const int lineLimit = 16 + data[1] * 300;
    const QByteArray input = FuzzBytes(data + 2, size - 2);

    LineSocket client;
    client.setReceiveSize(receiveSize);
    client.setLineLimit(lineLimit);
    client.setLineMode(true);
    QEventLoop loop;
    qsizetype at = 0; // where in the input the next handed-on byte must come from
    qint64 rawLeft = 0;
    const auto follows = [&](const QByteArray& bytes) {
        // Bytes may be given up (the line limit), never changed or reordered.
        const qsizetype found = input.indexOf(bytes, at);
        FUZZ_CHECK(found >= 0);
        at = found + bytes.size();
        FUZZ_CHECK(client.rawAvailable() <= std::max(lineLimit, LineSocket::ReadAhead));
    };
    QObject::connect(&client, &LineSocket::lineReceived, &loop, [&](const QByteArray& piece) {
        FUZZ_CHECK(!piece.isEmpty() && piece.size() <= receiveSize);
        follows(piece);
        if (piece.startsWith("  3020<")) {
            rawLeft = std::clamp<qint64>(TPar::ParseLine(piece).command == 3020
                                             ? TPar::SplitParams(TPar::ParseLine(piece).params)
                                                   .value(0)
                                                   .toLongLong()
                                             : 0,
                                         0, 1 << 20);
            if (rawLeft > 0)
                client.setLineMode(false);
        }
    });
    QObject::connect(&client, &LineSocket::rawDataAvailable, &loop, [&] {
        const QByteArray bytes = client.readRaw(std::min<qint64>(rawLeft, 511));
        follows(bytes);
        rawLeft -= bytes.size();
        if (rawLeft == 0)
            client.setLineMode(true);
    });
    QObject::connect(&client, &LineSocket::stateChanged, &loop, [&](LineSocket::State s) {
        if (s == LineSocket::State::Closed)
            loop.quit();
    });
    client.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
    if (!server.waitForNewConnection(5000))
        __builtin_trap();
    QTcpSocket* peer = server.nextPendingConnection();
    peer->write(input);
    peer->disconnectFromHost();
    QTimer::singleShot(10000, &loop, [] { __builtin_trap(); });
    if (client.state() != LineSocket::State::Closed)
        loop.exec();
    delete peer;
    FUZZ_CHECK(at <= input.size());
    return 0;
}
