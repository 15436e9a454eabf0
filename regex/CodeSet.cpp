/*
 * Every change leaves a gap of at least one code between neighbouring ranges, so equal sets have
 * equal lists. add edits the list in place, while intersect and invert build a new one in a single
 * pass and swap it in.
 */
#include "regex/CodeSet.h"

#include <algorithm>

void CodeSet::add(CodePoint from, CodePoint to)
{
    if (from > to)
        return;
    // First range that ends at or after from - 1 (so adjacent ranges merge).
    auto it = std::lower_bound(ranges_.begin(), ranges_.end(), from,
        [](const CodeRange& range, CodePoint value) {
            // Without the first test, LastCodePoint + 1 would wrap to 0 and the range would seem
            // to end before from.
            return range.to != LastCodePoint && range.to + 1 < value;
        });
    if (it == ranges_.end() || (to != LastCodePoint && to + 1 < it->from)) {
        ranges_.insert(it, CodeRange{from, to});
        return;
    }
    it->from = std::min(it->from, from);
    it->to = std::max(it->to, to);
    auto next = it + 1;
    // Swallows the ranges the widened one now reaches: adding 4-6 to 1-3 and 7-9 leaves 1-9.
    while (next != ranges_.end() && (it->to == LastCodePoint || next->from <= it->to + 1)) {
        it->to = std::max(it->to, next->to);
        ++next;
    }
    ranges_.erase(it + 1, next);
}

void CodeSet::addSet(const CodeSet& other)
{
    if (ranges_.empty()) {
        ranges_ = other.ranges_;
        return;
    }
    for (const CodeRange& range : other.ranges_)
        add(range.from, range.to);
}

void CodeSet::intersect(const CodeSet& other)
{
    std::vector<CodeRange> result;
    size_t i = 0;
    size_t j = 0;
    while (i < ranges_.size() && j < other.ranges_.size()) {
        const CodeRange& a = ranges_[i];
        const CodeRange& b = other.ranges_[j];
        const CodePoint from = std::max(a.from, b.from);
        const CodePoint to = std::min(a.to, b.to);
        if (from <= to)
            result.push_back(CodeRange{from, to});
        // The range that ends first cannot meet anything later in the other list, so only that one
        // is passed.
        if (a.to < b.to)
            ++i;
        else
            ++j;
    }
    ranges_.swap(result);
}

void CodeSet::invert()
{
    std::vector<CodeRange> result;
    CodePoint next = 0;
    bool open = true;
    for (const CodeRange& range : ranges_) {
        // The set 5-9 becomes 0-4 and 10 up to LastCodePoint; an empty set becomes the full range.
        if (range.from > next)
            result.push_back(CodeRange{next, range.from - 1});
        if (range.to == LastCodePoint) {
            open = false;
            break;
        }
        next = range.to + 1;
    }
    if (open)
        result.push_back(CodeRange{next, LastCodePoint});
    ranges_.swap(result);
}

bool CodeSet::contains(CodePoint code) const
{
    // Only the range before the first one starting above code can hold it.
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), code,
        [](CodePoint value, const CodeRange& range) { return value < range.from; });
    if (it == ranges_.begin())
        return false;
    --it;
    return code <= it->to;
}
