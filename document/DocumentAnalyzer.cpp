/*
 * Keeps an analyzer's valid position and token runs in step with text edits, recording emptied
 * runs for rescanning.
 */
#include "document/DocumentAnalyzer.h"

#include "document/Bimap.h"

#include <algorithm>

void DocumentAnalyzer::lowerPosition(std::atomic<int64_t>& valid, int64_t position)
{
    int64_t current = valid.load(std::memory_order_relaxed);
    // A failed exchange reloads current, so the loop tests again and never raises the position.
    while (position < current && !valid.compare_exchange_weak(current, position)) {
    }
}

void DocumentAnalyzer::shiftPosition(std::atomic<int64_t>& valid, int64_t position, int64_t delta)
{
    const int64_t current = valid.load(std::memory_order_relaxed);
    // Removing 5 at 10 turns 12 into 10, not 7: the clamp stops at the edit.
    if (current > position)
        valid.store(delta < 0 ? std::max(position, current + delta) : current + delta);
}

uint32_t TokenLayer::wordOfRun(int run) const
{
    return words ? words->value(int(runs.valueOfRun(run) >> 2)) : 0;
}

void TokenLayer::reopen(int64_t start, int64_t end)
{
    if (end <= start)
        return;
    runs.fillRange(start, 0, end - start);
    unscanned.add(start, end);
}

void TokenLayer::shift(int64_t position, int64_t delta)
{
    runs.insertOrDeleteSpace(position, delta);
    unscanned.shift(position, delta);
}
