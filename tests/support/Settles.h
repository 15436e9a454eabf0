#pragma once
// Runs the event loop until a condition holds: for what a widget does once queued events, timers
// and paints have run. Gives up after the generous limit of WaitUntil.h.
#include "WaitUntil.h"

#include <QTest>

template <class Condition>
bool settles(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kStateWait;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QTest::qWait(10);
    }
    return true;
}
