#pragma once
// The widget application the editor view benchmarks need, made once for the whole run.

#include <QCoreApplication>
#include <QElapsedTimer>

namespace benchmark {
class State;
}

// False, and the benchmark skipped with `runAlone` as the reason, when another benchmark made a
// plain core application first.
bool haveGuiApplication(benchmark::State& state, const char* runAlone);

// Runs the event loop until done or limitMs passed; false on time-out.
template <class Done>
bool spinUntil(Done done, int limitMs = 30000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
