/*
 * Catches any exception that escapes event delivery in notify and reports it as "<class> Error:
 * <message>", with the type name demangled, to the sink set by SetErrorSink or else to standard
 * error. DescribeCurrentException rethrows the active exception, so it only works inside a catch
 * handler, as in notify and GuardSlot.
 */
#include "ui/main/MainApp.h"

#include <QTextStream>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {

QString className(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    // A nonzero status or a null result falls back to the raw mangled name.
    return QString::fromLatin1(status == 0 && name ? name.get() : type.name());
}

} // namespace

KivApplication::KivApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KivApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportError(DescribeCurrentException());
        return false;
    }
}

QString KivApplication::DescribeCurrentException()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return className(typeid(e)) + " Error: " + QString::fromUtf8(e.what());
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return (type ? className(*type) : QStringLiteral("Exception")) + " Error: unknown error";
    }
}

void KivApplication::ReportError(const QString& line) const
{
    if (m_sink)
        m_sink(line);
    else
        QTextStream(stderr) << line << '\n';
}
