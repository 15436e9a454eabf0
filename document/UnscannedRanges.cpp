#include "document/UnscannedRanges.h"

#include <algorithm>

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
    for (auto it = firstReaching(ranges, position); it != ranges.end(); ++it) {
        // A range ending at an insertion point stays; one running through it grows.
        if (delta > 0 && it->second == position)
            continue;
        it->first = moved(it->first);
        it->second = moved(it->second);
    }
    // A removal may empty ranges or make neighbours touch.
    std::vector<Range> merged;
    merged.reserve(ranges.size());
    for (const Range& range : ranges) {
        if (range.second <= range.first)
            continue;
        if (!merged.empty() && merged.back().second >= range.first)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    ranges.swap(merged);
    if (delta > 0)
        add(position, position + delta);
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
