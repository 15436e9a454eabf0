/*
 * Keeps the starts of very many partitions and answers lookups both ways, from partition to
 * position and back. Until ConvertToSkip runs, calls go straight to one Partitioning; afterwards a
 * lookup finds a block through the two coarse partitionings and works through one-byte steps from
 * its exact start. Edits have to change the steps, the count and both coarse partitionings
 * together. Compact lookups leave their answer in a per-thread cache, which holds only for the
 * modification count it was stamped with, so an edit must raise the counter before it stamps.
 */
#include "document/SkipPartition.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool fitsStep(int64_t d) noexcept
{
    // A zero step would read as "first of a block", so only 1..255 is stored as a byte.
    return d >= 1 && d <= SkipPartition::MaxStep;
}

// With SSE2, the sum of absolute differences against zero adds each group of eight bytes into a
// 64-bit lane, so bytes cannot overflow. The scalar loop takes the tail of fewer than 16 bytes, or
// the whole run without SSE2.
int64_t sumBytes(const uint8_t* bytes, int length) noexcept
{
    int64_t sum = 0;
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes = _mm_setzero_si128();
    for (; length - i >= 16; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        lanes = _mm_add_epi64(lanes, _mm_sad_epu8(block, zero)); // two 64-bit partial sums
    }
    sum = _mm_cvtsi128_si64(lanes) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes));
#endif
    for (; i < length; ++i)
        sum += bytes[i];
    return sum;
}

} // namespace

SkipPartition::SkipPartition(int64_t length)
{
    Reset(length);
}

SkipPartition::~SkipPartition() = default;

// Dropping blockFirsts is what returns the object to the plain form, since IsCompact tests only
// that pointer.
void SkipPartition::Reset(int64_t length)
{
    ++modification;
    blockFirsts.reset();
    blockStarts = std::make_unique<Partitioning>(length);
    steps.DeleteAll();
    count = 1;
}

// A new cache carries modification 0 while the counter starts at 1 and only rises, so it cannot
// match before its first stamp.
SkipPartition::Cache* SkipPartition::LocalCache() const
{
    return cache.local([this] {
        Cache* made = new Cache;
        made->owner = this;
        return made;
    });
}

void SkipPartition::StampCache(int64_t block, int64_t first, int64_t partition, int64_t start) const
{
    Cache* c = LocalCache();
    c->modification = modification;
    c->block = block;
    c->blockFirst = first;
    c->partition = partition;
    c->start = start;
}

// Adds the steps [from, to). The bytes may lie in more than one contiguous piece, so each round
// takes what one piece offers and asks again from there.
int64_t SkipPartition::SumSteps(int64_t from, int64_t to) const noexcept
{
    int64_t sum = 0;
    while (from < to) {
        int contiguous = 0;
        const uint8_t* bytes = steps.SegmentAt(int(from), contiguous);
        if (!bytes)
            break;
        const int take = int(std::min<int64_t>(contiguous, to - from));
        sum += sumBytes(bytes, take);
        from += take;
    }
    return sum;
}

// The step of f itself is left out because blockStart(b) already includes it. With a block start
// of 100 and steps 5 and 7 after it, partition f + 2 starts at 112.
int64_t SkipPartition::StartInBlock(int64_t b, int64_t f, int64_t p) const
{
    if (p < 0)
        p = 0;
    if (p >= count)
        return blockStart(b + 1); // the total length at the end
    return blockStart(b) + (p > f ? SumSteps(f + 1, p + 1) : 0);
}

// Here b must be the block of p. A zero step at p + 1 means that the next block begins there, and
// past the last block blockStart gives the total length.
int64_t SkipPartition::NextStart(int64_t p, int64_t b, int64_t start) const
{
    if (p + 1 < count) {
        if (const int s = step(p + 1))
            return start + s;
    }
    return blockStart(b + 1);
}

// A nonzero step can be subtracted even when p begins a block, because such a partition may still
// store its distance from p - 1. Only a zero step or p == count needs the block lookup.
int64_t SkipPartition::PreviousStart(int64_t p, int64_t start) const
{
    if (p <= 0)
        return 0;
    if (p < count) {
        if (const int s = step(p))
            return start - s;
    }
    const int64_t b = blockOf(p - 1);
    return StartInBlock(b, blockFirst(b), p - 1);
}

SkipPartition::Place SkipPartition::Locate(int64_t p) const
{
    const Cache* c = LocalCache();
    if (c->modification == modification && c->partition == p)
        return {c->block, c->blockFirst, c->start};
    const int64_t b = blockOf(p);
    const int64_t f = blockFirst(b);
    return {b, f, StartInBlock(b, f, p)};
}

