// The crowd of the soak bench: COUNT members of the test network, PREFIX000 and on (password
// the name + "-pw", code 1111), each logging on, refreshing one to four times a second or so
// apart, logging off and coming back a moment later, over and over. Every second it prints
// "logons N", the logons answered so far.
//   kivbench_soak_crowd SERVER_PORT COUNT PREFIX

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

// Gives "  1011<0{p}1{p}{pe>\r\n" for Frame(1011, "0{p}1{p}"): the code is right-justified to six
// characters and the line ends in CR LF.
QByteArray Frame(int code, const QByteArray& params)
{
    return QByteArray::number(code).rightJustified(6, ' ') + '<' + params + "{pe>\r\n";
}

// "  1002<…" gives 1002. A line without '<' gives 0, which line() passes over.
int Code(const QByteArray& line)
{
    const qsizetype open = line.indexOf('<');
    return open < 0 ? 0 : line.left(open).trimmed().toInt();
}

class Someone : public QObject
{
public:
    // m_logons is the one counter main owns and every member adds to, so it must outlive the
    // crowd.
    Someone(quint16 port, QByteArray name, unsigned seed, long long& logons)
        : m_port(port), m_name(std::move(name)), m_random(seed), m_logons(logons)
    {
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
            // Only whole lines are handed on; a partial line waits in the socket's buffer for the
            // next readyRead.
            while (m_socket.canReadLine())
                line(m_socket.readLine());
        });
        connect(&m_socket, &QTcpSocket::disconnected, this, [this] { later(); });
        // A failed connect leaves the socket unconnected, so the next try is still scheduled. If
        // both signals fire, later() only restarts the single-shot timer, so one step follows.
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
            if (m_socket.state() == QAbstractSocket::UnconnectedState)
                later();
        });
        m_next.setSingleShot(true);
        connect(&m_next, &QTimer::timeout, this, [this] { step(); });
        // The first connect comes 0–1999 ms after start, so the members do not all open their
        // connections at once.
        m_next.start(int(m_random() % 2000));
    }

private:
    // Inclusive on both ends. between(500, 1500) is 500 + r % 1001, so 500 to 1500.
    int between(int low, int high) { return low + int(m_random() % unsigned(high - low + 1)); }

    void line(const QByteArray& text)
    {
        switch (Code(text)) {
        case 1000:
            m_socket.write(Frame(1001, m_name + "{p}" + m_name + "-pw{p}0{p}" +
                                           QByteArray::number(between(0, 1)) + "{p}1111{p}"));
            break;
        case 1002:
            // Only the first 1002 after a connect counts a logon and draws the refreshes. Every
            // 1002 reschedules step(), and nothing else does while the member is connected.
            if (!m_online) {
                m_online = true;
                ++m_logons;
                m_refreshes = between(1, 4);
            }
            m_next.start(between(500, 1500));
            break;
        default:
            break;
        }
    }

    // Steps go connect, refresh while any are left, then disconnect. With m_refreshes 2, two
    // refresh frames go out; the third step finds 0, leaves -1 and disconnects. A connected member
    // not yet online does nothing here.
    void step()
    {
        if (m_socket.state() == QAbstractSocket::UnconnectedState) {
            m_socket.connectToHost(QHostAddress::LocalHost, m_port);
        } else if (m_online && m_refreshes-- > 0) {
            m_socket.write(Frame(1011, "0{p}" + QByteArray::number(between(0, 1)) + "{p}"));
        } else if (m_online) {
            m_socket.disconnectFromHost();
        }
    }

    // Runs on every disconnect or failed connect; the member comes back 200–1000 ms later.
    void later()
    {
        m_online = false;
        m_next.start(between(200, 1000));
    }

    quint16 m_port;
    QByteArray m_name;
    std::minstd_rand m_random;
    long long& m_logons;
    QTcpSocket m_socket;
    QTimer m_next;
    bool m_online = false;
    int m_refreshes = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: kivbench_soak_crowd SERVER_PORT COUNT PREFIX\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const quint16 port = quint16(std::atoi(argv[1]));
    const int count = std::atoi(argv[2]);
    long long logons = 0;
    std::vector<std::unique_ptr<Someone>> crowd;
    for (int i = 0; i < count; ++i)
        crowd.push_back(std::make_unique<Someone>(
            port, argv[3] + QByteArray::number(i).rightJustified(3, '0'), unsigned(i + 1), logons));
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, &app, [&] {
        std::printf("logons %lld\n", logons);
        // Flushed so that a reader on a pipe gets each report at once.
        std::fflush(stdout);
    });
    report.start(1000);
    return app.exec();
}
