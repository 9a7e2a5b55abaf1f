#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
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

// The same for a binary that uses the system's sound server: the sound client library's own
// threads can outlive the program's static destructors and crash after every result is out,
// so such a binary ends at once when its Qt application is gone.
#define KIV_SOUND_TEST_MAIN(AppClass)                                                              \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        ::testing::InitGoogleTest(&argc, argv);                                                    \
        int result = 0;                                                                            \
        {                                                                                          \
            AppClass app(argc, argv);                                                              \
            result = RUN_ALL_TESTS();                                                              \
        }                                                                                          \
        std::fflush(nullptr);                                                                      \
        std::_Exit(result);                                                                        \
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

// Runs `step` from inside a nested event loop, as a message that arrives while a modal box is
// open does (a window it closes is deleted there), and runs that loop until `done()`.
template <typename Step, typename Pred> bool kivFromNestedLoop(Step step, Pred done)
{
    QTimer::singleShot(0, step);
    return kivWaitFor(done);
}
