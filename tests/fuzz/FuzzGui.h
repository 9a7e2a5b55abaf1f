#pragma once

// The application of a target with windows: offscreen, made before anything else of Qt.

#include <QApplication>

inline void FuzzGuiApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the platform's devices would go after what they belong to.
    new QApplication(argc, argv);
}
