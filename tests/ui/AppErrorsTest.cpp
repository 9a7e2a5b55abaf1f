// Errors that reach the event loop are logged as "<class> Error: <message>" and go no further.

#include "UiTestSupport.h"
#include "ui/main/MainApp.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>
#include <stdexcept>

namespace kivtest {

// An exception type of the test's own, so the logged line must carry a class name that is neither
// a standard one nor hard-wired.
struct ListingError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Raises the case's error from inside Qt's event dispatch, where the application's handling
// catches it, rather than from the test body.
class Thrower : public QObject
{
public:
    std::function<void()> onEvent;
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            onEvent();
        // Every event still goes through QObject's own handling, User events included.
        return QObject::event(e);
    }
};

} // namespace kivtest

TEST(AppErrors, EventLoopErrorsGoToTheErrorLogAndTheProgramGoesOn)
{
    auto* app = qobject_cast<KivApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    UiMember m;
    auto w = m.makeWindow();
    // The sink captures w by reference, so it is cleared at the end while w still exists.
    app->SetErrorSink([&](const QString& line) { w->LogError(line); });

    const struct
    {
        std::function<void()> raise;
        // The expected tail of the log line; a thrown int has a class name but no message, so it
        // logs "unknown error".
        const char* logged;
    } cases[] = {
        {[] { throw std::runtime_error("bad listing"); }, "std::runtime_error Error: bad listing"},
        {[] { throw kivtest::ListingError("no rooms"); }, "kivtest::ListingError Error: no rooms"},
        {[] { throw 42; }, "int Error: unknown error"},
    };
    kivtest::Thrower thrower;
    for (const auto& c : cases) {
        thrower.onEvent = c.raise;
        QEvent event(QEvent::User);
        // sendEvent delivers at once, so the line is in the log by the time it returns.
        QCoreApplication::sendEvent(&thrower, &event);
        ASSERT_FALSE(w->FErrorLog().isEmpty());
        EXPECT_TRUE(w->FErrorLog().last().endsWith(c.logged))
            << w->FErrorLog().last().toStdString();
    }

    // A slot body guarded the same way.
    GuardSlot([] { throw kivtest::ListingError("in a slot"); });
    EXPECT_TRUE(w->FErrorLog().last().endsWith("kivtest::ListingError Error: in a slot"));
    // Three events plus one slot make four lines: each error was logged exactly once.
    EXPECT_EQ(w->FErrorLog().size(), 4);
    app->SetErrorSink({});
}
