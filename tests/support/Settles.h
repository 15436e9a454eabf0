#pragma once
// Runs the event loop until a condition holds, for at most about two seconds: for what a widget
// does once queued events, timers and paints have run.
#include <QTest>

template <class Condition>
bool settles(Condition condition)
{
    for (int i = 0; i < 200; ++i) {
        if (condition())
            return true;
        QTest::qWait(10);
    }
    return condition();
}
