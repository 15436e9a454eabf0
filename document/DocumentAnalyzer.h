#pragma once
// What the document's tasks and its change flow need of every language analyzer: how far it is
// valid, a step run on a pool thread, and the shifts and invalidations that keep its runs in step
// with the text. The language engine implements the analyzers; the document only drives them.
//
// Threads: Step runs on a pool thread while no undo group is open; the other calls come from the
// GUI thread while the tasks are cancelled. The analyzer guards what the GUI thread reads while a
// step runs with its own spin lock.

#include <atomic>
#include <cstdint>

class DocumentAnalyzer
{
public:
    virtual ~DocumentAnalyzer() = default;
    // Everything before this position is analysed.
    virtual int64_t ValidUpTo() const = 0;
    // Lowers the valid position to position when it is beyond it.
    virtual void LowerStartTo(int64_t position) = 0;
    // Advances the analysis; returns early when cancel becomes non-zero.
    virtual void Step(const std::atomic<uint8_t>& cancel) = 0;
    virtual void Invalidate(int64_t start, int64_t end) = 0;
    // Inserts delta positions at position (delta > 0) or removes -delta (delta < 0).
    virtual void Shift(int64_t position, int64_t delta) = 0;
};
