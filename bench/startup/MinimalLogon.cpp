// The reference for the start-up benchmark's logged-on start: the least a Qt Widgets program
// does to log on and show the listing. It shows a window with one tree, connects to the main
// server, answers the greeting with the logon Kiv sends, fills the tree from the online
// listing of the reply (a root per gender, expanded) and reports the tree's first paint that
// shows a user, as Kiv does.
//   kivbench_minimal_logon port user password rating gender authentication

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>

namespace {

class ListingPaint : public QObject
{
public:
    ListingPaint(const QElapsedTimer& started, QTreeWidget& tree) : m_started(started), m_tree(tree)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && watched == m_tree.viewport() &&
            ListsAUser()) {
            m_seen = true;
            QTimer::singleShot(0, this, [this] {
                QTextStream(stdout) << "painted after " << m_started.elapsed() << " ms" << Qt::endl;
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool ListsAUser() const
    {
        for (int i = 0; i < m_tree.topLevelItemCount(); ++i) {
            if (m_tree.topLevelItem(i)->childCount() > 0)
                return true;
        }
        return false;
    }

    const QElapsedTimer& m_started;
    QTreeWidget& m_tree;
    bool m_seen = false;
};

void Fill(QTreeWidget& tree, const QString& listing)
{
    QTreeWidgetItem* roots[3];
    const char* const names[] = {"Couples", "Female", "Male"};
    for (int r = 0; r < 3; ++r)
        roots[r] = new QTreeWidgetItem(QStringList(QString::fromLatin1(names[r])));
    for (const QString& entry : listing.split(QStringLiteral("{ue}"), Qt::SkipEmptyParts)) {
        const QStringList fields = entry.split(QStringLiteral("{u}"));
        if (fields.size() < 4)
            continue;
        const int gender = fields[2].toInt();
        roots[gender == 0 || gender == 1 ? gender : 2]->addChild(new QTreeWidgetItem({fields[0]}));
    }
    for (QTreeWidgetItem* root : roots)
        tree.addTopLevelItem(root);
    tree.expandAll();
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer started;
    started.start();
    QApplication app(argc, argv);
    if (argc < 7)
        return 2;
    QMainWindow window;
    auto* tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    window.setCentralWidget(tree);
    window.resize(248, 407);
    ListingPaint report(started, *tree);
    app.installEventFilter(&report);
    window.show();

    const QString logon = QStringLiteral("  1001<%1{p}%2{p}%3{p}%4{p}%5{p}{pe>\r\n")
                              .arg(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                   QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]),
                                   QString::fromLocal8Bit(argv[6]));
    QTcpSocket socket;
    QByteArray input;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        input += socket.readAll();
        qsizetype end;
        while ((end = input.indexOf("\r\n")) >= 0) {
            const QString line = QString::fromUtf8(input.left(end));
            input.remove(0, end + 2);
            if (line.startsWith(QLatin1String("  1000<"))) {
                socket.write(logon.toUtf8());
            } else if (line.startsWith(QLatin1String("  1002<"))) {
                // The first parameter is the online listing.
                const qsizetype from = line.indexOf(u'<') + 1;
                Fill(*tree, line.mid(from, line.indexOf(QLatin1String("{p}"), from) - from));
            }
        }
    });
    socket.connectToHost(QStringLiteral("127.0.0.1"),
                         quint16(QString::fromLocal8Bit(argv[1]).toUInt()));
    return app.exec();
}
