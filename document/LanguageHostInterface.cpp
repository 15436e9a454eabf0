/*
 * Keeps the style-byte runs in step with edits and answers look-ups on them. Shift moves the runs
 * with the text; Invalidate zeroes a range, notes it in underived and pulls the valid position
 * back to its start. A look-up releases the lock on return, so a run index holds only until the
 * runs next change.
 */
#include "document/LanguageHostInterface.h"

#include <mutex>

void LanguageHost::LowerStartTo(int64_t position) { lowerPosition(validEnd, position); }

void LanguageHost::Invalidate(int64_t start, int64_t end)
{
    markRange(start, end - start);
    LowerStartTo(start);
}

void LanguageHost::Shift(int64_t position, int64_t delta)
{
    {
        std::lock_guard<SpinLock> guard(lock);
        if (delta > 0)
            styleRuns.InsertSpace(position, delta, 1);
        else if (delta < 0)
            styleRuns.DeleteRange(position, -delta);
        // Moved under the same lock as the runs, so that a reader holding it finds both at the
        // same positions.
        underived.shift(position, delta);
    }
    shiftPosition(validEnd, position, delta);
}

void LanguageHost::markRange(int64_t start, int64_t length)
{
    // Takes a length, not an end: Invalidate(100, 140) arrives here as 100 and 40.
    if (length <= 0)
        return;
    std::lock_guard<SpinLock> guard(lock);
    styleRuns.FillRange(start, 0, length);
    underived.add(start, start + length);
}

LanguageHost::Run LanguageHost::styleRunAt(int64_t position) const
{
    std::lock_guard<SpinLock> guard(lock);
    const int run = int(styleRuns.RunFromPosition(position));
    return {styleRuns.RunStart(run), styleRuns.RunEnd(run), styleRuns.ValueOfRun(run)};
}

int LanguageHost::runAt(int64_t position) const
{
    std::lock_guard<SpinLock> guard(lock);
    return int(styleRuns.RunFromPosition(position));
}

int LanguageHost::runCount() const
{
    std::lock_guard<SpinLock> guard(lock);
    return styleRuns.Runs();
}

int LanguageHost::runLevel(int run) const
{
    std::lock_guard<SpinLock> guard(lock);
    // Style 0x43 gives level 3; the class bits above it are masked off.
    return run >= 0 && run < styleRuns.Runs() ? styleRuns.ValueOfRun(run) & LevelMask : 0;
}

int64_t LanguageHost::runEnd(int run) const
{
    std::lock_guard<SpinLock> guard(lock);
    return styleRuns.RunEnd(run);
}
