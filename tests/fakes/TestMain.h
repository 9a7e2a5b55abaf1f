#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

// The main() of a test binary, with the Qt application the code under test needs:
//   KIV_TEST_MAIN(QCoreApplication)      // or QApplication (include <QApplication>)
#define KIV_TEST_MAIN(AppClass)                                                                    \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        ::testing::InitGoogleTest(&argc, argv);                                                    \
        AppClass app(argc, argv);                                                                  \
        return RUN_ALL_TESTS();                                                                    \
    }

// Runs the event loop until `done()` is true or `timeoutMs` passes; returns done().
template <typename Pred> bool kivWaitFor(Pred done, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}
