#include "document/UnscannedRanges.h"

#include <algorithm>
#include <iterator>

namespace {

using Range = std::pair<int64_t, int64_t>;

// The first range whose end is at or after position.
std::vector<Range>::iterator firstReaching(std::vector<Range>& ranges, int64_t position)
{
    return std::lower_bound(ranges.begin(), ranges.end(), position,
                            [](const Range& range, int64_t p) { return range.second < p; });
}

} // namespace

UnscannedRanges::UnscannedRanges(int64_t length)
{
    if (length > 0)
        ranges.emplace_back(0, length);
}

void UnscannedRanges::add(int64_t start, int64_t end)
{
    if (end <= start)
        return;
    // Every range touching [start, end) merges into one.
    auto first = firstReaching(ranges, start);
    auto last = first;
    while (last != ranges.end() && last->first <= end) {
        start = std::min(start, last->first);
        end = std::max(end, last->second);
        ++last;
    }
    first = ranges.erase(first, last);
    ranges.insert(first, Range(start, end));
}

void UnscannedRanges::remove(int64_t start, int64_t end)
{
    if (end <= start)
        return;
    auto first = firstReaching(ranges, start + 1);
    std::vector<Range> kept;
    auto last = first;
    while (last != ranges.end() && last->first < end) {
        if (last->first < start)
            kept.emplace_back(last->first, start);
        if (last->second > end)
            kept.emplace_back(end, last->second);
        ++last;
    }
    first = ranges.erase(first, last);
    ranges.insert(first, kept.begin(), kept.end());
}

void UnscannedRanges::shift(int64_t position, int64_t delta)
{
    if (delta == 0)
        return;
    auto moved = [&](int64_t p) {
        if (delta > 0)
            return p < position ? p : p + delta;
        const int64_t removedEnd = position - delta;
        return p <= position ? p : p >= removedEnd ? p + delta : position;
    };
    const auto first = firstReaching(ranges, position);
    for (auto it = first; it != ranges.end(); ++it) {
        // A range ending at an insertion point stays; one running through it grows.
        if (delta > 0 && it->second == position)
            continue;
        it->first = moved(it->first);
        it->second = moved(it->second);
    }
    if (delta > 0) {
        add(position, position + delta);
        return;
    }
    // A removal may empty the ranges it covered or make them touch; past the removed stretch
    // every range moved alike and keeps its gap. Compacting in place, only as far as that,
    // keeps many small edits from costing a copy of every range each.
    auto out = first;
    auto it = first;
    for (; it != ranges.end(); ++it) {
        if (it->second <= it->first)
            continue;
        if (out != first && std::prev(out)->second >= it->first) {
            std::prev(out)->second = std::max(std::prev(out)->second, it->second);
            continue;
        }
        if (it->first > position)
            break;
        *out++ = *it;
    }
    if (out != it)
        ranges.erase(std::move(it, ranges.end(), out), ranges.end());
}

bool UnscannedRanges::next(int64_t from, int64_t& start, int64_t& end) const
{
    auto it = std::lower_bound(ranges.begin(), ranges.end(), from,
                               [](const Range& range, int64_t p) { return range.second <= p; });
    if (it == ranges.end())
        return false;
    start = std::max(it->first, from);
    end = it->second;
    return true;
}
