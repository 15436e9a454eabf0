#pragma once
#include "base/ThreadLocal.h"
#include "document/Partitioning.h"
#include "document/SplitVector.h"

#include <cstdint>
#include <memory>

// A partitioning for containers that may hold millions of partitions. It starts as a plain
// `Partitioning` and switches for good, once it holds 1,024,000 partitions, to a compact
// form: each start is stored as a one-byte step from the previous start, and only the first
// partition of each block keeps an exact start, in two coarse partitionings (block -> first
// partition index, block -> start position). A block begins every 32 appended partitions and
// wherever a step does not fit in 1..255; a zero byte marks the first partition of a block.
//
// Not locked, like `Partitioning`: reads from several threads while nobody changes it; each
// thread keeps its own cache of the last answer, trusted while its counter matches.
class SkipPartition
{
public:
    struct Cache
    {
        const SkipPartition* owner = nullptr;
        int64_t modification = 0; // 0: never valid
        int64_t block = 0;
        int64_t blockFirst = 0;
        int64_t partition = 0;
        int64_t start = 0;
    };

    static constexpr int64_t CompactFrom = 1024000;
    static constexpr int64_t BlockSpan = 32;
    static constexpr int MaxStep = 255;

    explicit SkipPartition(int64_t length = 0);
    ~SkipPartition();
    SkipPartition(const SkipPartition&) = delete;
    SkipPartition& operator=(const SkipPartition&) = delete;

    // Back to the plain form with one partition [0, length).
    void Reset(int64_t length);

    bool IsCompact() const noexcept { return blockFirsts != nullptr; }
    // The number of blocks of the compact form (0 in the plain form).
    int64_t Blocks() const noexcept { return IsCompact() ? blockStarts->Partitions() : 0; }

    int64_t Partitions() const noexcept { return IsCompact() ? count : blockStarts->Partitions(); }
    int64_t PositionFromPartition(int64_t p) const;
    int64_t PartitionFromPosition(int64_t pos) const;
    void InsertPartition(int64_t p, int64_t pos);
    void RemovePartitions(int64_t p, int64_t n);
    void InsertText(int64_t p, int64_t delta);
    // The compact form has no stored start to move: it removes the start and inserts it again.
    void SetPartitionStartPosition(int64_t p, int64_t pos);

private:
    struct Place
    {
        int64_t block;
        int64_t first;
        int64_t start;
    };

    void ConvertToSkip();
    int step(int64_t i) const noexcept { return steps.ValueAt(int(i)); }
    int64_t blockFirst(int64_t b) const noexcept { return blockFirsts->PositionFromPartition(b); }
    int64_t blockStart(int64_t b) const noexcept { return blockStarts->PositionFromPartition(b); }
    int64_t blockOf(int64_t p) const { return blockFirsts->PartitionFromPosition(p); }
    int64_t SumSteps(int64_t from, int64_t to) const noexcept;
    int64_t StartInBlock(int64_t b, int64_t f, int64_t p) const;
    int64_t NextStart(int64_t p, int64_t b, int64_t start) const;
    int64_t PreviousStart(int64_t p, int64_t start) const;
    // Block, block first and start of partition p (0 <= p <= count), from the cache when it
    // holds p.
    Place Locate(int64_t p) const;
    Cache* LocalCache() const;
    void StampCache(int64_t block, int64_t first, int64_t partition, int64_t start) const;

    int64_t count = 1;
    std::unique_ptr<Partitioning> blockFirsts; // null: plain form
    std::unique_ptr<Partitioning> blockStarts; // plain form: the partitioning of all starts
    SplitVector<uint8_t> steps;                // compact form: count + 1 bytes
    int64_t modification = 1;
    mutable ThreadLocal<Cache> cache;
};
