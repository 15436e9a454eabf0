/*
 * Creates the widget application lazily, on the first call that finds none, and checks the kind of
 * any existing one.
 */
#include "bench/editkit/GuiBenchApplication.h"

#include <QApplication>

#include <benchmark/benchmark.h>

bool haveGuiApplication(benchmark::State& state, const char* runAlone)
{
    if (!QCoreApplication::instance()) {
        // Static because QApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "velm_editkit_bench";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError(runAlone);
        return false;
    }
    return true;
}
