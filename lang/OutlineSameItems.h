#pragma once
// What lets an outline build skip its tree model: the stretch of text changed since the last
// published build, and the test that a new item layer equals the shown one. Then every row and
// id of the tree would come out as they are; only the labels of items in the stretch may not.

#include <cstdint>
#include <limits>
#include <vector>

class Uint64RunStyles;

namespace Lang {

class OutlineChangedStretch
{
public:
    // Widens the stretch to cover [start, end); an empty range marks the place of a deletion.
    void add(int64_t start, int64_t end);
    // Follows a shift of the text; the shift's own place counts as changed.
    void shift(int64_t position, int64_t delta);
    void clear() { *this = OutlineChangedStretch(); }
    bool empty() const { return end < start; }
    // Whether [from, to) holds changed text. Text changed next to it leaves its label as it
    // was; a token that grew over it shows as a different item layer.
    bool meets(int64_t from, int64_t to) const { return !empty() && from < end && to > start; }
    int64_t startPosition() const { return start; }
    int64_t endPosition() const { return end; }

private:
    int64_t start = std::numeric_limits<int64_t>::max();
    int64_t end = -1;
};

// Whether a run of an item (a nonzero serial) lies within [start, end).
bool holdsItem(const Uint64RunStyles& items, int64_t start, int64_t end);

// True when `built` and `shown` hold the same runs and values; `touched` then gets the serials
// of the items with a run that meets `changed`, whose labels may have changed with their text.
bool sameItems(const Uint64RunStyles& built, const Uint64RunStyles& shown, const OutlineChangedStretch& changed,
               std::vector<uint32_t>& touched);

} // namespace Lang
