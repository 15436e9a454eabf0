#pragma once
// The model the partition tests check against: the start of every partition, the total last.

#include <algorithm>
#include <cstdint>
#include <vector>

using Starts = std::vector<int64_t>;

// The partition of the model that holds pos.
inline int64_t modelPartition(const Starts& starts, int64_t pos)
{
    if (pos <= 0)
        return 0;
    if (pos >= starts.back())
        return int64_t(starts.size()) - 2;
    return int64_t(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
}
