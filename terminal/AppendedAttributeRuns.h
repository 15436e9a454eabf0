#pragma once
// Non-zero cell attributes over byte offsets of exported terminal text. Exported text only
// grows at its end, so runs are only ever appended: a fill costs O(1), where a general run
// structure would search and split for every one of the (often 80 per row) runs of a
// colourful line.

#include <cstdint>
#include <vector>

class AppendedAttributeRuns
{
public:
    struct Run
    {
        int64_t start;
        int64_t end; // one past the run
        uint64_t value;
    };

    // Gives [start, start + length) the value; a run equal to the last one and touching it
    // extends it. Runs must come in order: start at or after the end of the last run.
    void append(int64_t start, uint64_t value, int64_t length)
    {
        if (value == 0 || length <= 0)
            return;
        if (!list.empty() && list.back().end == start && list.back().value == value) {
            list.back().end = start + length;
            return;
        }
        if (list.empty())
            list.reserve(64); // a colourful row alone brings dozens
        list.push_back({start, start + length, value});
    }

    // Drops everything from the byte offset on, as when the text is cut there.
    void truncate(int64_t length);

    // The value at a byte offset; 0 outside every run.
    uint64_t valueAt(int64_t position) const;
    // The index of the first run that ends after position (runs().size() when none does).
    size_t firstRunAfter(int64_t position) const;
    const std::vector<Run>& runs() const { return list; }

private:
    std::vector<Run> list;
};
