#include "fakes/TestMain.h"

#include <QGuiApplication>

// Fonts and pictures need the GUI application; the tests run on the offscreen platform.
KIV_TEST_MAIN(QGuiApplication)
