#include "fakes/TestMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A member's cam window captures the synthetic test picture.
    qputenv("KIV_VIDEO", "synthetic");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
