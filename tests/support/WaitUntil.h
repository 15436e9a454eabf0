#pragma once
// Polls a condition that another thread makes true, every millisecond, for at most 10 s.

#include <QThread>

#include <chrono>

template <class Condition>
bool waitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(1);
    }
    return true;
}
