// The plain reference of the soak bench: the same member's work written the way a Qt program
// would be written without the messenger's care: a QTcpSocket to the server that logs on,
// refreshes every two seconds and refills a QListWidget with the online listing; a QTcpServer
// on 127.0.0.1 whose connections are a chat (lines into a QTextBrowser) or a file (its bytes
// written to a file); a second connection to the server for the room, its lines in another
// QTextBrowser and its users in another list. It takes the commands and prints the events of
// the soak's messenger (SoakMember.cpp), a chat and a file going straight to the partner's
// port instead of through an invitation.
//   kivbench_soak_plain NAME PASSWORD CODE SERVER_PORT PROFILE_FOLDER

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// Flushed after every event, since the bench reads stdout through a pipe one line at a time.
void Say(const QByteArray& line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Frame(3003, "hi") gives "  3003<hi{pe>\r\n".
QByteArray Frame(int code, const QString& params)
{
    return QByteArray::number(code).rightJustified(6, ' ') + '<' + params.toUtf8() + "{pe>\r\n";
}

// The command and parameters of a line "  CODE<params{pe>".
std::pair<int, QString> Parse(const QByteArray& line)
{
    // Expects the trimmed line OnLines hands on, so that "{pe>" is last. "  1025<a{p}b{p}hi{pe>"
    // gives (1025, "a{p}b{p}hi").
    const qsizetype open = line.indexOf('<');
    if (open < 0)
        return {0, {}};
    QString params = QString::fromUtf8(line.mid(open + 1));
    if (params.endsWith(QStringLiteral("{pe>")))
        params.chop(4);
    return {line.left(open).trimmed().toInt(), params};
}

// Hands each whole line of the socket to `line`.
void OnLines(QTcpSocket* socket, std::function<void(const QByteArray&)> line)
{
    // The socket is the connection's context, so the handler goes when the socket does. Each call
    // adds one more handler.
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, line] {
        while (socket->canReadLine())
            line(socket->readLine().trimmed());
    });
}

class Plain : public QObject
{
public:
    Plain(QString name, QString password, QString code, quint16 port, QString folder)
        : m_name(std::move(name)), m_password(std::move(password)), m_code(std::move(code)),
          m_port(port), m_folder(std::move(folder))
    {
        // The four windows are sized and shown offscreen, so their refills are laid out as in a
        // program on screen.
        m_list.resize(200, 400);
        m_chatView.resize(400, 300);
        m_roomView.resize(400, 300);
        m_roomList.resize(150, 300);
        for (QWidget* w : {static_cast<QWidget*>(&m_list), static_cast<QWidget*>(&m_chatView),
                           static_cast<QWidget*>(&m_roomView), static_cast<QWidget*>(&m_roomList)})
            w->show();

        OnLines(&m_server, [this](const QByteArray& line) { serverLine(line); });
        // The timer is only started by the first 1002 in serverLine, so no refresh is sent before
        // logon.
        m_refresh.setInterval(2000);
        connect(&m_refresh, &QTimer::timeout, this,
                [this] { m_server.write(Frame(1011, QStringLiteral("0{p}0{p}"))); });
        // Listening on port 0 lets the system choose; serverLine reports the port chosen in
        // "online".
        m_peers.listen(QHostAddress::LocalHost);
        connect(&m_peers, &QTcpServer::newConnection, this, [this] {
            // Takes every connection waiting, not just one per signal.
            while (QTcpSocket* s = m_peers.nextPendingConnection())
                incoming(s);
        });
        m_server.connectToHost(QHostAddress::LocalHost, m_port);
    }

