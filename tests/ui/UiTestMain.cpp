#include "fakes/TestMain.h"
#include "ui/main/MainApp.h"

// The program's own application object, so that its error handling is what the tests see.
KIV_TEST_MAIN(KivApplication)
