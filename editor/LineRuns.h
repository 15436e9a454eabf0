#pragma once
// Runs of consecutive lines, as the line commands walk the lines a selection touches.

#include <cstdint>
#include <vector>

struct LineRun
{
    int64_t first = 0;
    int64_t last = 0; // inclusive
};

// Groups a sorted list of distinct lines into runs of consecutive lines.
inline std::vector<LineRun> lineRunsOf(const std::vector<int64_t>& lines)
{
    std::vector<LineRun> runs;
    for (const int64_t line : lines) {
        if (!runs.empty() && runs.back().last + 1 == line)
            runs.back().last = line;
        else
            runs.push_back({line, line});
    }
    return runs;
}
