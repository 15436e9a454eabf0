#pragma once
// What the document's tasks and its change flow need of every language analyzer: how far it is
// valid, a step run on a pool thread, and the shifts and invalidations that keep its runs in step
// with the text. The language engine implements the analyzers; the document only drives them.
//
// Threads: Step runs on a pool thread while no undo group is open; the other calls come from the
// GUI thread while the tasks are cancelled. The analyzer guards what the GUI thread reads while a
// step runs with its spin lock `lock`, taken for one look-up at a time.

#include "base/SpinLock.h"
#include "document/UnscannedRanges.h"
#include "document/WideningSkipRunStyles.h"

#include <atomic>
#include <cstdint>

class Uint32Bimap;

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

    // Guards the analyzer's runs and results against the GUI thread's queries.
    mutable SpinLock lock;

protected:
    // Lowers a valid position to position when it is beyond it.
    static void lowerPosition(std::atomic<int64_t>& valid, int64_t position);
    // Moves a valid position with a shift of the text: text after position moves by delta, and a
    // removed stretch is no longer valid.
    static void shiftPosition(std::atomic<int64_t>& valid, int64_t position, int64_t delta);
};

// The token layer of the pair, fold and outline analyzers: a run value is (id << 2) | serial,
// where id names a token word in the definition's table `words` (0 = not scanned yet); the serial
// keeps adjacent equal tokens apart. Guarded by the owning analyzer's lock.
class TokenLayer
{
public:
    explicit TokenLayer(int64_t length = 0) : runs(length, 8), unscanned(length) {}

    // The token word of a run: its value without the serial, looked up in `words`.
    uint32_t wordOfRun(int run) const;
    // Empties [start, end) for the scan to fill again.
    void reopen(int64_t start, int64_t end);
    // Follows an insertion (delta > 0) or a removal (delta < 0) of text at position.
    void shift(int64_t position, int64_t delta);

    WideningSkipRunStyles runs;
    // Where runs may hold 0 (not scanned yet).
    UnscannedRanges unscanned;
    const Uint32Bimap* words = nullptr; // not owned; null reads every word as 0
};
