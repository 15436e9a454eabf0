/*
 * Applies the same edits to a Partitioning and to a plain vector of starts, then compares the two.
 * insertText and randomEdits change both sides together, startsOf reads the object back in the
 * layout of the model, and modelPartition gives the expected answer to a lookup. The sides stay
 * comparable only while both have seen the same edits, so a direct edit on the object is paired
 * with one on the model. The cases centre on a total length of 2^32, where IsNarrow changes, on
 * shifts that are still pending, and on cached lookups, also from several threads.
 */
#include "PartitionModel.h"
#include "document/Partitioning.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

namespace {

// The smallest total that is no longer narrow; 2^32 - 1 still is. The cast has to come before the
// shift, because shifting a 32-bit int by 32 is undefined.
constexpr int64_t TwoTo32 = int64_t(1) << 32;

// The loop includes index Partitions(), whose position is the total length, so n partitions give n
// + 1 entries, just as in the model.
Starts startsOf(const Partitioning& p)
{
    Starts out;
    for (int64_t i = 0; i <= p.Partitions(); ++i)
        out.push_back(p.PositionFromPartition(i));
    return out;
}

// Text added inside a partition leaves its own start alone and moves the later ones, the total
// included: 5 added to partition 1 of {0, 10, 60, 100} gives {0, 10, 65, 105}. A negative delta
// removes text.
void insertText(Partitioning& p, Starts& model, int64_t partition, int64_t delta)
{
    p.InsertText(partition, delta);
    for (size_t i = size_t(partition) + 1; i < model.size(); ++i)
        model[i] += delta;
}

// Random edits that keep every partition non-empty, with lengths in [1, scale]; with batches,
// starts are also inserted several at a time.
void randomEdits(Partitioning& p, Starts& model, std::mt19937_64& random, int steps, int64_t scale,
                 bool batches = false)
{
    for (int step = 0; step < steps; ++step) {
        const int64_t n = int64_t(model.size()) - 1;
        const int64_t partition = int64_t(random() % uint64_t(n));
        const int64_t length = model[partition + 1] - model[partition];
        // Case 6 can only be drawn with batches; without them the draw stops at 5. Splitting holds
        // two of the cases, so the number of partitions tends to grow.
        switch (random() % (batches ? 7 : 6)) {
        case 0:
        case 1:
            if (length > 1) {
                // Strictly inside the partition, so both halves keep at least one position: for
                // [10, 20) the draw gives 11 to 19.
                const int64_t pos = model[partition] + 1 + int64_t(random() % uint64_t(length - 1));
                p.InsertPartition(partition + 1, pos);
                model.insert(model.begin() + partition + 1, pos);
            }
            break;
        case 2:
            // The start of partition 0 is fixed at 0 and cannot be removed. Capping the count at n
            // - partition keeps the last entry, the total, out of the removal.
            if (partition > 0) {
                const int64_t count = std::min<int64_t>(int64_t(random() % 2) + 1, n - partition);
                p.RemovePartitions(partition, count);
                model.erase(model.begin() + partition, model.begin() + partition + count);
            }
            break;
        case 3:
            insertText(p, model, partition, int64_t(random() % uint64_t(scale)) + 1);
            break;
        case 4:
            // Takes away 1 to length - 1, so at least one position is left.
            if (length > 1)
                insertText(p, model, partition, -int64_t(random() % uint64_t(length - 1)) - 1);
            break;
        case 6:
            if (length > 1) {
                // Several starts at once, sometimes more than one batch of words.
                const int64_t most = std::min<int64_t>(length - 1, random() % 4 == 0 ? 1200 : 8);
                std::vector<int64_t> positions;
                for (int64_t k = 1 + int64_t(random() % uint64_t(most)); k > 0; --k)
                    positions.push_back(model[partition] + 1 + int64_t(random() % uint64_t(length - 1)));
                // The draws can repeat and come in no order. Sorting and dropping duplicates gives
                // strictly ascending starts, without which a partition of the batch would be
                // empty.
                std::sort(positions.begin(), positions.end());
                positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
                p.InsertPartitions(partition + 1, positions.data(), int64_t(positions.size()));
                model.insert(model.begin() + partition + 1, positions.begin(), positions.end());
            }
            break;
        case 5:
            if (partition > 0) {
                // The start may move anywhere between its neighbours, exclusive of both, so
                // neither adjoining partition becomes empty: partition 1 of {0, 10, 60, 100} can
                // start at 1 to 59.
                const int64_t low = model[partition - 1] + 1;
                const int64_t high = model[partition + 1] - 1;
                if (high >= low) {
                    const int64_t pos = low + int64_t(random() % uint64_t(high - low + 1));
                    p.SetPartitionStartPosition(partition, pos);
                    model[partition] = pos;
                }
            }
        }
        // Lookups between edits exercise the cache, the neighbour steps and the search.
        const int64_t pos = int64_t(random() % uint64_t(model.back() + 2));
        // The position can be the total or one more, which both belong to the last partition. A
        // failing ASSERT leaves only this helper, so callers must check HasFatalFailure
        // afterwards.
        ASSERT_EQ(p.PartitionFromPosition(pos), modelPartition(model, pos)) << "step " << step << " pos " << pos;
    }
}

} // namespace

