// The test binary, or (with --raw-partner <port> [--reset]) a partner process of its own that
// a test can kill: it opens a chat to the port, answers the greeting as Bob and then only
// listens, saying "text read" on its output once a text has come. With --reset it resets the
// connection at that text instead, as a crashing partner's system does.

#include <QApplication>
#include <QCoreApplication>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <sys/socket.h>

namespace {

int RunRawPartner(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const quint16 port = quint16(QByteArray(argv[2]).toUInt());
    const bool reset = argc >= 4 && std::strcmp(argv[3], "--reset") == 0;
    QTcpSocket socket;
    QByteArray in;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        in += socket.readAll();
        if (in.contains("3000<")) {
            in.clear();
            socket.write("  3001<Bob{pe>\r\n");
        }
        if (in.contains("3003<")) {
            in.clear();
            if (reset) {
                // Linger off: the close sends a reset instead of an orderly end.
                const linger off{1, 0};
                ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &off,
                             sizeof off);
                socket.abort();
                return;
            }
            std::fputs("text read\n", stdout);
            std::fflush(stdout);
        }
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &app, &QCoreApplication::quit);
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--raw-partner") == 0)
        return RunRawPartner(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
