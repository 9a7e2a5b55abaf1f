/*
 * Builds the wave tests' entry point from the shared sound macro, with QCoreApplication.
 */
#include "fakes/TestMain.h"

#include <QCoreApplication>

KIV_SOUND_TEST_MAIN(QCoreApplication)
