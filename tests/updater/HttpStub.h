#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

// A tiny HTTP/1.0 server on 127.0.0.1 that answers each request from a table of routes and
// closes the connection after the body.
class HttpStub : public QObject
{
    Q_OBJECT
public:
    struct Route
    {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
        bool withLength = true;
        int pieces = 1;        // the body goes out in this many writes, one per event loop turn
        qint64 announced = -1; // the length in the header when it is not the body's
        bool stall = false;    // after the first piece nothing more, and the connection stays
        QByteArray raw = {};   // when set, the whole response as sent, before the close
    };
    struct Request
    {
        QByteArray method;
        QByteArray target;                     // path and query as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& target) const;
    void route(const QByteArray& target, Route route) { m_routes.insert(target, route); }

    QList<Request> requests;

private:
    void accept();
    void answer(class QTcpSocket* socket, const Request& request);

    QTcpServer m_server;
    QHash<QByteArray, Route> m_routes;
};
