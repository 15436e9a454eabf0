#pragma once
// The application object the engine's fonts and widgets need, made once on the offscreen
// platform.
#include <QApplication>

inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "velm_editor_bench";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}
