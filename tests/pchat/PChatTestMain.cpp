// The test binary, or (with --raw-partner <port>) a partner process of its own that a test
// can kill: it opens a chat to the port, answers the greeting as Bob and then only listens.

#include <QApplication>
#include <QCoreApplication>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <cstring>

namespace {

int RunRawPartner(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const quint16 port = quint16(QByteArray(argv[2]).toUInt());
    QTcpSocket socket;
    QByteArray in;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        in += socket.readAll();
        if (in.contains("3000<")) {
            in.clear();
            socket.write("  3001<Bob{pe>\r\n");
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
