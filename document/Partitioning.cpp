/*
 * Keeps the starts of consecutive partitions in one sorted array whose last entry is the total
 * length, and converts between positions and partition numbers. An edit inside a partition does
 * not rewrite the later starts; it records one pending shift, the step, which later edits extend,
 * move or apply. Structural changes first carry the step past the entries they touch, so that
 * those hold true starts. Each change also raises the modification counter, which outdates every
 * thread's cache, and then usually stamps the calling thread's cache with the place just edited.
 */
#include "document/Partitioning.h"

#include <algorithm>

namespace {
// The last entry stores the total itself, so a total of exactly 2^32 already needs two words.
constexpr int64_t WideFrom = int64_t(1) << 32;
}

Partitioning::Partitioning(int64_t total)
{
    Reset(total);
}

// The width must be settled before the entries go in, because InsertEntry writes one or two words
// depending on it.
void Partitioning::Reset(int64_t total)
{
    ++modification;
    stepPartition = 0;
    stepLength = 0;
    totalLength = total;
    narrow = total < WideFrom;
    starts.DeleteAll();
    InsertEntry(0, 0);
    InsertEntry(1, total);
}

void Partitioning::SetStored(int64_t i, int64_t value) noexcept
{
    if (narrow) {
        starts.SetValueAt(int(i), uint32_t(value));
    } else {
        starts.SetValueAt(int(2 * i), uint32_t(uint64_t(value)));
        starts.SetValueAt(int(2 * i + 1), uint32_t(uint64_t(value) >> 32));
    }
}

void Partitioning::InsertEntry(int64_t i, int64_t value)
{
    if (narrow) {
        starts.InsertValue(int(i), 1, uint32_t(value));
    } else {
        const uint32_t words[2] = {uint32_t(uint64_t(value)), uint32_t(uint64_t(value) >> 32)};
        starts.InsertFromArray(int(2 * i), words, 2);
    }
}

void Partitioning::DeleteEntries(int64_t i, int64_t count)
{
    if (narrow)
        starts.DeleteRange(int(i), int(count));
    else
        starts.DeleteRange(int(2 * i), int(2 * count));
}

void Partitioning::RangeAddDelta(int64_t first, int64_t last, int64_t delta) noexcept
{
    if (narrow) {
        // Stored values stay within [0, 2^32) while narrow, so wrapping 32-bit arithmetic
        // gives the exact result.
        starts.RangeAddDelta(int(first), int(last + 1), uint32_t(uint64_t(delta)));
        return;
    }
    // A carry or borrow can cross from the low word into the high one, so each value is rebuilt as
    // a whole instead of adding to the raw words.
    for (int64_t i = first; i <= last; ++i)
        SetStored(i, Stored(i) + delta);
}

// Moves the step forward to upTo and never backward. With stored starts 0, 10, 20, 30 and a step
// of 5 after entry 0, ApplyStep(1) stores 15 in entry 1 and leaves entries 2 and 3 pending.
void Partitioning::ApplyStep(int64_t upTo) noexcept
{
    const int64_t n = Partitions();
    if (upTo > stepPartition) {
        if (stepLength != 0)
            RangeAddDelta(stepPartition + 1, upTo < n ? upTo : n, stepLength);
        stepPartition = upTo;
    }
    // No entry lies after the last one, so the shift is used up and the next InsertText may place
    // a new step anywhere.
    if (upTo >= n) {
        stepPartition = n;
        stepLength = 0;
    }
}

void Partitioning::Widen()
{
    // Each word i moves to word 2i with a zero high word; stored values do not change.
    const int entries = starts.Length();
    starts.InsertValue(entries, entries, 0);
    // Runs from the back because word i lands at 2i and 2i + 1; going forward would overwrite
    // words not yet read.
    for (int i = entries - 1; i >= 0; --i) {
        const uint32_t word = starts.ValueAt(i);
        starts.SetValueAt(2 * i + 1, 0);
        starts.SetValueAt(2 * i, word);
    }
    narrow = false;
}

void Partitioning::Narrow()
{
    // With a negative step pending, stored values exceed the true starts and may not fit 32 bits.
    // Once it is applied, no start exceeds the total, so the high words are zero and can be
    // dropped.
    ApplyStep(Partitions());
    const int entries = starts.Length() / 2;
    for (int i = 0; i < entries; ++i)
        starts.SetValueAt(i, starts.ValueAt(2 * i));
    starts.DeleteRange(entries, entries);
    narrow = true;
}