TEST(Partitioning, NewObjectHasOnePartitionOverItsLength)
{
    Partitioning p(100);
    EXPECT_EQ(p.Partitions(), 1);
    EXPECT_EQ(p.PositionFromPartition(1), 100);
    EXPECT_EQ(p.PositionFromPartition(5), 100);
    EXPECT_EQ(p.PositionFromPartition(-3), 0);
    // With a single partition, positions before the start and beyond the length must clamp to it
    // as well.
    for (int64_t pos : {-5, 0, 1, 50, 99, 100, 1000})
        EXPECT_EQ(p.PartitionFromPosition(pos), 0) << pos;
}

TEST(Partitioning, LookupsClampAtBothEnds)
{
    Partitioning p(100);
    p.InsertPartition(1, 10);
    p.InsertPartition(2, 60);
    EXPECT_EQ(p.PartitionFromPosition(100), 2);
    EXPECT_EQ(p.PartitionFromPosition(5000), 2);
    EXPECT_EQ(p.PartitionFromPosition(-1), 0);
    EXPECT_EQ(p.PositionFromPartition(3), 100);
    EXPECT_EQ(p.PositionFromPartition(4), 100);
    EXPECT_EQ(p.PositionFromPartition(-1), 0);
    // Out-of-range edits are ignored.
    p.InsertPartition(0, 5);
    // With three partitions, index 3 holds the total. A new start may be inserted there but not at
    // 4, while moving entry 3 or adding text to partition 3 is refused.
    p.InsertPartition(4, 90);
    p.RemovePartitions(0, 1);
    p.RemovePartitions(1, 0);
    p.SetPartitionStartPosition(0, 3);
    p.SetPartitionStartPosition(3, 3);
    p.InsertText(3, 10);
    p.InsertText(-1, 10);
    EXPECT_EQ(startsOf(p), (Starts{0, 10, 60, 100}));
}

TEST(Partitioning, CrossingTwoToThe32AndBackKeepsEveryStart)
{
    Partitioning p(1000);
    Starts model{0, 1000};
    // Produces 50 partitions of 20 positions each, with starts 0, 20, ... 980.
    for (int64_t i = 1; i < 50; ++i) {
        p.InsertPartition(i, i * 20);
        model.insert(model.begin() + i, i * 20);
    }
    ASSERT_TRUE(p.IsNarrow());
    // A pending step (typing in partition 30) exists when the switch happens.
    insertText(p, model, 30, 5);
    // The total is 1005 after the first insertion, so this brings it to exactly 2^32 - 1, the
    // largest narrow one.
    insertText(p, model, 10, TwoTo32 - 1005 - 1);
    EXPECT_TRUE(p.IsNarrow()); // total 2^32 - 1
    insertText(p, model, 40, 1);
    EXPECT_FALSE(p.IsNarrow()); // total exactly 2^32
    EXPECT_EQ(p.Length(), TwoTo32);
    EXPECT_EQ(startsOf(p), model);
    insertText(p, model, 20, TwoTo32 * 3);
    insertText(p, model, 45, 7);
    EXPECT_EQ(startsOf(p), model);
    // Probes both sides of a boundary, a start above 2^32 and the very last position, so a lookup
    // that dropped the high bits would give another partition.
    for (int64_t pos : {model[11] - 1, model[11], model[21] + 3, model[46], model.back() - 1})
        EXPECT_EQ(p.PartitionFromPosition(pos), modelPartition(model, pos)) << pos;

    // Undoes the two wide insertions, which leaves the total at exactly 2^32 and therefore still
    // wide; one position less makes it narrow again.
    insertText(p, model, 20, -TwoTo32 * 3);
    insertText(p, model, 45, -7);
    EXPECT_FALSE(p.IsNarrow());
    insertText(p, model, 40, -1); // back to 2^32 - 1
    EXPECT_TRUE(p.IsNarrow());
    EXPECT_EQ(startsOf(p), model);
    insertText(p, model, 12, -1000);
    EXPECT_EQ(startsOf(p), model);
}

