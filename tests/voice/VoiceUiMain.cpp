#include "fakes/TestMain.h"

#include <QApplication>

KIV_TEST_MAIN(QApplication)
