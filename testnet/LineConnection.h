#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;

// One accepted client connection of a service: gathers the received bytes into CR LF lines
// however the network splits them, and writes whatever the service hands it. The main server
// and the room service share this class, since a connection to their common port is told
// apart only by its first command.
class LineConnection : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of the socket; the id is unique in this process.
    explicit LineConnection(QTcpSocket* socket, QObject* parent = nullptr);
    ~LineConnection() override;

    int id() const { return m_id; }
    // The peer's address as the server sees it, IPv4 in dotted form.
    QString peerAddress() const;
    bool isOpen() const;

    void write(const QByteArray& bytes);
    // Closes once the pending output is written; no further lines are reported.
    void closeAfterOutput();

    // Bytes kept while waiting for a line end; more without CR LF are discarded.
    static constexpr qsizetype LineLimit = 131072;

signals:
    void lineReceived(const QByteArray& line); // without its CR LF
    void closed();

private:
    void readAvailable();

    QTcpSocket* m_socket;
    int m_id;
    QByteArray m_buffer;
    bool m_closing = false;
    bool m_closedSignalled = false;
};
