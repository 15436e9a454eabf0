#include "PartitionModel.h"
#include "document/SkipPartition.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// A partition built by appending partitions of the given lengths one after another, as a
// container does while it is filled from the start.
void append(SkipPartition& p, Starts& model, int64_t length)
{
    const int64_t n = int64_t(model.size()) - 1;
    p.InsertText(n - 1, length);
    model.back() += length;
    if (model[n] - model[n - 1] > length) { // the old last partition was not empty: split it
        p.InsertPartition(n, model[n] - length);
        model.insert(model.end() - 1, model[n] - length);
    }
}

// Starts with one partition of the first length, then appends the others.
void build(SkipPartition& p, Starts& model, const std::vector<int64_t>& lengths)
{
    p.Reset(lengths.front());
    model = {0, lengths.front()};
    model.reserve(lengths.size() + 2000);
    for (size_t i = 1; i < lengths.size(); ++i)
        append(p, model, lengths[i]);
}

std::vector<int64_t> randomLengths(size_t count, uint64_t seed, int64_t maximum)
{
    std::mt19937_64 random(seed);
    std::vector<int64_t> lengths(count);
    for (int64_t& length : lengths)
        length = 1 + int64_t(random() % uint64_t(maximum));
    return lengths;
}

// Adds delta to every start after partition q (a plain loop: the model has a million entries).
void shiftAfter(Starts& model, int64_t q, int64_t delta)
{
    int64_t* starts = model.data();
    const int64_t size = int64_t(model.size());
    for (int64_t i = q + 1; i < size; ++i)
        starts[i] += delta;
}

Starts startsOf(const SkipPartition& p)
{
    Starts out;
    out.reserve(size_t(p.Partitions()) + 1);
    for (int64_t i = 0; i <= p.Partitions(); ++i)
        out.push_back(p.PositionFromPartition(i));
    return out;
}

// Checks the partitions around p and a few random ones, both directions of lookup.
void spotCheck(const SkipPartition& p, const Starts& model, int64_t around, std::mt19937_64& random)
{
    const int64_t n = int64_t(model.size()) - 1;
    ASSERT_EQ(p.Partitions(), n);
    std::vector<int64_t> probes;
    for (int64_t d = -3; d <= 3; ++d)
        probes.push_back(std::clamp<int64_t>(around + d, 0, n));
    for (int i = 0; i < 8; ++i)
        probes.push_back(int64_t(random() % uint64_t(n + 1)));
    for (int i = 0; i < 4; ++i) {
        const int64_t pos = int64_t(random() % uint64_t(model.back() + 1));
        ASSERT_EQ(p.PartitionFromPosition(pos), modelPartition(model, pos)) << "position " << pos;
    }
    for (int64_t q : probes) {
        ASSERT_EQ(p.PositionFromPartition(q), model[q]) << "partition " << q;
        if (q < n) {
            ASSERT_EQ(p.PartitionFromPosition(model[q]), q) << "start of " << q;
            ASSERT_EQ(p.PartitionFromPosition(model[q + 1] - 1), q) << "end of " << q;
        }
    }
}

} // namespace

TEST(SkipPartition, ConvertsAtItsThresholdKeepsEveryStartAndFollowsRandomEdits)
{
    // Steps of 1..300 give byte steps, 255/256 edges and block starts for long steps.
    std::vector<int64_t> lengths = randomLengths(SkipPartition::CompactFrom, 77, 300);
    lengths[1000] = 255;
    lengths[1001] = 256;
    SkipPartition p;
    Starts model;
    lengths.pop_back();
    build(p, model, lengths);
    ASSERT_FALSE(p.IsCompact());
    const Starts before = startsOf(p);
    ASSERT_EQ(before, model);
    append(p, model, 17); // the 1,024,000th partition
    ASSERT_TRUE(p.IsCompact());
    EXPECT_EQ(p.Partitions(), SkipPartition::CompactFrom);
    Starts after = startsOf(p);
    EXPECT_EQ(after, model);
    after.pop_back();
    after.pop_back();
    EXPECT_TRUE(std::equal(before.begin(), before.end() - 1, after.begin()));
    // Lookups by position inside partitions and beyond the end.
    for (int64_t q = 0; q < p.Partitions(); q += 997)
        ASSERT_EQ(p.PartitionFromPosition(model[q] + (model[q + 1] - model[q]) / 2), q);
    EXPECT_EQ(p.PartitionFromPosition(model.back()), p.Partitions() - 1);
    EXPECT_EQ(p.PartitionFromPosition(model.back() + 100), p.Partitions() - 1);

    // Random edits in the compact form, mostly near a moving point as typing does.
    std::mt19937_64 random(8);
    int64_t hot = int64_t(model.size()) / 2;
    for (int step = 0; step < 1000; ++step) {
        const int64_t n = int64_t(model.size()) - 1;
        if (random() % 8 == 0)
            hot = int64_t(random() % uint64_t(n));
        const int64_t q = std::clamp<int64_t>(hot + int64_t(random() % 64) - 32, 0, n - 1);
        const int64_t length = model[q + 1] - model[q];
        switch (random() % 6) {
        case 0:
        case 1:
            if (length > 1) {
                const int64_t pos = model[q] + 1 + int64_t(random() % uint64_t(length - 1));
                p.InsertPartition(q + 1, pos);
                model.insert(model.begin() + q + 1, pos);
            }
            break;
        case 2:
            if (q > 0) {
                const int64_t count = std::min<int64_t>(random() % 3 == 0 ? int64_t(random() % 80) + 1 : 1, n - q);
                p.RemovePartitions(q, count);
                model.erase(model.begin() + q, model.begin() + q + count);
            }
            break;
        case 3:
        case 4: {
            // Typing or deleting inside a partition.
            int64_t delta = int64_t(random() % 300) + 1;
            if (random() % 2)
                delta = -std::min(delta, length - 1);
            p.InsertText(q, delta);
            shiftAfter(model, q, delta);
            break;
        }
        default:
            if (q > 0 && model[q + 1] - model[q - 1] > 2) {
                const int64_t pos = model[q - 1] + 1 + int64_t(random() % uint64_t(model[q + 1] - model[q - 1] - 1));
                p.SetPartitionStartPosition(q, pos);
                model[q] = pos;
            }
        }
        spotCheck(p, model, q, random);
        ASSERT_FALSE(HasFatalFailure()) << "step " << step;
    }
    EXPECT_EQ(startsOf(p), model);
}

