#pragma once
// The one application object of the terminal benchmarks, made by whichever runs first: a widget
// application, since the view benchmarks show real windows (under Xvfb); without a display it
// draws off screen.

#include <QApplication>

#include <cstdlib>

namespace {

inline void ensureBenchApplication()
{
    static int argc = 1;
    static char name[] = "velm_terminal_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() != nullptr)
        return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
}

} // namespace
