#pragma once
#include "base/ThreadLocal.h"
#include "document/SplitVector.h"

#include <cstdint>

// Divides a 64-bit length into consecutive partitions (lines, runs, display lines) and
// answers which partition holds a position and where a partition starts.
//
// Starts are kept in a gap array of 32-bit words: one word per start while the partitioned
// length is below 2^32 ("narrow"), two words (low first) from then on. Many small edits at
// one place cost O(1): the shift of all later starts is deferred (the "step"): the stored
// value of entry i is its true start when i <= stepPartition, and the true start minus
// stepLength after it. Each thread keeps a cache of its last answer so that sequential
// lookups need no search.
//
// Not locked: several threads may read at once while nobody changes it; owners keep changes
// apart from reads. A thread's cache is trusted only while its recorded modification counter
// equals the partitioning's, so any change invalidates every thread's cache.
class Partitioning
{
public:
    // One per thread and partitioning; -1 in start or end means "not computed yet".
    struct Cache
    {
        const Partitioning* owner = nullptr;
        int64_t modification = 0; // 0: never valid
        int64_t partition = 0;
        int64_t start = -1;
        int64_t end = -1;
    };

    explicit Partitioning(int64_t total = 0);
    Partitioning(const Partitioning&) = delete;
    Partitioning& operator=(const Partitioning&) = delete;

    // One partition [0, total).
    void Reset(int64_t total);

    int64_t Partitions() const noexcept { return (narrow ? starts.Length() : starts.Length() / 2) - 1; }
    int64_t Length() const noexcept { return totalLength; }
    int64_t Modification() const noexcept { return modification; }
    bool IsNarrow() const noexcept { return narrow; }

    // The start of partition p, p clamped to [0, Partitions()].
    int64_t PositionFromPartition(int64_t p) const noexcept;
    // The partition holding pos: 0 for pos <= 0, the last one for pos >= Length().
    int64_t PartitionFromPosition(int64_t pos) const;

    // Makes pos the start of a new partition p (1 <= p <= Partitions()).
    void InsertPartition(int64_t p, int64_t pos);
    // The same for count ascending starts at once: they become partitions p .. p + count - 1.
    void InsertPartitions(int64_t p, const int64_t* positions, int64_t count);
    // Removes the starts of partitions p .. p + count - 1; each joins the partition before it.
    void RemovePartitions(int64_t p, int64_t count);
    // Adds delta (possibly negative) to the length of partition p: every later start moves.
    void InsertText(int64_t p, int64_t delta);
    // Moves the start of an inner partition (0 < p < Partitions()).
    void SetPartitionStartPosition(int64_t p, int64_t pos);

private:
    // The stored value of entry i (before the pending step is added).
    int64_t Stored(int64_t i) const noexcept
    {
        if (narrow)
            return starts.ValueAt(int(i));
        const uint64_t low = starts.ValueAt(int(2 * i));
        const uint64_t high = starts.ValueAt(int(2 * i + 1));
        return int64_t(low | (high << 32));
    }
    void SetStored(int64_t i, int64_t value) noexcept;
    // The binary search of PartitionFromPosition; a search that meets a start equal to pos
    // stops there.
    template <class StoredValue>
    int64_t searchStarts(StoredValue stored, int64_t lower, int64_t upper, int64_t pos) const noexcept;
    void InsertEntry(int64_t i, int64_t value);
    void DeleteEntries(int64_t i, int64_t count);
    void RangeAddDelta(int64_t first, int64_t last, int64_t delta) noexcept;
    void ApplyStep(int64_t upTo) noexcept;
    void Widen();
    void Narrow();
    Cache* LocalCache() const;
    void StampCache(int64_t partition, int64_t start) const;

    bool narrow = true;
    int64_t stepPartition = 0;
    int64_t stepLength = 0;
    int64_t totalLength = 0;
    SplitVector<uint32_t> starts;
    int64_t modification = 1;
    mutable ThreadLocal<Cache> cache;
};