// A new cache has modification 0 while the counter starts at 1, so it cannot hit before it is
// filled.
Partitioning::Cache* Partitioning::LocalCache() const
{
    return cache.local([this] {
        Cache* made = new Cache;
        made->owner = this;
        return made;
    });
}

void Partitioning::StampCache(int64_t partition, int64_t start) const
{
    Cache* c = LocalCache();
    c->modification = modification;
    c->partition = partition;
    c->start = start;
    c->end = -1;
}

int64_t Partitioning::PositionFromPartition(int64_t p) const noexcept
{
    const int64_t n = Partitions();
    if (p < 0)
        p = 0;
    else if (p > n)
        p = n;
    return Stored(p) + (p > stepPartition ? stepLength : 0);
}

template <class StoredValue>
int64_t Partitioning::searchStarts(StoredValue stored, int64_t lower, int64_t upper, int64_t pos) const noexcept
{
    const int64_t split = stepPartition;
    const int64_t shift = stepLength;
    while (lower < upper) {
        // Rounds up so that lower = middle always advances; with lower 0 and upper 1, rounding
        // down would repeat middle 0 forever.
        const int64_t middle = (lower + upper + 1) >> 1;
        const int64_t start = stored(middle) + (middle > split ? shift : 0);
        if (pos < start) {
            upper = middle - 1;
        } else {
            lower = middle;
            if (pos == start)
                break;
        }
    }
    return lower;
}

int64_t Partitioning::PartitionFromPosition(int64_t pos) const
{
    if (pos <= 0)
        return 0;
    Cache* c = LocalCache();
    const bool valid = c->modification == modification;
    if (valid && c->start != -1 && c->end != -1 && c->start <= pos && pos < c->end)
        return c->partition;
    const int64_t n = Partitions();
    if (n <= 0)
        return 0;

    if (valid) {
        // The cached partition missed: try its neighbours before searching. A position further
        // away searches the whole range, whose first levels stay in the processor's caches
        // from one lookup to the next.
        bool test = false;
        if (c->end == -1)
            c->end = PositionFromPartition(c->partition + 1);
        if (pos == c->end) {
            // The next partition begins here: step forward.
            if (c->partition < n - 1) {
                c->partition += 1;
                c->start = c->end;
                c->end = -1;
                c->modification = modification;
            }
            test = true;
        } else if (pos < c->end) {
            if (c->start == -1)
                c->start = PositionFromPartition(c->partition);
            if (pos == c->start - 1 && c->partition > 0) {
                // One position before the cached start: step backward.
                c->partition -= 1;
                c->end = c->start;
                c->start = -1;
                c->modification = modification;
                test = true;
            } else {
                test = pos >= c->start;
            }
        }
        // An empty partition has start equal to end and holds no position, so stepping onto one
        // falls through to the search.
        if (test) {
            if (c->start == -1)
                c->start = PositionFromPartition(c->partition);
            if (c->end == -1)
                c->end = PositionFromPartition(c->partition + 1);
            if (c->start < c->end)
                return c->partition;
        }
    }

    if (pos >= totalLength)
        return n - 1;
    int64_t lower = 0;
    int64_t upper = n - 1; // pos < Length(), so the answer is at most n - 1
    int contiguous = 0;
    const uint32_t* words = narrow ? starts.SegmentAt(0, contiguous) : nullptr;
    if (words && upper < contiguous) {
        // The usual case: narrow entries with the gap after the searched range, read directly.
        lower = searchStarts([words](int64_t i) { return int64_t(words[i]); }, lower, upper, pos);
    } else {
        lower = searchStarts([this](int64_t i) { return Stored(i); }, lower, upper, pos);
    }
    // Only the partition number is kept; its bounds are computed when a later lookup needs them.
    c->modification = modification;
    c->partition = lower;
    c->start = -1;
    c->end = -1;
    return lower;
}

