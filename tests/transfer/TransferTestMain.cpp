#include "fakes/TestMain.h"

#include <QCoreApplication>

// Sockets and queued calls need an application object and its event loop.
KIV_TEST_MAIN(QCoreApplication)
