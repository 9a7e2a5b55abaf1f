#include <QApplication>
#include <gtest/gtest.h>

// The updater window closes itself; that must not end the test's event loops.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
