#pragma once
// The fields of the fold analyzer's region map values and level words (internal to the fold
// analyzer's files).
//
// Region map value: bits 0-4 language index, 5-13 rule index, 14-22 region index, 23-24 form
// (0 scope rule, 1 single sequence, 2 block or tag pair, 3 branch block), 25-26 part (1 opening,
// 2 middle, 3 closing; 0 for scope and single regions), 27-63 the region serial.
// Level word: bits 0-4 language index, 5-13 region index, 14-15 part (1 header, 2 body,
// 3 footer), 16 closed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Lang {
namespace FoldRegionValue {

enum Form : uint32_t { ScopeForm = 0, SingleForm = 1, PairForm = 2, BranchForm = 3 };
enum Part : uint32_t { NoPart = 0, Opening = 1, Middle = 2, Closing = 3 };

constexpr uint32_t language(uint64_t value) { return uint32_t(value & 0x1F); }
constexpr uint32_t rule(uint64_t value) { return uint32_t((value >> 5) & 0x1FF); }
constexpr uint32_t region(uint64_t value) { return uint32_t((value >> 14) & 0x1FF); }
constexpr uint32_t form(uint64_t value) { return uint32_t((value >> 23) & 3); }
constexpr uint32_t part(uint64_t value) { return uint32_t((value >> 25) & 3); }
constexpr uint64_t serial(uint64_t value) { return value >> 27; }

constexpr uint64_t make(uint64_t serialNumber, uint32_t formCode, uint32_t partCode, uint32_t regionIndex,
                        uint32_t ruleIndex, uint32_t k)
{
    return serialNumber << 27 | uint64_t(formCode) << 23 | uint64_t(partCode) << 25 | uint64_t(regionIndex) << 14
        | uint64_t(ruleIndex) << 5 | k;
}

} // namespace FoldRegionValue

// The region map of one build: spans of whole token runs with their region values. Spans are
// written in any order while regions are found, each only over token runs no other span holds,
// then read in text order (finish()), numbered without the gaps between them. The storage is
// kept from one build to the next.
class FoldRegionMap
{
public:
    // Starts a build over the token runs from firstRun on; spans may reach past the runs
    // counted (the map grows), not before firstRun (refused, and remembered).
    void begin(int firstRun, int tokenRuns)
    {
        base = std::max(firstRun, 0);
        spanAt.assign(size_t(std::max(tokenRuns, 0)), Free);
        written.clear();
        spans.clear();
        refusedBefore = false;
    }
    bool write(int firstRun, int lastRun, int64_t start, int64_t end, uint64_t value)
    {
        if (firstRun < base) {
            refusedBefore = true;
            return false;
        }
        if (lastRun < firstRun || end <= start)
            return false;
        const size_t first = size_t(firstRun - base);
        const size_t last = size_t(lastRun - base);
        if (last >= spanAt.size())
            spanAt.resize(last + 1, Free);
        for (size_t run = first; run <= last; ++run)
            if (spanAt[run] != Free)
                return false;
        std::fill(spanAt.begin() + std::ptrdiff_t(first) + 1, spanAt.begin() + std::ptrdiff_t(last) + 1, Inside);
        spanAt[first] = int32_t(written.size());
        written.push_back({start, end, value, firstRun, lastRun});
        return true;
    }
    // Whether a span would have begun before the first run of the build.
    bool reachedBefore() const { return refusedBefore; }
    // Puts the spans in text order: spans hold disjoint token runs, so the order of their first
    // runs is that of their starts.
    void finish()
    {
        spans.clear();
        spans.reserve(written.size());
        for (const int32_t at : spanAt)
            if (at >= 0)
                spans.push_back(written[size_t(at)]);
        written.clear();
    }
    int Runs() const { return int(spans.size()); }
    // The first span that ends after position.
    int RunFromPosition(int64_t position) const
    {
        return int(std::upper_bound(spans.begin(), spans.end(), position,
                                    [](int64_t p, const Span& span) { return p < span.end; })
                   - spans.begin());
    }
    int64_t RunStart(int run) const { return spans[size_t(run)].start; }
    int64_t RunEnd(int run) const { return spans[size_t(run)].end; }
    uint64_t ValueOfRun(int run) const { return run >= 0 && run < Runs() ? spans[size_t(run)].value : 0; }
    // The first and last token runs a span holds.
    int FirstTokenRun(int run) const { return spans[size_t(run)].firstRun; }
    int LastTokenRun(int run) const { return spans[size_t(run)].lastRun; }

private:
    static constexpr int32_t Free = -1;
    static constexpr int32_t Inside = -2; // a later run of a span
    struct Span
    {
        int64_t start;
        int64_t end;
        uint64_t value;
        int firstRun;
        int lastRun;
    };
    int base = 0;                // the token run of spanAt[0]
    bool refusedBefore = false;
    std::vector<int32_t> spanAt; // per token run from base: Free, Inside or the written span it begins
    std::vector<Span> written;   // in the order written
    std::vector<Span> spans;     // in text order
};

namespace FoldLevelWord {
constexpr uint32_t part(uint32_t word) { return (word >> 14) & 3; }
constexpr uint32_t region(uint32_t word) { return (word >> 5) & 0x1FF; }
constexpr uint32_t withPart(uint32_t word, uint32_t partCode) { return (word & ~0xC000u) | partCode << 14; }
} // namespace FoldLevelWord

} // namespace Lang
