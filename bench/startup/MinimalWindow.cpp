// The reference for the start-up benchmark: the least a Qt Widgets program does to show a
// window, reporting its first paint as Kiv does (the queued call runs after the paint pass).

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTextStream>
#include <QTimer>

namespace {

class FirstPaint : public QObject
{
public:
    explicit FirstPaint(const QElapsedTimer& started) : m_started(started) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && watched->isWidgetType()) {
            m_seen = true;
            QTimer::singleShot(0, this, [this] {
                QTextStream(stdout) << "painted after " << m_started.elapsed() << " ms" << Qt::endl;
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    const QElapsedTimer& m_started;
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer started;
    started.start();
    QApplication app(argc, argv);
    FirstPaint report(started);
    app.installEventFilter(&report);
    QMainWindow window;
    window.setCentralWidget(new QLabel("KIV Messenger"));
    window.resize(248, 407);
    window.show();
    return app.exec();
}