TEST(Partitioning, RandomEditsAroundTwoToThe32MatchTheModel)
{
    // Lengths near 2^30 make the total cross 2^32 repeatedly in both directions.
    std::mt19937_64 random(20240117);
    // Starts 4096 below the switch, so a single insertion of up to 2^30 can cross it.
    Partitioning p(TwoTo32 - 4096);
    Starts model{0, TwoTo32 - 4096};
    bool sawWide = false;
    bool sawNarrowAgain = false;
    for (int round = 0; round < 40; ++round) {
        randomEdits(p, model, random, 50, int64_t(1) << 30);
        // randomEdits returns early on a mismatch, and going on would only report follow-up
        // failures.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(startsOf(p), model) << "round " << round;
        ASSERT_EQ(p.IsNarrow(), model.back() < TwoTo32);
        sawWide |= !p.IsNarrow();
        // Counts a narrow state only once a wide one has been seen, so the narrow start of the
        // test does not satisfy it.
        sawNarrowAgain |= sawWide && p.IsNarrow();
        // Pull the total back below 2^32 now and then.
        if (model.back() >= TwoTo32 && round % 3 == 2) {
            // Shortens partitions from the last to the first until the total is down to 2^32 -
            // 100. Each keeps at least one position, which randomEdits relies on, so one partition
            // may not be enough and the loop goes on to the one before.
            for (int64_t i = int64_t(model.size()) - 2; i >= 0 && model.back() >= TwoTo32 - 100; --i) {
                const int64_t len = model[i + 1] - model[i];
                const int64_t cut = std::min(len - 1, model.back() - (TwoTo32 - 100));
                if (cut > 0)
                    insertText(p, model, i, -cut);
            }
            ASSERT_EQ(startsOf(p), model);
        }
    }
    EXPECT_TRUE(sawWide);
    EXPECT_TRUE(sawNarrowAgain);
}

TEST(Partitioning, RandomEditsMatchTheModel)
{
    std::mt19937_64 random(99);
    Partitioning p(10);
    Starts model{0, 10};
    for (int round = 0; round < 30; ++round) {
        randomEdits(p, model, random, 300, 50);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(startsOf(p), model) << "round " << round;
    }
    // Guards against a run whose edits cancel out: with few partitions the comparisons above would
    // prove little.
    EXPECT_GT(model.size(), 50u);
}

TEST(Partitioning, StartsInsertedSeveralAtOnceMatchTheModelNarrowAndWide)
{
    // The same edits run once narrow and once wide. From 5000, 4000 steps adding at most 125 each
    // stay below 505000, so the first total cannot reach 2^32.
    for (const int64_t total : {int64_t(5000), TwoTo32 * 3}) {
        std::mt19937_64 random{uint64_t(total)};
        Partitioning p(total);
        Starts model{0, total};
        for (int round = 0; round < 20; ++round) {
            randomEdits(p, model, random, 200, total / 40, true);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_EQ(startsOf(p), model) << "round " << round;
        }
        EXPECT_EQ(p.IsNarrow(), total < TwoTo32);
        EXPECT_GT(model.size(), 1000u);
    }
}

