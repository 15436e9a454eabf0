/*
 * Checks stores that keep one value per run of equal positions, with 8-, 16- and 32-bit values.
 * Two short tests pin down return values and which run takes new space. The large test builds over
 * a million runs, applies the same random fills, insertions and deletions to the store and to a
 * vector with one byte per position, and compares the two around each edit and, at the end, run by
 * run.
 */
#include "document/SkipRunStyles.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

TEST(SkipRunStyles, Uint16MadeDirectlyHasNoLengthUntilSpaceIsInserted)
{
    Uint16SkipRunStyles runs;
    EXPECT_EQ(runs.Length(), 0);
    EXPECT_EQ(runs.Runs(), 1);
    EXPECT_FALSE(runs.FillRange(0, 5, 10));
    runs.InsertOrDeleteSpace(0, 12);
    EXPECT_EQ(runs.Length(), 12);
    EXPECT_FALSE(runs.FillRange(2, 300, 4));
    EXPECT_EQ(runs.ValueAt(3), 300);
    runs.InsertOrDeleteSpace(0, -12);
    EXPECT_EQ(runs.Length(), 0);
}

TEST(SkipRunStyles, Uint32ReportsWhetherAFillChangedAnything)
{
    Uint32SkipRunStyles runs(50);
    bool changed = false;
    EXPECT_FALSE(runs.FillRange(10, 70000, 10, &changed));
    EXPECT_TRUE(changed);
    // The result is not the changed flag: it is false for the fill above, which altered values,
    // and true for this one, which lies wholly inside the run that already holds 70000.
    EXPECT_TRUE(runs.FillRange(12, 70000, 3, &changed));
    EXPECT_FALSE(changed);
    // The runs are 0 to 10, 10 to 20 and 20 to 50, so five new positions at 10 lengthen run 0 and
    // push the start of run 1 to 15.
    runs.InsertSpace(10, 5, 0); // joins the run before the boundary
    EXPECT_EQ(runs.RunStart(1), 15);
    EXPECT_EQ(runs.ValueAt(14), 0u);
}

// Millions of runs: the container switches to the compact partition and must keep answering
// like a per-position model through random edits.
TEST(SkipRunStyles, RandomEditsWithMillionsOfRunsMatchAPerPositionModel)
{
    std::mt19937_64 random(2718);
    Uint8SkipRunStyles runs(0);
    std::vector<uint8_t> model;
    const int64_t runCount = 1030000;
    model.reserve(size_t(runCount) * 3);
    for (int64_t r = 0; r < runCount; ++r) {
        const int64_t length = 1 + int64_t(random() % 3);
        // Neighbouring r differ in parity and adding 2 keeps it, so adjacent runs never hold equal
        // values and cannot merge: r = 4, 5, 6 gives 1, 4, 1.
        const uint8_t value = uint8_t(1 + r % 2 + (r % 5 == 0 ? 2 : 0));
        const int64_t at = int64_t(model.size());
        runs.InsertOrDeleteSpace(at, length);
        runs.FillRange(at, value, length);
        model.insert(model.end(), size_t(length), value);
    }
    ASSERT_GE(runs.Runs(), 1024000);

    auto checkAround = [&](int64_t pos) {
        const int64_t size = int64_t(model.size());
        const int64_t from = std::max<int64_t>(0, pos - 20);
        const int64_t to = std::min<int64_t>(size, pos + 20);
        for (int64_t i = from; i < to; ++i) {
            ASSERT_EQ(runs.ValueAt(i), model[i]) << "position " << i;
            const int run = int(runs.RunFromPosition(i));
            ASSERT_LE(runs.RunStart(run), i);
            ASSERT_GT(runs.RunEnd(run), i);
        }
        // Run boundaries sit exactly where the model's value changes.
        if (from < to) {
            const int first = int(runs.RunFromPosition(from));
            for (int r = first; r < runs.Runs() && runs.RunStart(r) < to; ++r) {
                const int64_t start = runs.RunStart(r);
                if (start > 0 && start < size) {
                    // Catches a boundary left between equal values; a missing boundary shows up in
                    // the ValueAt comparison above.
                    ASSERT_NE(model[start - 1], model[start]) << "boundary " << start;
                }
                if (r > first) {
                    ASSERT_NE(runs.ValueOfRun(r - 1), runs.ValueOfRun(r));
                }
            }
        }
    };

    for (int step = 0; step < 1000; ++step) {
        const int64_t size = int64_t(model.size());
        const int64_t pos = int64_t(random() % uint64_t(size));
        const int64_t length = int64_t(random() % (random() % 10 == 0 ? 2000 : 12));
        const uint8_t value = uint8_t(random() % 5);
        switch (random() % 4) {
        case 0:
        case 1:
            runs.FillRange(pos, value, length);
            std::fill(model.begin() + pos, model.begin() + std::min(size, pos + length), value);
            break;
        case 2: {
            const uint8_t joined = runs.ValueAt(pos); // mode 1: the run that holds pos
            runs.InsertOrDeleteSpace(pos, length);
            model.insert(model.begin() + pos, size_t(length), joined);
            break;
        }
        default:
            // A negative length deletes; what reaches past the end is cut off, as the model's
            // clamp does.
            runs.InsertOrDeleteSpace(pos, -length);
            model.erase(model.begin() + pos, model.begin() + std::min(size, pos + length));
        }
        ASSERT_EQ(runs.Length(), int64_t(model.size()));
        checkAround(pos);
        // A failed ASSERT inside the lambda only leaves the lambda, so the loop has to ask for it.
        ASSERT_FALSE(HasFatalFailure()) << "step " << step;
    }
    // Every run, start to end.
    int64_t pos = 0;
    for (int r = 0; r < runs.Runs(); ++r) {
        const int64_t end = runs.RunEnd(r);
        ASSERT_EQ(runs.RunStart(r), pos);
        for (; pos < end; ++pos)
            ASSERT_EQ(model[pos], runs.ValueOfRun(r)) << "position " << pos;
    }
    EXPECT_EQ(pos, int64_t(model.size()));
}
