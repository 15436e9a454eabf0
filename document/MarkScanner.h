#pragma once
// A background mark scanner of a document: finds every occurrence of its patterns on the
// document's pool and keeps them as marks beside the text (scanner 0 the word under the caret,
// 1 the user's marks, 2 the find results). The editor sets the patterns and the priority range
// (the visible part of the view) and paints, counts and navigates the marks; the document shifts
// the marks with every text change and invalidates the changed lines.
//
// Mark value, one byte per run of the marks container:
//   bits 0..3 pattern id; bits 4..5 state: 0 not scanned, 1 (0x10) scanned without a match,
//   2 (0x20) part of a match; bits 6..7 generation, so that a match differs from an adjacent
//   match of the same pattern.
//
// Threads: Scan runs on a pool thread while the GUI thread keeps the text unchanged. The
// pattern list, the marks container and the pending announcement are guarded by `lock`; the
// scan takes it for each write, so painting and statistics interleave with a running scan.
// Progress and priority progress are atomics: the pool thread advances them, the GUI thread
// lowers or resets them while the task is not running.

#include "regex/MatchSubject.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class BlockRegexSearch;
class Document;
class Uint8RunStyles;
struct PatternProgram;
struct OnigRegion64;
using OnigRegexHandle = std::shared_ptr<const PatternProgram>;
class Uint8SkipRunStyles;
struct TaskSlot;

class MarkScanner
{
public:
    static constexpr uint8_t StateMask = 0x30;
    static constexpr uint8_t NotScanned = 0x00;
    static constexpr uint8_t NoMatch = 0x10;
    static constexpr uint8_t Match = 0x20;
    static constexpr uint8_t IdMask = 0x0F;
    static constexpr int GenerationShift = 6;
    // Work between cancellation tests, and the size at which a changed range is announced.
    static constexpr int64_t ChunkSize = 40960;

    struct Pattern {
        OnigRegexHandle regex;
        // The same pattern searched block by block (PCRE2 where it has the form), when given.
        std::shared_ptr<const BlockRegexSearch> blocks;
        uint8_t value = 0;        // Match | id
        int32_t contextLines = 0; // lines before a change a match touching it may start; -1 any
        // Searched block by block where that finds the same marks, once the scan is long
        // enough to repay compiling the PCRE2 form (the scan then sets `blocks`).
        bool blocksWanted = false;
    };

    // A range of a selection, for MatchStatistics: [start, end) in any order.
    using Range = std::pair<int64_t, int64_t>;

    MarkScanner(Document& document, TaskSlot& slot, int index);
    ~MarkScanner();
    MarkScanner(const MarkScanner&) = delete;
    MarkScanner& operator=(const MarkScanner&) = delete;

    // ---- Called by the editor on the GUI thread, while the scanner's task is not running ----

    // Appends a pattern (a null one only announces completion). The new pattern is looked for
    // wherever no match is marked yet; existing matches stay. Restarts from the text start.
    void AddPattern(const OnigRegexHandle& pattern, int32_t contextLines);
    // The same for a pattern searched block by block over the document's stored text.
    void AddBlockPattern(const std::shared_ptr<const BlockRegexSearch>& search, int32_t contextLines);
    // Drops the patterns and every mark.
    void ClearPatterns();
    bool HasPatterns() const;
    // True when the list holds a pattern interchangeable with this one.
    bool HasPattern(const OnigRegexHandle& pattern) const;
    void SetPriorityRange(int64_t start, int64_t end);
    std::pair<int64_t, int64_t> PriorityRange() const;

    // ---- Block search ----
    // Text left to scan from which a pattern's PCRE2 form is worth compiling: the JIT compile
    // costs about as much as the callback search of a few ten thousand bytes.
    static constexpr int64_t BlockSearchWorth = 65536;
    // Appends a pattern as AddPattern does, to be searched block by block where BlockSearchFor
    // gives a search for it. The scan makes that search, on its own thread, once it has at
    // least BlockSearchWorth bytes left to scan; the callback search runs until then.
    void AddPatternSearchedInBlocks(const OnigRegexHandle& pattern, int32_t contextLines);
    // The block search of pattern over this scanner's subject when it finds the same marks
    // faster (the program has a PCRE2 form and the subject reads the stored text as it is);
    // null where the callback search alone should run. A search made for an interchangeable
    // program a little earlier is handed out again, so that going back to a word does not
    // compile its PCRE2 form anew.
    std::shared_ptr<const BlockRegexSearch> BlockSearchFor(const OnigRegexHandle& pattern);
    // True when the scanner holds patterns and searches every one of them block by block.
    bool SearchesBlocks() const;