    void command(const QByteArray& line)
    {
        const QList<QByteArray> words = line.trimmed().split(' ');
        const QByteArray& verb = words.value(0);
        // NAME is not used: the chat goes straight to PORT. "chat\r\n" is the first line that
        // incoming() on the partner's side expects.
        if (verb == "chat" && words.size() >= 3) {
            auto* s = new QTcpSocket(this);
            s->connectToHost(QHostAddress::LocalHost, quint16(words[2].toInt()));
            connect(s, &QTcpSocket::connected, this, [this, s] {
                s->write("chat\r\n");
                startChat(s);
            });
        } else if (verb == "say" && words.size() >= 2) {
            // m_chat is a QPointer, so after close, or with no chat, no line is sent. m_said is
            // shared with roomsay, so the numbering runs on across both.
            for (int i = 0, n = words[1].toInt(); m_chat && i < n; ++i) {
                const QString text = Text(m_said++);
                m_chatView.append(m_name + ": " + text);
                // The partner's startChat counts each 3003 frame as one "heard".
                m_chat->write(Frame(3003, text + QStringLiteral("{p}Verdana{p}0{p}10{p}0{p}")));
            }
        } else if (verb == "join" && words.size() >= 2) {
            joinRoom(QString::fromUtf8(words[1]));
        } else if (verb == "roomsay" && words.size() >= 2) {
            for (int i = 0, n = words[1].toInt(); m_room && i < n; ++i) {
                const QString text = Text(m_said++);
                m_roomView.append(m_name + ": " + text);
                m_room->write(Frame(1024, m_name + "{p}" + m_name + "{p}" + text +
                                              "{p}Verdana{f}clBlack{f}10{f}0{p}{p}Verdana{f}"
                                              "clBlack{f}10{f}0{p}"));
            }
        } else if (verb == "send" && words.size() >= 4) {
            // The whole file is read into memory before connecting; NAME is not used here either.
            QFile file(QString::fromUtf8(words[2]));
            if (!file.open(QIODevice::ReadOnly))
                return;
            const QByteArray bytes = file.readAll();
            auto* s = new QTcpSocket(this);
            s->connectToHost(QHostAddress::LocalHost, quint16(words[3].toInt()));
            connect(s, &QTcpSocket::connected, this, [s, bytes] {
                // The header line gives receiveFile the size it waits for before the bytes follow.
                s->write("file " + QByteArray::number(bytes.size()) + "\r\n");
                s->write(bytes);
            });
            // The receiver disconnects once the file is whole, and this side then frees its
            // socket.
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        } else if (verb == "close") {
            // Only the chat and room links end; the server connection and its online list stay.
            // "closed" is said at once, without waiting for the sockets to go.
            for (QTcpSocket* s : {m_chat.data(), m_room.data()}) {
                if (s) {
                    s->disconnectFromHost();
                    s->deleteLater();
                }
            }
            m_chatView.clear();
            m_roomView.clear();
            m_roomList.clear();
            Say("closed");
        }
    }

private:
    static QString Text(int i)
    {
        return QStringLiteral("line %1 of the soak, as long as a line a member types").arg(i);
    }

    void serverLine(const QByteArray& line)
    {
        const auto [code, params] = Parse(line);
        if (code == 1000) {
            // The answer to 1000: name, password, "0", "1", the code and an empty field, joined by
            // {p}.
            m_server.write(Frame(1001, QStringList{m_name, m_password, "0", "1", m_code, ""}.join(
                                           QStringLiteral("{p}"))));
        } else if (code == 1002) {
            m_list.clear();
            // Only the first {p} field is read, as {ue}-separated entries whose name runs up to
            // {u}. "a{u}x{ue}b{u}y{ue}" lists a and b.
            const QString online = params.section(QStringLiteral("{p}"), 0, 0);
            for (const QString& entry : online.split(QStringLiteral("{ue}"), Qt::SkipEmptyParts))
                m_list.addItem(entry.section(QStringLiteral("{u}"), 0, 0));
            m_list.sortItems();
            // Only the first 1002 starts the refresh and announces the port; later ones just
            // refill the list.
            if (!m_refresh.isActive()) {
                m_refresh.start();
                Say("online " + QByteArray::number(m_peers.serverPort()));
            }
        }
    }

