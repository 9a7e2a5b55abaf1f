// The reference for the start-up benchmark: the least a Qt Widgets program does to show a
// window, reporting the moment it is shown as Kiv does.

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv)
{
    QElapsedTimer started;
    started.start();
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel("KIV Messenger"));
    window.resize(248, 407);
    QTimer::singleShot(0, &app, [&] {
        QTextStream(stdout) << "shown after " << started.elapsed() << " ms\n";
        app.quit();
    });
    window.show();
    return app.exec();
}
