#include "document/LevelRunStyles.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Every position's value, layer by layer.
std::vector<std::vector<uint32_t>> valuesOf(const LevelRunStyles& levels)
{
    std::vector<std::vector<uint32_t>> out;
    for (int l = 0; l < levels.levelCount(); ++l) {
        std::vector<uint32_t> row;
        for (int64_t p = 0; p < levels.length(); ++p)
            row.push_back(levels.level(l)->valueAt(p));
        out.push_back(row);
    }
    return out;
}

void dropEmptyModelLevels(std::vector<std::vector<uint32_t>>& model)
{
    for (size_t l = 0; l < model.size();) {
        bool empty = true;
        for (uint32_t v : model[l])
            empty = empty && v == 0;
        if (empty)
            model.erase(model.begin() + long(l));
        else
            ++l;
    }
}

} // namespace

TEST(LevelRunStyles, NestedLevelsAndTheirRemovalWhenCleared)
{
    LevelRunStyles levels(100);
    EXPECT_EQ(levels.levelCount(), 0);
    EXPECT_EQ(levels.runAt(50, 0), 0);
    EXPECT_EQ(levels.level(0), nullptr);

    const int outer = levels.appendLevel();
    levels.level(outer)->fillRange(10, 4, 80);
    const int inner = levels.appendLevel();
    levels.level(inner)->fillRange(30, 8, 20);
    ASSERT_EQ(levels.levelCount(), 2);
    EXPECT_EQ(levels.level(1)->valueAt(35), 8u);
    EXPECT_EQ(levels.runAt(35, 1), 1);
    EXPECT_EQ(levels.runAt(60, 1), 2);
    EXPECT_EQ(levels.runAt(60, 7), 0); // no such level

    // Clearing the outer level's run leaves the inner one as the only level.
    levels.fillRange(0, 100, 0);
    ASSERT_EQ(levels.levelCount(), 1);
    EXPECT_EQ(levels.level(0)->valueAt(35), 8u);

    // A fill of a missing level still removes an empty level.
    levels.appendLevel();
    ASSERT_EQ(levels.levelCount(), 2);
    levels.fillRange(0, 10, 5);
    EXPECT_EQ(levels.levelCount(), 1);

    levels.clear();
    EXPECT_EQ(levels.levelCount(), 0);
    EXPECT_EQ(levels.length(), 0);
}

TEST(LevelRunStyles, DeletingALevelsOnlyRunRemovesTheLevel)
{
    struct Case
    {
        int64_t runStart, runLength; // the inner run
        int64_t deleteAt, deleteLength;
        int levelsAfter;
    };
    const Case cases[] = {
        {30, 20, 30, 20, 1},  // exactly the run
        {30, 20, 20, 40, 1},  // a range around it
        {80, 20, 70, 30, 1},  // a run at the end, deleted up to the end
        {30, 20, 35, 5, 2},   // part of it stays
        {30, 20, 0, 30, 2},   // text before it
    };
    for (const Case& c : cases) {
        LevelRunStyles levels(100);
        levels.level(levels.appendLevel())->fillRange(0, 1, 100);
        levels.level(levels.appendLevel())->fillRange(c.runStart, 2, c.runLength);
        levels.insertSpace(c.deleteAt, -c.deleteLength);
        EXPECT_EQ(levels.levelCount(), c.levelsAfter) << c.runStart << " " << c.deleteAt;
        EXPECT_EQ(levels.length(), 100 - c.deleteLength);
        EXPECT_EQ(levels.level(0)->length(), 100 - c.deleteLength);
    }
}

TEST(LevelRunStyles, InsertionJoinsTheRunAtThePositionAndKeepsEmptyLevelsOut)
{
    LevelRunStyles levels(20);
    levels.level(levels.appendLevel())->fillRange(5, 3, 5);
    levels.insertSpace(7, 4); // inside the run
    EXPECT_EQ(levels.length(), 24);
    const WideningSkipRunStyles* layer = levels.level(0);
    EXPECT_EQ(layer->runStart(1), 5);
    EXPECT_EQ(layer->runEnd(1), 14);
    levels.insertSpace(0, 0);
    EXPECT_EQ(levels.length(), 24);
}

TEST(LevelRunStyles, RandomEditsMatchAPlainModel)
{
    std::mt19937 rng(7);
    LevelRunStyles levels(60);
    std::vector<std::vector<uint32_t>> model;
    auto pick = [&](int64_t n) { return n <= 0 ? 0 : int64_t(rng() % uint64_t(n)); };
    for (int step = 0; step < 3000; ++step) {
        const int64_t length = levels.length();
        switch (rng() % 4) {
        case 0: { // a new run at some depth, or a new depth
            const int64_t at = pick(length + 1);
            const int64_t n = pick(length - at + 1);
            const uint32_t value = 1 + uint32_t(rng() % 300); // widens now and then
            int l = int(pick(int64_t(model.size()) + 1));
            if (l == int(model.size())) {
                levels.appendLevel();
                model.emplace_back(size_t(length), 0u);
            }
            levels.level(l)->fillRange(at, value, n);
            for (int64_t p = at; p < at + n; ++p)
                model[size_t(l)][size_t(p)] = value;
            if (n == 0) { // nothing was filled: the new level must go again
                levels.removeEmptyLevels();
                dropEmptyModelLevels(model);
            }
            break;
        }
        case 1: { // clear a range of a depth (maybe missing)
            const int64_t at = pick(length + 1);
            const int64_t n = pick(length - at + 1);
            const int l = int(pick(int64_t(model.size()) + 2));
            levels.fillRange(at, n, l);
            if (l < int(model.size()))
                for (int64_t p = at; p < at + n; ++p)
                    model[size_t(l)][size_t(p)] = 0;
            dropEmptyModelLevels(model);
            break;
        }
        case 2: { // insert (at the very end the space's value is the container's business)
            const int64_t at = pick(length);
            const int64_t n = 1 + pick(10);
            levels.insertSpace(at, n);
            for (auto& row : model) {
                // The space joins the run holding the position.
                const uint32_t v = row.empty() ? 0 : row[size_t(at)];
                row.insert(row.begin() + long(at), size_t(n), v);
            }
            break;
        }
        default: { // delete
            const int64_t at = pick(length + 1);
            const int64_t n = pick(std::min<int64_t>(length - at, 15) + 1);
            if (n == 0)
                break;
            levels.insertSpace(at, -n);
            for (auto& row : model)
                row.erase(row.begin() + long(at), row.begin() + long(at + n));
            dropEmptyModelLevels(model);
            break;
        }
        }
        ASSERT_EQ(valuesOf(levels), model) << "step " << step;
        for (int l = 0; l < levels.levelCount(); ++l)
            ASSERT_EQ(levels.level(l)->length(), levels.length());
    }
}