void Partitioning::InsertPartition(int64_t p, int64_t pos)
{
    if (p < 1 || p > Partitions())
        return;
    ++modification;
    // Entry p must lie within the applied part, since pos is stored as a true start with no step
    // subtracted.
    if (stepPartition < p)
        ApplyStep(p);
    // The new entry pushes the applied ones up by one: with the step at 3, inserting at 2 makes
    // entries 0 to 4 the applied ones.
    ++stepPartition;
    InsertEntry(p, pos);
    StampCache(p, pos);
}

void Partitioning::InsertPartitions(int64_t p, const int64_t* positions, int64_t count)
{
    if (p < 1 || p > Partitions() || count <= 0)
        return;
    ++modification;
    if (stepPartition < p)
        ApplyStep(p);
    stepPartition += count;
    // The entries go in through a small array of words, so the gap moves once per batch.
    constexpr int64_t Batch = 512;
    uint32_t words[2 * Batch];
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(Batch, count - done);
        const int64_t* from = positions + done;
        if (narrow) {
            for (int64_t k = 0; k < n; ++k)
                words[k] = uint32_t(from[k]);
            starts.InsertFromArray(int(p + done), words, int(n));
        } else {
            for (int64_t k = 0; k < n; ++k) {
                words[2 * k] = uint32_t(uint64_t(from[k]));
                words[2 * k + 1] = uint32_t(uint64_t(from[k]) >> 32);
            }
            starts.InsertFromArray(int(2 * (p + done)), words, int(2 * n));
        }
        done += n;
    }
    StampCache(p + count - 1, positions[count - 1]);
}

void Partitioning::RemovePartitions(int64_t p, int64_t count)
{
    const int64_t n = Partitions();
    if (count <= 0 || p < 1 || p >= n)
        return;
    // Keeps the final entry, which holds the length.
    if (count > n - p)
        count = n - p;
    ++modification;
    const int64_t last = p + count - 1;
    if (last > stepPartition)
        ApplyStep(last);
    stepPartition -= count;
    DeleteEntries(p, count);
    // When the removal reached the end, p now equals Partitions(); clamping then makes both cached
    // bounds the length, an empty range that is never returned as a hit.
    StampCache(p, -1);
}

void Partitioning::InsertText(int64_t p, int64_t delta)
{
    const int64_t n = Partitions();
    if (p < 0 || p >= n)
        return;
    ++modification;
    const int64_t newTotal = totalLength + delta;
    // Widens before any start grows, while all stored values still fit one word.
    if (delta > 0 && narrow && newTotal >= WideFrom)
        Widen();
    totalLength = newTotal;

    if (stepLength == 0) {
        stepPartition = p;
        stepLength = delta;
    } else if (p >= stepPartition) {
        // With stored starts 0, 10, 20, 30 and a step of 5 after entry 0, adding 3 to partition 1
        // stores 15 in entry 1 and raises the step to 8, giving 0, 15, 28, 38.
        ApplyStep(p);
        stepLength += delta;
    } else {
        // The edit lies before the pending shift: walk back over the entries between them
        // when that is shorter than applying the shift to the end, and only when no stored
        // value would become negative.
        const int64_t mid = (p + n) >> 1;
        // Starts ascend, so testing entry p + 1 covers the rest. With p 2, the step at 4 and 100
        // partitions, mid is 51 and two entries are rewritten instead of 96.
        if (stepPartition < mid && Stored(p + 1) >= stepLength) {
            RangeAddDelta(p + 1, stepPartition, -stepLength);
            stepLength += delta;
            stepPartition = p;
        } else {
            ApplyStep(n);
            stepPartition = p;
            stepLength = delta;
        }
    }

    // Comes after the step is recorded, because Narrow applies the pending shift to reach the new
    // starts.
    if (delta < 0 && !narrow && totalLength < WideFrom)
        Narrow();
    StampCache(p, -1);
}

void Partitioning::SetPartitionStartPosition(int64_t p, int64_t pos)
{
    // Entry 0 is always 0 and the last entry is always the length: only inner starts move.
    if (p <= 0 || p >= Partitions())
        return;
    // Entry p must be outside the pending shift, or the step would be added to pos on reading. The
    // order of starts is not checked: the caller keeps pos between the neighbouring starts, as the
    // binary search relies on it.
    if (p > stepPartition)
        ApplyStep(p);
    ++modification;
    SetStored(p, pos);
    StampCache(p, pos);
}
