/*
 * Serves canned HTTP responses to the tests on the loopback interface. Each connection's bytes
 * collect until the blank line that ends the headers. They are then parsed once into a Request,
 * which is appended to requests, and answered from the route table. The answer is either raw bytes
 * or a built head followed by the body, released in timed pieces.
 */
#include "HttpStub.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

bool HttpStub::listen()
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpStub::accept);
    // Port 0 lets the system pick a free port, which port() reads back for url().
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString HttpStub::url(const QString& target) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(target);
}

void HttpStub::accept()
{
    // One newConnection signal can stand for several waiting sockets, so every pending one is
    // drained here.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            QByteArray buffered = socket->property("buffered").toByteArray() + socket->readAll();
            socket->setProperty("buffered", buffered);
            const qsizetype end = buffered.indexOf("\r\n\r\n");
            // The answered flag gives each connection a single answer; any bytes arriving after
            // the headers are ignored.
            if (end < 0 || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            const QList<QByteArray> lines = buffered.left(end).split('\n');
            // Only the method and target are kept from the request line; the protocol version is
            // dropped.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            Request request{first.value(0), first.value(1), {}};
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            requests.append(request);
            answer(socket, request);
        });
    }
}

void HttpStub::answer(QTcpSocket* socket, const Request& request)
{
    // A target with no route gets a 404 with a small HTML body.
    const Route route =
        m_routes.value(request.target, Route{404, "Not Found", "<html>none</html>"});
    if (!route.raw.isEmpty()) {
        socket->write(route.raw);
        socket->disconnectFromHost();
        return;
    }
    QByteArray head = "HTTP/1.0 " + QByteArray::number(route.status) + ' ' + route.reason + "\r\n";
    head += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    if (route.withLength)
        head += "Content-Length: " +
                QByteArray::number(route.announced >= 0 ? route.announced : route.body.size()) +
                "\r\n";
    socket->write(head + "\r\n");

    // The body goes out piece by piece from a timer that belongs to the socket.
    const qsizetype pieceSize =
        std::max<qsizetype>(1, route.body.size() / std::max(1, route.pieces));
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < route.body.size(); at += pieceSize)
        pieces.append(route.body.mid(at, pieceSize));
    auto* timer = new QTimer(socket);
    timer->setInterval(2);
    if (route.stall)
        pieces = pieces.mid(0, 1);
    const bool stall = route.stall;
    // The timer is a child of the socket and the socket is the context, so writing stops when the
    // socket goes.
    connect(timer, &QTimer::timeout, socket, [socket, timer, pieces, stall]() mutable {
        if (pieces.isEmpty()) {
            timer->stop();
            if (!stall)
                socket->disconnectFromHost();
            return;
        }
        socket->write(pieces.takeFirst());
    });
    timer->start();
}
