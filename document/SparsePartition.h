#pragma once

#include <cstdint>

// A partitioning that indexes only some of its partition starts (blocks) and splits a block into
// its partitions when a query first needs one inside it.
class SparsePartition
{
public:
    virtual ~SparsePartition() = default;
    // Splits block into one block per partition; false when there was nothing to split.
    virtual bool SplitBlock(int64_t block) = 0;
};
