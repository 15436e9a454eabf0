#pragma once
// The line diff behind reordering commands (sort, shuffle, reverse): an edit script from the old
// lines 0 .. oldCount - 1 of a block to a new order of them.

#include <cstddef>
#include <cstdint>
#include <vector>

struct LineDiffStep {
    enum Kind : int8_t { Deletion = -1, Common = 0, Addition = 1 };
    int32_t line; // old line index, relative to the block
    Kind kind;
};

struct LineDiff {
    // Common lines and deletions in old order, additions in new order, interleaved as a
    // shortest edit script lists them.
    std::vector<LineDiffStep> script;
    // Computed in the fast mode of huge diffs, which may give up on a minimal script.
    bool huge = false;
    // Deletions plus additions.
    int64_t edits = 0;
};

// Diffs of at least this many new lines run in the fast mode.
constexpr size_t HugeLineDiff = 60000;

// order holds distinct old indices below oldCount.
LineDiff diffLines(int32_t oldCount, const std::vector<int32_t>& order);

// The most lines of order that can keep their relative place (the longest increasing
// subsequence of order), in O(n log n): no script has fewer than
// (oldCount - common) + (order.size() - common) edits.
int64_t commonLineCount(const std::vector<int32_t>& order);
