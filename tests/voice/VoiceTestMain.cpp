/*
 * Builds the voice tests' entry point from the shared macro, with QCoreApplication.
 */
#include "fakes/TestMain.h"

#include <QCoreApplication>

KIV_TEST_MAIN(QCoreApplication)