// Out-of-range p is clamped in the compact form; p == count gives the total length.
int64_t SkipPartition::PositionFromPartition(int64_t p) const
{
    if (!IsCompact())
        return blockStarts->PositionFromPartition(p);
    if (p < 0)
        p = 0;
    else if (p > count)
        p = count;
    const Cache* c = LocalCache();
    if (c->modification == modification) {
        // The cached partition and its two neighbours are answered without a lookup.
        if (p == c->partition)
            return c->start;
        if (p == c->partition + 1) {
            const int64_t next = NextStart(c->partition, c->block, c->start);
            if (p < count) {
                // Walking forward: the cache follows, so the next step is O(1) again.
                // (A block may begin with a stored step, so ask the coarse partitioning.)
                const bool beginsBlock = blockFirst(c->block + 1) == p;
                StampCache(beginsBlock ? c->block + 1 : c->block, beginsBlock ? p : c->blockFirst, p, next);
            }
            return next;
        }
        if (p == c->partition - 1)
            return PreviousStart(c->partition, c->start);
    }
    const int64_t b = blockOf(p);
    const int64_t f = blockFirst(b);
    const int64_t start = StartInBlock(b, f, p);
    StampCache(b, f, p, start);
    return start;
}

int64_t SkipPartition::PartitionFromPosition(int64_t pos) const
{
    if (!IsCompact())
        return blockStarts->PartitionFromPosition(pos);
    if (pos <= 0)
        return 0;
    const Cache* c = LocalCache();
    // The cache may hold partition == count, stamped by a query for the end. That is no partition
    // to return, hence the check against count.
    if (c->modification == modification && pos >= c->start && c->partition < count) {
        // Sequential lookups: the cached partition or the one after it.
        const int64_t next = NextStart(c->partition, c->block, c->start);
        if (pos < next)
            return c->partition;
        if (c->partition + 1 < count) {
            const int64_t following = c->partition + 1;
            const bool beginsBlock = blockFirst(c->block + 1) == following;
            const int64_t block = beginsBlock ? c->block + 1 : c->block;
            const int64_t first = beginsBlock ? following : c->blockFirst;
            if (pos < NextStart(following, block, next)) {
                StampCache(block, first, following, next);
                return following;
            }
        }
    }
    const int64_t b = blockStarts->PartitionFromPosition(pos);
    const int64_t f = blockFirst(b);
    int64_t start = blockStart(b);
    int64_t answer = f;
    // With a block start of 100 and steps 5 and 7, position 107 passes 105 and stops before 112,
    // so the answer is f + 1 and the cached start is 105. A zero step marks the next block or the
    // spare byte.
    if (pos > start) {
        // Walk the steps of this one block.
        for (int64_t k = f + 1;; ++k) {
            if (k >= count) {
                answer = count - 1;
                break;
            }
            const int s = step(k);
            if (s == 0) {
                answer = k - 1;
                break;
            }
            const int64_t next = start + s;
            if (pos < next) {
                answer = k - 1;
                break;
            }
            start = next;
            if (pos == next) {
                answer = k;
                break;
            }
        }
    }
    StampCache(b, f, answer, start);
    return answer;
}

// Builds the compact form by one pass over the plain starts. For starts 0, 10, 20, 600 the last
// distance of 580 does not fit a byte, so partition 3 begins block 1 with the exact start 600 and
// a zero step.
void SkipPartition::ConvertToSkip()
{
    std::unique_ptr<Partitioning> plain = std::move(blockStarts);
    const int64_t n = plain->Partitions();
    auto firsts = std::make_unique<Partitioning>(n);
    auto positions = std::make_unique<Partitioning>(plain->Length());
    steps.DeleteAll();
    // The spare byte stays behind the last partition, so step(count) can be read and gives 0. The
    // loop inserts in front of it.
    steps.InsertValue(0, 2, 0); // partition 0 and the spare
    int64_t blocks = 1;
    int64_t first = 0;
    int64_t previous = 0;
    for (int64_t j = 1; j < n; ++j) {
        const int64_t start = plain->PositionFromPartition(j);
        const int64_t d = start - previous;
        if (!fitsStep(d) || j - first >= BlockSpan) {
            firsts->InsertPartition(blocks, j);
            positions->InsertPartition(blocks, start);
            ++blocks;
            first = j;
        }
        // A block begun only because of BlockSpan keeps its real step here, so a nonzero byte does
        // not prove that a partition lies inside a block.
        steps.InsertValue(int(j), 1, fitsStep(d) ? uint8_t(d) : 0);
        previous = start;
    }
    count = n;
    blockFirsts = std::move(firsts);
    blockStarts = std::move(positions);
}