    // A connection to the listener: its first line makes it a chat or a file.
    void incoming(QTcpSocket* s)
    {
        // From here on the socket is this object's child.
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
            if (!s->canReadLine())
                return;
            const QByteArray first = s->readLine().trimmed();
            // Once the first line is taken, this handler is removed, so later data reaches only
            // the chat or file handler. Bytes already behind the first line stay buffered for
            // them.
            disconnect(s, &QTcpSocket::readyRead, s, nullptr);
            if (first == "chat") {
                startChat(s);
            } else if (first.startsWith("file ")) {
                receiveFile(s, first.mid(5).toLongLong());
            } else {
                // Any other first line drops the connection.
                s->deleteLater();
            }
        });
    }

    // Serves both the side that dials and the side that accepts. m_chat takes the newest chat, and
    // each chat counts its heard lines from 1.
    void startChat(QTcpSocket* s)
    {
        m_chat = s;
        auto heard = std::make_shared<int>(0);
        OnLines(s, [this, heard](const QByteArray& line) {
            const auto [code, params] = Parse(line);
            if (code != 3003)
                return;
            m_chatView.append(params.section(QStringLiteral("{p}"), 0, 0));
            Say("heard " + QByteArray::number(++*heard));
        });
        Say("chat");
        // Lines that came in with the first one would otherwise wait for another readyRead.
        if (s->bytesAvailable())
            emit s->readyRead();
    }

    void receiveFile(QTcpSocket* s, qint64 size)
    {
        QDir().mkpath(m_folder + "/data/Files");
        // The same file is used every time and is removed once it is whole.
        auto file = std::make_shared<QFile>(m_folder + "/data/Files/" + m_name + ".bin");
        if (!file->open(QIODevice::WriteOnly)) {
            s->deleteLater();
            return;
        }
        auto take = [this, s, file, size] {
            file->write(s->readAll());
            // Returns until the written size reaches the header's, for instance 524288 bytes over
            // several reads. A size of 0 completes on the first call.
            if (file->size() < size)
                return;
            file->close();
            Say("received " + QByteArray::number(file->size()));
            file->remove();
            s->disconnectFromHost();
            s->deleteLater();
        };
        connect(s, &QTcpSocket::readyRead, s, take);
        // Takes the bytes already buffered behind the header line.
        take();
    }

    void joinRoom(const QString& room)
    {
        // A second connection to the same server port, kept apart from the session in m_server.
        // m_room takes the newest room.
        auto* s = new QTcpSocket(this);
        m_room = s;
        OnLines(s, [this, s, room, heard = std::make_shared<int>(0)](const QByteArray& line) {
            const auto [code, params] = Parse(line);
            if (code == 1000) {
                // The answer to 1000 on this link names the room and the member.
                s->write(Frame(1021, QStringList{room, m_name, "0", "1", "0", ""}.join(
                                         QStringLiteral("{p}"))));
            } else if (code == 1022) {
                m_roomList.clear();
                // Users come before {pr}, one per {cl}-separated entry, with the name before {u}.
                // Every 1022 refills the list and says "joined" again.
                const QString users = params.section(QStringLiteral("{pr}"), 0, 0);
                for (const QString& entry : users.split(QStringLiteral("{cl}"), Qt::SkipEmptyParts))
                    m_roomList.addItem(entry.section(QStringLiteral("{u}"), 0, 0));
                m_roomList.sortItems();
                Say("joined");
            } else if (code == 1025) {
                // Shown as field 0, ": " and field 2 of the {p} fields.
                m_roomView.append(params.section(QStringLiteral("{p}"), 0, 0) + ": " +
                                  params.section(QStringLiteral("{p}"), 2, 2));
                Say("roomheard " + QByteArray::number(++*heard));
            } else if (code == 1027) {
                m_roomList.addItem(params.section(QStringLiteral("{u}"), 0, 0));
                m_roomList.sortItems();
            } else if (code == 1028) {
                // Removes the entries that match the whole parameter text exactly.
                for (QListWidgetItem* item : m_roomList.findItems(params, Qt::MatchExactly))
                    delete item;
            }
        });
        // Connects only after the handler is set up, so no line is missed.
        s->connectToHost(QHostAddress::LocalHost, m_port);
    }

    QString m_name, m_password, m_code;
    quint16 m_port;
    QString m_folder;
    QTcpSocket m_server;
    QTcpServer m_peers;
    QTimer m_refresh;
    QPointer<QTcpSocket> m_chat, m_room;
    QListWidget m_list, m_roomList;
    QTextBrowser m_chatView, m_roomView;
    int m_said = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: kivbench_soak_plain NAME PASSWORD CODE SERVER_PORT "
                             "PROFILE_FOLDER\n");
        return 2;
    }
    // Set before QApplication is built, since the platform is chosen while it is being
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Plain plain(QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]),
                quint16(std::atoi(argv[4])), QString::fromLocal8Bit(argv[5]));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[512];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // End of input, as when the bench closes this pipe, ends the program.
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        pending.append(chunk, n);
        // Each whole line goes to command(); a partial line stays in pending until its newline
        // comes.
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            plain.command(pending.left(end));
            pending.remove(0, end + 1);
        }
    });
    return app.exec();
}
