#pragma once
// Polls a condition that another thread makes true, every millisecond, for at most limit (10 s
// unless a step is slow by design).

#include <QCoreApplication>
#include <QThread>

#include <chrono>

template <class Condition>
bool waitUntil(Condition condition, std::chrono::seconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(1);
    }
    return true;
}

// Runs this thread's event loop until the condition holds, for at most limit (10 s unless a
// step is slow by design): for sockets, timers and queued signals of objects living on the
// test's own thread.
template <class Condition>
bool processEventsUntil(Condition condition, std::chrono::seconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