// In the compact form, partition 0 is fixed at position 0, so p must be 1 to count; other values
// are ignored.
void SkipPartition::InsertPartition(int64_t p, int64_t pos)
{
    if (!IsCompact()) {
        ++modification;
        blockStarts->InsertPartition(p, pos);
        if (blockStarts->Partitions() >= CompactFrom)
            ConvertToSkip();
        return;
    }
    if (p <= 0 || p > count)
        return;
    // Partition p - 1 gives the block that receives the new partition.
    const Place before = Locate(p - 1);
    int64_t b = before.block;
    int64_t f = before.first;
    const int64_t previous = before.start;
    // The length of blockFirsts equals the number of partitions. Block b gains one, which moves
    // the first index of every later block up by one.
    blockFirsts->InsertText(b, 1);

    const int64_t d = pos - previous;
    const int moved = step(p); // the step of the partition that becomes p + 1
    if (!fitsStep(d)) {
        steps.InsertValue(int(p), 1, 0);
        ++b;
        blockFirsts->InsertPartition(b, p);
        blockStarts->InsertPartition(b, pos);
        f = p;
    } else {
        steps.InsertValue(int(p), 1, uint8_t(d));
        if (moved != 0)
            steps.SetValueAt(int(p + 1), uint8_t(previous + moved - pos));
        // Appending to a block whose first partition is 0 reaches this at p = 32, which begins the
        // next block and keeps its stored step.
        if (p - f >= BlockSpan) {
            ++b;
            blockFirsts->InsertPartition(b, p);
            blockStarts->InsertPartition(b, pos);
            f = p;
        }
    }
    ++count;
    ++modification;
    StampCache(b, f, p, pos);
}

void SkipPartition::InsertText(int64_t p, int64_t delta)
{
    if (!IsCompact()) {
        ++modification;
        blockStarts->InsertText(p, delta);
        return;
    }
    if (p < 0 || p >= count)
        return;
    const Place at = Locate(p); // typing at one place finds p in the cache
    ++modification;
    // Must be read before blockStarts moves: if p + 1 begins the next block, its start would
    // otherwise include delta twice.
    const int64_t next = NextStart(p, at.block, at.start) + delta;
    const int h = step(p + 1);
    blockStarts->InsertText(at.block, delta); // every later block moves
    if (h != 0) {
        // Partition p + 1 is stored as a step from p: the step changes by delta. A step that
        // no longer fits makes p + 1 begin a block. (When p + 1 already begins block b + 1,
        // that block's start has moved with the text.)
        const int64_t s = h + delta;
        const bool beginsNextBlock = blockFirst(at.block + 1) == p + 1;
        // A step of 250 grown by 10 no longer fits a byte, and a step of 3 shrunk by 3 would
        // become 0; both take the other branch.
        if (fitsStep(s)) {
            steps.SetValueAt(int(p + 1), uint8_t(s));
        } else {
            steps.SetValueAt(int(p + 1), 0);
            if (!beginsNextBlock) {
                blockFirsts->InsertPartition(at.block + 1, p + 1);
                blockStarts->InsertPartition(at.block + 1, next);
            }
        }
    }
    StampCache(at.block, at.first, p, at.start);
}

// In the compact form, everything about v and p - 1 is looked up before the first deletion, since
// indexes and steps no longer agree until the end. Partitions left over from a removed block join
// the block of p - 1, so a block can grow longer than BlockSpan.
void SkipPartition::RemovePartitions(int64_t p, int64_t n)
{
    ++modification;
    if (!IsCompact()) {
        blockStarts->RemovePartitions(p, n);
        return;
    }
    if (p <= 0 || p >= count || n <= 0)
        return;
    if (n > count - p)
        n = count - p;
    const int64_t v = p + n; // the first partition kept after the range
    const int64_t bv = blockOf(v);
    const int64_t fv = blockFirst(bv);
    const int64_t sv = StartInBlock(bv, fv, v);
    const int64_t bp = blockOf(p);
    const int64_t fp = blockFirst(bp);
    const int64_t bPrevious = blockOf(p - 1);
    const int64_t previous = StartInBlock(bPrevious, blockFirst(bPrevious), p - 1);
    // Blocks firstInside .. firstAfter - 1 begin inside the removed range.
    const int64_t firstInside = p == fp ? bp : bp + 1;
    const int64_t firstAfter = std::max(fv == v ? bv : bv + 1, firstInside);
    const int stepOfV = step(v);

    steps.DeleteRange(int(p), int(n));
    count -= n;
    if (firstAfter > firstInside) {
        blockFirsts->RemovePartitions(firstInside, firstAfter - firstInside);
        blockStarts->RemovePartitions(firstInside, firstAfter - firstInside);
    }
    // firstInside - 1 is now the block of partition p - 1.
    blockFirsts->InsertText(firstInside - 1, -n);

    // With starts 100, 120, 150, removing the middle one turns the step of 30 into 50. A zero step
    // needs no change: v begins a block with an exact start, or is the spare.
    if (stepOfV != 0) {
        // v (now p) was stored as a step from v - 1: restate it from p - 1.
        const int64_t d = sv - previous;
        if (fv == v || fitsStep(d)) {
            steps.SetValueAt(int(p), fitsStep(d) ? uint8_t(d) : 0);
        } else {
            steps.SetValueAt(int(p), 0);
            blockFirsts->InsertPartition(firstInside, p);
            blockStarts->InsertPartition(firstInside, sv);
        }
    }
}

// In the compact form, partition 0 and the end are refused, as neither has a start that can be
// taken out.
void SkipPartition::SetPartitionStartPosition(int64_t p, int64_t pos)
{
    if (!IsCompact()) {
        ++modification;
        blockStarts->SetPartitionStartPosition(p, pos);
        return;
    }
    if (p <= 0 || p >= count)
        return;
    RemovePartitions(p, 1);
    InsertPartition(p, pos);
}