TEST(SkipPartition, CompactFormBlocksFollowStepsAndAppending)
{
    // Partitions of length 2: after the switch a block begins at every multiple of 32.
    SkipPartition p;
    Starts model;
    build(p, model, std::vector<int64_t>(SkipPartition::CompactFrom, 2));
    ASSERT_TRUE(p.IsCompact());
    int64_t blocks = p.Blocks();
    EXPECT_EQ(blocks, SkipPartition::CompactFrom / 32);
    std::mt19937_64 random(1);

    // Growing a partition so that the next step passes 255 makes the next one begin a block;
    // shrinking it again keeps that block.
    const int64_t q = 20000 * 32 + 10;
    p.InsertText(q, 300);
    shiftAfter(model, q, 300);
    EXPECT_EQ(p.Blocks(), ++blocks);
    p.InsertText(q, -300);
    shiftAfter(model, q, -300);
    EXPECT_EQ(p.Blocks(), blocks);
    spotCheck(p, model, q, random);

    // Removals, from the highest region down so that the block layout below stays as built.
    struct Removal
    {
        int64_t first;
        int64_t count;
        int64_t blockChange;
    };
    const Removal removals[] = {
        {400 * 32 - 10, 20, -1}, // one block first inside, the new step 42 fits
        {300 * 32 + 5, 27, 0},   // up to a block first, which keeps its block
        {200 * 32 + 2, 150, -3}, // four firsts inside, new step 302: one of them is reused
        {100 * 32 + 4, 20, 0},   // inside one block, new step 42 fits
    };
    for (const Removal& r : removals) {
        p.RemovePartitions(r.first, r.count);
        model.erase(model.begin() + r.first, model.begin() + r.first + r.count);
        blocks += r.blockChange;
        EXPECT_EQ(p.Blocks(), blocks) << r.first;
        spotCheck(p, model, r.first, random);
    }

    // Walking positions forward and reading the following start, as a run container's
    // StartRun/EndRun do, across blocks that begin with a stored step.
    for (int64_t pos = model[50000]; pos < model[50200]; ++pos) {
        const int64_t q = p.PartitionFromPosition(pos);
        ASSERT_EQ(q, modelPartition(model, pos));
        ASSERT_EQ(p.PositionFromPartition(q + 1), model[q + 1]);
        ASSERT_EQ(p.PositionFromPartition(q), model[q]);
    }
    EXPECT_EQ(p.PositionFromPartition(p.Partitions()), model.back());

    // Appending: the last block is full (32 partitions), so the next partition begins one.
    append(p, model, 256);
    EXPECT_EQ(p.Blocks(), ++blocks);
    append(p, model, 255); // its step is 256: a new block with a 0 byte
    EXPECT_EQ(p.Blocks(), ++blocks);
    append(p, model, 3); // step 255 fits in a byte
    EXPECT_EQ(p.Blocks(), blocks);
    for (int i = 0; i < 30; ++i)
        append(p, model, 3);
    EXPECT_EQ(p.Blocks(), blocks);
    append(p, model, 3); // 32 partitions after the block's first
    EXPECT_EQ(p.Blocks(), ++blocks);
    EXPECT_EQ(startsOf(p), model);
}

TEST(SkipPartition, PlainFormAnswersLikeAPartitioning)
{
    SkipPartition p(100);
    EXPECT_EQ(p.Partitions(), 1);
    p.InsertPartition(1, 40);
    p.InsertText(0, 10);
    p.SetPartitionStartPosition(1, 30);
    EXPECT_EQ(startsOf(p), (Starts{0, 30, 110}));
    EXPECT_EQ(p.PartitionFromPosition(30), 1);
    p.RemovePartitions(1, 1);
    EXPECT_EQ(startsOf(p), (Starts{0, 110}));
    EXPECT_EQ(p.Blocks(), 0);
}
