#pragma once
// The skeleton every language analyzer shares: a position before which its results are valid,
// lowered by edits and moved with the text; a step on a pool thread that carries on from it;
// and, after a cancelled step, a pending rebuild the next step resumes. Interface is the
// document's interface of the analyzer (itself a DocumentAnalyzer); the analyzer supplies the
// step, what an invalidated range reopens and how its results follow a shift.

#include "base/SpinLock.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Lang {

template <class Interface>
class ResumableAnalyzer : public Interface
{
public:
    using Interface::Interface;

    int64_t ValidUpTo() const final { return resumePosition.load(std::memory_order_acquire); }
    void LowerStartTo(int64_t position) final { this->lowerPosition(resumePosition, position); }
    void Step(const std::atomic<uint8_t>& cancel) final { run(cancel); }
    void Invalidate(int64_t start, int64_t end) final { LowerStartTo(reopen(start, end)); }
    void Shift(int64_t position, int64_t delta) final
    {
        {
            std::lock_guard<SpinLock> guard(this->lock);
            shiftResults(position, delta);
        }
        this->shiftPosition(resumePosition, position, delta);
    }

    // One step of the analysis from resumePosition on; returns early when cancel is set.
    virtual void run(const std::atomic<uint8_t>& cancel) = 0;

protected:
    // Marks what a restyled range touches for analysis again; returns where it starts.
    virtual int64_t reopen(int64_t start, int64_t end) = 0;
    // Moves the stored results with a shift of the text (see DocumentAnalyzer::Shift); under
    // the lock.
    virtual void shiftResults(int64_t position, int64_t delta) = 0;

    // True when the running step's cancel flag is set; the rebuild is then left pending for the
    // next step.
    bool checkCancel()
    {
        if (cancelFlag && cancelFlag->load(std::memory_order_relaxed) != 0) {
            rebuildPending = true;
            return true;
        }
        return false;
    }

    // Everything before it is analysed; written by the step, lowered and shifted by the GUI
    // thread while no step runs.
    std::atomic<int64_t> resumePosition{0};
    // A step was cancelled after its scan, before its results were built: the next step builds
    // them even with nothing new to scan. Step thread only.
    bool rebuildPending = false;
    // The running step's cancel flag; null between steps.
    const std::atomic<uint8_t>* cancelFlag = nullptr;
};

} // namespace Lang
