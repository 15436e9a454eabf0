#pragma once
// Polls a condition that another thread makes true, every millisecond, until it holds or the
// limit passes. The limit is generous (a minute) so that a machine whose every CPU is busy still
// gets there; it bounds only a failing run, a passing one returns as soon as the state comes.

#include <QCoreApplication>
#include <QThread>

#include <chrono>

// The longest any test waits for a state that should come: enough for a loaded two-core machine.
constexpr std::chrono::seconds kStateWait(60);

template <class Condition>
bool waitUntil(Condition condition, std::chrono::seconds limit = kStateWait)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(1);
    }
    return true;
}

// Runs this thread's event loop until the condition holds, for at most limit: for sockets,
// timers and queued signals of objects living on the test's own thread.
template <class Condition>
bool processEventsUntil(Condition condition, std::chrono::seconds limit = kStateWait)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