    // (index, count) of the matches; (-1, -1) while the scan is incomplete or without marks.
    // count: the match runs (with a selection, only those lying wholly inside one of its
    // ranges); index: the 1-based number among them of the match holding position when that
    // match is counted and reaches positionEnd, else -1 (also for position or positionEnd -1).
    std::pair<int64_t, int64_t> MatchStatistics(int64_t position, int64_t positionEnd,
                                                const std::vector<Range>& selection = {}) const;
    // Start of the first match run at or after the run holding position; -1 when none.
    int64_t NextMatchStart(int64_t position) const;
    // Resets target to the text length and copies the marks of the runs from the one holding
    // start to the one holding end (line painting).
    void CopyMarks(int64_t start, int64_t end, Uint8RunStyles& target) const;

    // ---- Called by the document ----

    // The scan task's body: scans the priority range first, then the rest; false when there
    // was nothing to scan. Stops early when the task slot's cancel flag is set.
    bool Scan();
    void LowerProgress(int64_t position);
    // Invalidates the marks of [start, end) after a change (whole lines), widened backwards by
    // the patterns' context lines; the next scan looks there again.
    void RescanRange(int64_t start, int64_t end);
    // Follows a text change: delta > 0 inserts delta positions at position (they join the run
    // holding position), delta < 0 removes -delta positions.
    void Shift(int64_t position, int64_t delta);

    int64_t Progress() const { return progress.load(); }
    int64_t PriorityProgress() const { return priorityProgress.load(); }
    int Index() const { return index; }
    // Steps the scans made so far (one per match, empty match or chunk without a match); lets
    // tests tell a linear scan from a quadratic one without timing it.
    int64_t Steps() const { return steps.load(); }

private:
    enum class Write { Done, InPlace };

    bool ScanRange(int64_t start, int64_t end, std::atomic<int64_t>& progressOf, bool full);
    // Scans from p until the text holding end is done or, past limit, a write finds its marks
    // already in place. Returns the position reached, -1 when cancelled.
    int64_t ScanStretch(int64_t p, int64_t limit, int64_t end, std::atomic<int64_t>* progressOf);
    // The first match starting in [from, range] over all patterns: its start, end and value;
    // false without one.
    bool FindMatch(int64_t from, int64_t range, int64_t& start, int64_t& end, uint8_t& value);
    Write MarkRange(int64_t start, int64_t length, int64_t limit, uint8_t value, bool exactEnd = false);
    bool InPlace(int64_t start, int64_t end, uint8_t value, bool exactEnd) const;
    void NoteChanged(int64_t start, int64_t end);
    void FlushChanged();
    void PostPending(); // under lock
    int64_t PriorityHead() const; // under lock: the character head at or before the priority start
    bool IsCancelled();
    void PostCompletion();
    void RecomputeContext();
    int64_t NextCharacter(int64_t position) const;
    void ResetSubject();

    // What a pattern's last search found, reused while the scan has not passed it.
    struct Found {
        int64_t from = -1;  // the search started here ...
        int64_t range = -1; // ... and looked for starts up to here
        int64_t start = -1; // -1: nothing found
        int64_t end = -1;
    };

    // ---- Members, in order ----
    // Null while there is no pattern; as long as the text otherwise. Guarded by lock.
    std::unique_ptr<Uint8SkipRunStyles> marks;
    Document& document;
    TaskSlot& slot;
    int index;
    std::atomic<int64_t> progress{0}; // every position before it has been scanned
    int32_t context = -1;             // largest context lines; -1 when any is -1 or none
    int64_t priorityStart = 0;        // guarded by lock
    int64_t priorityEnd = 0;          // guarded by lock
    std::atomic<int64_t> priorityProgress{0};
    int64_t pendingStart = 0;         // changed range not yet announced; guarded by lock
    int64_t pendingEnd = 0;
    MatchSubject subject;             // reads the document; used by the scanning thread only
    OnigRegion64* region = nullptr;   // the scanning thread's region, fetched per scan
    mutable std::recursive_mutex lock;
    uint8_t patternCounter = 1;
    uint8_t generationCounter = 0;
    std::vector<Pattern> patterns;    // guarded by lock

    // Every not-scanned run lies before it (0 when none is left); guarded by lock.
    int64_t unscannedEnd = 0;
    std::vector<Found> found;         // per pattern; scanning thread only
    std::atomic<int64_t> steps{0};

    // ---- Block search ----
    // Gives the patterns that want one their block search when the scan is long enough.
    void PrepareBlockSearches();
    // The block searches handed out last, newest first; guarded by lock.
    std::vector<std::shared_ptr<const BlockRegexSearch>> recentBlockSearches;
};