TEST(Partitioning, EditBeforeAPendingShiftMovesItBackOrAppliesItForward)
{
    struct Case
    {
        int64_t firstLength;  // length of partitions 0 .. 3 (partition 4's start = 4 * this)
        int64_t stepAt;       // where the two first insertions go
        int64_t firstDelta;   // each of the two
    };
    // Partition 4 starts at or after the pending delta: walking back is allowed; a start
    // below the delta must be applied forward instead; a shift after partition 90 is always
    // applied forward.
    const Case cases[] = {{10, 10, 20}, {10, 10, 30}, {10, 90, 5}};
    // Partition 4 starts at 40. Two insertions of 20 leave a delta of 40, which that start can
    // still carry; two of 30 leave 60, which it cannot.
    for (const Case& c : cases) {
        Partitioning p(c.firstLength * 100);
        Starts model{0, c.firstLength * 100};
        for (int64_t i = 1; i < 100; ++i) {
            p.InsertPartition(i, i * c.firstLength);
            model.insert(model.begin() + i, i * c.firstLength);
        }
        insertText(p, model, c.stepAt, c.firstDelta);
        insertText(p, model, c.stepAt, c.firstDelta);
        // Moves the starts from partition 4 on, ahead of where the first two insertions went,
        // which forces the choice between the two directions.
        insertText(p, model, 3, 1);
        EXPECT_EQ(startsOf(p), model) << c.stepAt << " " << c.firstDelta;
        insertText(p, model, 50, -3);
        insertText(p, model, 2, 4);
        EXPECT_EQ(startsOf(p), model);
        // The shortest partition is number 50 with 10 - 3 = 7 positions, so a stride of 7 lands in
        // each partition at least once.
        for (int64_t pos = 0; pos <= model.back(); pos += 7)
            ASSERT_EQ(p.PartitionFromPosition(pos), modelPartition(model, pos)) << pos;
    }
}

TEST(Partitioning, SequentialLookupsForwardAndBackward)
{
    Partitioning p(0);
    Starts model{0};
    int64_t total = 0;
    for (int64_t i = 0; i < 1000; ++i) {
        // Lengths run through 1 to 7, so a sequential scan crosses boundaries at changing
        // distances, sometimes with each step.
        total += 1 + i % 7;
        if (i + 1 < 1000)
            model.push_back(total);
    }
    model.push_back(total);
    // The whole length has to exist before the starts are inserted, since they split it. The last
    // model entry is skipped below because the object already holds its total.
    p.InsertText(0, total);
    for (size_t i = 1; i + 1 < model.size(); ++i)
        p.InsertPartition(int64_t(i), model[i]);
    for (int64_t pos = 0; pos < total; ++pos)
        ASSERT_EQ(p.PartitionFromPosition(pos), modelPartition(model, pos)) << pos;
    for (int64_t pos = total - 1; pos >= 0; --pos)
        ASSERT_EQ(p.PartitionFromPosition(pos), modelPartition(model, pos)) << pos;
}

TEST(Partitioning, ThreadsReadWithTheirOwnCachesAndSeeEveryChange)
{
    Partitioning p(0);
    Starts model{0, 0};
    std::mt19937_64 random(5);
    // Each pass fills the empty last partition and, except in the final pass, appends a new empty
    // one that starts at the total. This ends with 2000 non-empty partitions.
    for (int i = 0; i < 2000; ++i) {
        const int64_t length = int64_t(random() % 30) + 2;
        p.InsertText(p.Partitions() - 1, length);
        model.back() += length;
        if (i + 1 < 2000) {
            p.InsertPartition(p.Partitions(), model.back());
            model.push_back(model.back());
        }
    }
    ASSERT_EQ(startsOf(p), model);
    for (int round = 0; round < 4; ++round) {
        std::atomic<int> failures{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t) {
            readers.emplace_back([&, t] {
                std::mt19937_64 local(t);
                // Thread t walks t, t + 3, t + 6 and so on, with a random jump at each tenth read,
                // so the threads look up different positions at the same time. Mismatches are only
                // counted here and asserted after the join.
                for (int i = 0; i < 3000; ++i) {
                    // Mostly sequential, sometimes jumping.
                    const int64_t pos = i % 10 == 0 ? int64_t(local() % uint64_t(model.back())) : (i * 3 + t) % model.back();
                    if (p.PartitionFromPosition(pos) != modelPartition(model, pos))
                        ++failures;
                }
            });
        }
        // The readers must be finished before the edits below, because neither the model nor this
        // test's access to the object is locked.
        for (std::thread& reader : readers)
            reader.join();
        EXPECT_EQ(failures, 0) << "round " << round;
        // A change between the rounds must invalidate every reader's cache.
        insertText(p, model, 7 + round, 11);
        p.InsertPartition(100, model[100] - 1);
        model.insert(model.begin() + 100, model[100] - 1);
    }
}
