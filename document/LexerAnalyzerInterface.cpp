/*
 * Guards the style runs with the analyzer's lock, while the styled-up-to position is atomic and
 * moves outside it. Shift updates the runs first, then that position. Look-ups return copies, so a
 * run's index may name another run once the runs change.
 */
#include "document/LexerAnalyzerInterface.h"

#include <mutex>

void LexerAnalyzer::LowerStartTo(int64_t position) { lowerPosition(styledUpTo, position); }

void LexerAnalyzer::Shift(int64_t position, int64_t delta)
{
    {
        std::lock_guard<SpinLock> guard(lock);
        styles.insertOrDeleteSpace(position, delta);
    }
    shiftPosition(styledUpTo, position, delta);
}

LexerAnalyzer::Run LexerAnalyzer::runAt(int64_t position) const
{
    std::lock_guard<SpinLock> guard(lock);
    // Index, bounds and value are read under one lock, so they describe the same run.
    const int index = int(styles.runFromPosition(position));
    return {styles.runStart(index), styles.runEnd(index), styles.valueOfRun(index), index};
}

LexerAnalyzer::Run LexerAnalyzer::run(int index) const
{
    std::lock_guard<SpinLock> guard(lock);
    return {styles.runStart(index), styles.runEnd(index), styles.valueOfRun(index), index};
}

int LexerAnalyzer::runCount() const
{
    std::lock_guard<SpinLock> guard(lock);
    return styles.runs();
}

uint32_t LexerAnalyzer::valueAt(int64_t position) const
{
    std::lock_guard<SpinLock> guard(lock);
    return styles.valueAt(position);
}
