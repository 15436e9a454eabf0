#pragma once
// The callback-subject matcher: the backtracking executor of a compiled PatternProgram. Every
// subject byte is read through the subject's readByte at a signed 64-bit position and every
// character question goes through the encoding's callback twins, so the subject may be a
// document of any size that is never held in memory as one block.
//
// The compiled program is read-only here: any number of threads may match one program at once,
// each with its own subject and region.

#include "regex/MatchStack.h"
#include "regex/PatternProgram.h"
#include "regex/RegexSyntax.h"

#include <atomic>
#include <cstdint>
#include <string>

struct MatchSubject;

// Results of a call stopped before it could answer. Like every error, callers that only want a
// match treat them as no match; a search the user started reports the step budget as "pattern
// too complex" (matchErrorText).
// The numbers are the library's abort code and its retry-limit code.
constexpr int64_t MatchCancelled = -3;       // the subject's cancel flag was set
constexpr int64_t MatchStepBudgetOver = -17; // the subject's step budget ran out

// Steps between two looks at the cancel flag. A step is one entry pushed on the backtrack stack:
// every loop of the program pushes, so the steps bound the work of a call.
constexpr int64_t MatchCheckInterval = 4096;

// The user's words for an error result of a match or search: "pattern too complex" for the
// step budget, the library's text for the others, empty for results that are not errors.
std::string matchErrorText(int64_t result);
struct OnigRegion64;

// The per-call state handed to every attempt of one entry call (a search makes many attempts):
// options, region, the \G position, the best match of a find-longest search, the match stack
// and the capture and repeat cells. Lives on the caller's frame; ordinary patterns need no heap.
struct MatchArguments {
    MatchArguments(RegexOptions searchOptions, OnigRegion64* matchRegion, int64_t beginPosition);
    ~MatchArguments();
    MatchArguments(const MatchArguments&) = delete;
    MatchArguments& operator=(const MatchArguments&) = delete;

    // Sizes the cells for `program` (every attempt does): 0 or ONIGERR_MEMORY.
    int prepare(const PatternProgram& program);

    // Takes the subject's cancel flag and step budget; every attempt of the call shares them.
    void limitBy(const MatchSubject& subject);

    // Called when the steps granted last have been taken: 0 with `countdown` set to the steps
    // granted next, or MatchCancelled / MatchStepBudgetOver.
    int64_t pace(int64_t& countdown);

    RegexOptions options;  // NotBeginOfLine, NotEndOfLine
    OnigRegion64* region;  // null: groups are not recorded
    int64_t gpos;          // where \G matches
    int64_t bestLength = -1;
    int64_t bestStart = -1;
    MatchStack stack;

    // Two cells per group (start, end; group 0 unused) and then one per counted repeat.
    int64_t* cells = inlineCells_;

    const std::atomic<uint8_t>* cancel = nullptr; // non-zero: stop
    int64_t budgetLeft = -1; // steps left; -1 unlimited
    int64_t granted = 0;     // steps granted by the last pace()
    int64_t countdown = 0;   // of those, still to take (kept between attempts)

private:
    static constexpr size_t InlineCells = 64;
    int64_t inlineCells_[InlineCells];
    size_t cellCapacity_ = InlineCells;
};

// One attempt of the program at s; prev is the head of the character before s (-1 at 0).
// Returns the length of the match counted from s, ONIG_MISMATCH, or an error code. With a region
// in the arguments the groups of the match are stored there.
int64_t match_at_cb(const MatchSubject* subject, const PatternProgram* reg, int64_t end, int64_t s,
                    int64_t prev, MatchArguments& arguments);

// Anchored match at `at` (0 <= at <= end), \G at gpos. The region, when given (and the option
// PosixRegion is not set), is sized to the program's groups and cleared first. Returns the match
// length from `at`, ONIG_MISMATCH, or an error code (ONIGERR_MATCH_STACK_LIMIT_OVER when the
// match stack reached its ceiling, MatchCancelled and MatchStepBudgetOver by the subject's
// limits; callers treat every error as no match).
int64_t onig_match_cb(const MatchSubject* subject, const PatternProgram* reg, int64_t end,
                      int64_t gpos, int64_t at, OnigRegion64* region, RegexOptions option);
