#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

// The application object. An error that reaches the event loop is written to the error log
// as "<class> Error: <message>" and the program goes on; nothing is shown to the member.
class KivApplication : public QApplication
{
    Q_OBJECT
public:
    using ErrorSink = std::function<void(const QString&)>;

    KivApplication(int& argc, char** argv);

    // Where errors go; without a sink they go to the standard error stream.
    void SetErrorSink(ErrorSink sink) { m_sink = std::move(sink); }

    bool notify(QObject* receiver, QEvent* event) override;

    // "<class> Error: <message>" for the exception being handled.
    static QString DescribeCurrentException();
    void ReportError(const QString& line) const;

private:
    ErrorSink m_sink;
};

// Runs a slot's body so that an exception never unwinds through Qt's signal machinery: it is
// reported as the event loop would report it.
template <typename Body> void GuardSlot(Body&& body)
{
    try {
        body();
    } catch (...) {
        if (auto* app = qobject_cast<KivApplication*>(QCoreApplication::instance()))
            app->ReportError(KivApplication::DescribeCurrentException());
    }
}
