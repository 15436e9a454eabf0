#pragma once
// Where a token layer still waits for its scan: sorted, disjoint, non-touching ranges. The scan
// visits these alone, so after an edit it costs what was reopened, not what follows the edit.
// The ranges may cover text already scanned (a scan checks the layer's values), never miss text
// that is not. Guarded by the owning analyzer's lock.

#include <cstdint>
#include <utility>
#include <vector>

class UnscannedRanges
{
public:
    explicit UnscannedRanges(int64_t length = 0);

    // Marks [start, end) as waiting for the scan.
    void add(int64_t start, int64_t end);
    // Marks [start, end) as scanned.
    void remove(int64_t start, int64_t end);
    // Follows an insertion of delta positions at position (delta > 0) or a removal of -delta
    // (delta < 0). Inserted text waits for the scan.
    void shift(int64_t position, int64_t delta);
    // The first range reaching past from, clipped to start at from; false when there is none.
    bool next(int64_t from, int64_t& start, int64_t& end) const;
    bool empty() const { return ranges.empty(); }
    const std::vector<std::pair<int64_t, int64_t>>& all() const { return ranges; }

private:
    std::vector<std::pair<int64_t, int64_t>> ranges; // [start, end), ascending
};
