/*
 * Checks run containers, which store one value per stretch of equal positions, with several value
 * types and lengths up to the largest int64_t. Fixed cases compare the complete list of runs from
 * runsOf after an edit. The random test keeps one value per position as a model, applies each edit
 * to it and to an 8-bit and a 64-bit container, and compares them through valuesOf. Since equal
 * values can be cut into runs in different ways, expectWellFormed separately checks that the runs
 * are merged.
 */
#include "document/RunStyles.h"

#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

namespace {

// {start, end, value} of every run.
using RunSpan = std::tuple<int64_t, int64_t, uint64_t>;

// Values are widened to 64 bits so that containers of different value types compare against the
// same expected lists.
template <class Container>
std::vector<RunSpan> runsOf(const Container& c)
{
    std::vector<RunSpan> out;
    for (int r = 0; r < c.Runs(); ++r)
        out.emplace_back(c.RunStart(r), c.RunEnd(r), uint64_t(c.ValueOfRun(r)));
    return out;
}

// Per-position values, as the run container should answer them.
template <class Container>
std::vector<uint64_t> valuesOf(const Container& c)
{
    // An empty last run adds nothing, so the result has one entry per position of the container.
    std::vector<uint64_t> out;
    for (int r = 0; r < c.Runs(); ++r) {
        for (int64_t pos = c.RunStart(r); pos < c.RunEnd(r); ++pos)
            out.push_back(uint64_t(c.ValueOfRun(r)));
    }
    return out;
}

// Neighbouring runs differ, no run is empty except possibly the last one, and the spare
// element after the last run reads 0.
template <class Container>
void expectWellFormed(const Container& c)
{
    for (int r = 0; r < c.Runs(); ++r) {
        // Only the last run may be empty, which happens when the end of the container is deleted.
        if (r + 1 < c.Runs()) {
            ASSERT_LT(c.RunStart(r), c.RunEnd(r)) << "run " << r;
        }
        if (r > 0) {
            ASSERT_NE(c.ValueOfRun(r - 1), c.ValueOfRun(r)) << "run " << r;
        }
    }
    // Runs() is one past the last run, so this reads the spare element.
    ASSERT_EQ(c.ValueOfRun(c.Runs()), 0);
}

} // namespace

TEST(RunStyles, NewContainerIsOneRunOfZero)
{
    Uint8RunStyles runs(100);
    EXPECT_EQ(runs.Runs(), 1);
    EXPECT_EQ(runs.RunEnd(0), 100);
    EXPECT_EQ(runs.EndRun(50), 100);
    EXPECT_EQ(runs.StartRun(50), 0);
    // The position equal to the length has no value of its own but still belongs to the last run.
    EXPECT_EQ(runs.RunFromPosition(100), 0);
    EXPECT_EQ(runs.Length(), 100);
    EXPECT_EQ(runs.ValueAt(99), 0);

    Uint8RunStyles filled(10, 7);
    EXPECT_EQ(runsOf(filled), (std::vector<RunSpan>{{0, 10, 7}}));
    EXPECT_EQ(filled.ValueOfRun(1), 0); // the spare

    // DeleteAll gives the container a new length and value in one call; the spare stays 0 with
    // floating-point values too.
    RunStylesTemplate<Partitioning, double> widths;
    widths.DeleteAll(40, 2.5);
    EXPECT_EQ(widths.ValueAt(39), 2.5);
    EXPECT_EQ(widths.ValueOfRun(1), 0.0);
}

TEST(RunStyles, FillRangeCasesInOrder)
{
    // Each step applies to the container left by the step before.
    struct Step
    {
        int64_t position;
        uint64_t value;
        int64_t length;
        // In these steps true means that nothing had to change or that the range became part of a
        // longer run. It is false where the range ends up as a run of its own.
        bool result;
        // Whether some position got a new value, which is independent of the result: growing a
        // neighbouring run gives true for both.
        bool changed;
        std::vector<RunSpan> after;
    };
    const int64_t all = std::numeric_limits<int64_t>::max();
    // The step {20, 9, 15} shows a fill across boundaries: it cuts [0, 25) at 20, swallows [25,
    // 30) and takes the first half of [30, 40), so 9 covers [20, 35) and 5 is left on [35, 40).
    const std::vector<Step> steps = {
        {10, 5, 10, false, true, {{0, 10, 0}, {10, 20, 5}, {20, 100, 0}}},             // split inside a run
        {10, 5, 10, true, false, {{0, 10, 0}, {10, 20, 5}, {20, 100, 0}}},             // same again: no change
        {20, 5, 5, true, true, {{0, 10, 0}, {10, 25, 5}, {25, 100, 0}}},               // grows the run before
        {0, 5, 10, true, true, {{0, 25, 5}, {25, 100, 0}}},                            // merges with the run after
        {30, 5, 10, false, true, {{0, 25, 5}, {25, 30, 0}, {30, 40, 5}, {40, 100, 0}}}, // inside, new pair
        {20, 9, 15, false, true, {{0, 20, 5}, {20, 35, 9}, {35, 40, 5}, {40, 100, 0}}}, // across boundaries
        {35, 9, 5, true, true, {{0, 20, 5}, {20, 40, 9}, {40, 100, 0}}},               // a whole run, merged before
        {40, 3, 60, false, true, {{0, 20, 5}, {20, 40, 9}, {40, 100, 3}}},             // a whole last run
        {90, 3, 500, true, false, {{0, 20, 5}, {20, 40, 9}, {40, 100, 3}}},            // past the length: ends there
        {0, 7, 20, false, true, {{0, 20, 7}, {20, 40, 9}, {40, 100, 3}}},              // first run, own value
        {0, 0, all, false, true, {{0, 100, 0}}},                                       // everything
    };
    Uint64RunStyles runs(100);
    int index = 0;
    for (const Step& s : steps) {
        // Starts as the opposite of the expected flag, so a call that does not write it fails the
        // check.
        bool changed = !s.changed;
        EXPECT_EQ(runs.FillRange(s.position, s.value, s.length, &changed), s.result) << "step " << index;
        EXPECT_EQ(changed, s.changed) << "step " << index;
        EXPECT_EQ(runsOf(runs), s.after) << "step " << index;
        ++index;
    }
    // An empty range must clear the flag, not leave it as it was.
    bool changed = true;
    EXPECT_FALSE(runs.FillRange(5, 1, 0, &changed));
    EXPECT_FALSE(changed);
}

TEST(RunStyles, DeleteRangeMergesOrLeavesAnEmptyLastRun)
{
    Uint8RunStyles runs(100);
    // The 5s cover [10, 25). Deleting exactly them brings two runs of 0 together, which must
    // become one of 100 - 15 = 85 positions.
    runs.FillRange(10, 5, 15);
    runs.DeleteRange(10, 15);
    EXPECT_EQ(runsOf(runs), (std::vector<RunSpan>{{0, 85, 0}}));

    Uint8RunStyles tail(20);
    tail.FillRange(0, 5, 10);
    tail.FillRange(10, 7, 10);
    // Deletes the whole last run. It stays as an empty run at 10, and its value becomes 0, not the
    // former 7.
    tail.DeleteRange(10, 10);
    EXPECT_EQ(runsOf(tail), (std::vector<RunSpan>{{0, 10, 5}, {10, 10, 0}}));

    Uint8RunStyles inside(30);
    inside.FillRange(10, 4, 10);
    // The 4s shrink from [10, 20) to [10, 17). The next deletion takes 5 positions from the 0s and
    // 5 from the 4s, which leaves the 4s on [5, 7) and a length of 17.
    inside.DeleteRange(12, 3);   // inside one run
    inside.DeleteRange(5, 10);   // from run 0 into run 1: run 1's remainder keeps its value
    EXPECT_EQ(runsOf(inside), (std::vector<RunSpan>{{0, 5, 0}, {5, 7, 4}, {7, 17, 0}}));
    inside.DeleteRange(7, 100);  // beyond the length: cut at the end, an empty last run stays
    EXPECT_EQ(runsOf(inside), (std::vector<RunSpan>{{0, 5, 0}, {5, 7, 4}, {7, 7, 0}}));
}

TEST(RunStyles, InsertSpaceModesAtARunBoundary)
{
    struct Case
    {
        // At the boundary between 0s and 5s, mode 0 extends the run before and mode 1 the run that
        // starts there. Mode 2 gives the new space the value 0, which here joins the run before,
        // and mode 3 inserts nothing.
        int mode;
        std::vector<RunSpan> after;
    };
    const Case cases[] = {
        {0, {{0, 13, 0}, {13, 23, 5}}},
        {1, {{0, 10, 0}, {10, 23, 5}}},
        {2, {{0, 13, 0}, {13, 23, 5}}},
        {3, {{0, 10, 0}, {10, 20, 5}}},
    };
    for (const Case& c : cases) {
        Uint8RunStyles runs(20);
        runs.FillRange(10, 5, 10);
        runs.InsertSpace(10, 3, c.mode);
        EXPECT_EQ(runsOf(runs), c.after) << "mode " << c.mode;
    }
    Uint64RunStyles wide(20);
    // The low 32 bits of this value are all 0. If it were narrowed, the run would look like 0 and
    // the new space would not be split off.
    wide.FillRange(0, uint64_t(1) << 40, 20);
    wide.InsertSpace(5, 3, 2); // mode 2 tests the whole 64-bit value
    EXPECT_EQ(runsOf(wide), (std::vector<RunSpan>{{0, 5, uint64_t(1) << 40}, {5, 8, 0}, {8, 23, uint64_t(1) << 40}}));
}

TEST(RunStyles, SetValueOfRunMergesWithEqualNeighbours)
{
    Uint32RunStyles runs(30);
    runs.FillRange(10, 5, 10);
    // Run 1 lies between two runs of 0, so giving it 0 joins all three.
    runs.SetValueOfRun(1, 0);
    EXPECT_EQ(runsOf(runs), (std::vector<RunSpan>{{0, 30, 0}}));

    runs.FillRange(10, 5, 10);
    // Equal neighbours remain side by side here, which is why the count is still 3.
    runs.SetValueOfRun(1, 0, false); // stored without merging
    EXPECT_EQ(runs.Runs(), 3);
    runs.SetValueOfRun(5, 1); // out of range
    EXPECT_EQ(runs.Runs(), 3);
}

TEST(RunStyles, ChangeBitsSplitsAtTheEndsAndMergesInside)
{
    Uint8RunStyles states(100, 5);
    // Sets bit 2 and clears bit 1: binary 101 becomes 110. The call returns whether a value
    // changed.
    EXPECT_TRUE(states.ChangeBits(10, 20, 2, 1)); // 5 -> 6 over [10, 30)
    EXPECT_EQ(runsOf(states), (std::vector<RunSpan>{{0, 10, 5}, {10, 30, 6}, {30, 100, 5}}));
    EXPECT_FALSE(states.ChangeBits(15, 5, 2, 1)); // already so
    // Sets 1 and clears 2: 6 becomes 5 and 5 stays 5, so the three runs end up equal and merge.
    EXPECT_TRUE(states.ChangeBits(0, 100, 1, 2));  // everything back to 5: one run
    EXPECT_EQ(runsOf(states), (std::vector<RunSpan>{{0, 100, 5}}));
    EXPECT_FALSE(states.ChangeBits(0, 0, 1, 0));
}

TEST(RunStyles, TakeFromAdoptsTheRunsOfAnotherContainer)
{
    Uint8RunStyles source(50);
    source.FillRange(10, 200, 5);
    source.FillRange(30, 7, 10);
    Uint32RunStyles target(3);
    // The value types differ, 8 bits into 32. The target's own length of 3 is replaced, and the
    // source is left with one run of length 0.
    target.TakeFrom(source);
    EXPECT_EQ(runsOf(target), (std::vector<RunSpan>{{0, 10, 0}, {10, 15, 200}, {15, 30, 0}, {30, 40, 7}, {40, 50, 0}}));
    EXPECT_EQ(source.Length(), 0);
    EXPECT_EQ(source.Runs(), 1);
}

TEST(RunStyles, RandomEditsMatchAPerPositionModel)
{
    std::mt19937_64 random(1234);
    Uint8RunStyles runs(500);
    Uint64RunStyles wide(500);
    std::vector<uint64_t> model(500, 0);
    // Fills the model and reports whether a value changed, stopping at its end just as FillRange
    // stops at the length.
    auto fillModel = [&](int64_t pos, uint64_t value, int64_t length) {
        bool changed = false;
        for (int64_t i = pos; i < pos + length && i < int64_t(model.size()); ++i) {
            changed |= model[i] != value;
            model[i] = value;
        }
        return changed;
    };
    for (int step = 0; step < 4000; ++step) {
        const int64_t size = int64_t(model.size());
        // The position can equal the size, so edits at the very end are covered too, and an empty
        // model gives 0.
        const int64_t pos = size ? int64_t(random() % uint64_t(size + 1)) : 0;
        const int64_t length = int64_t(random() % 40);
        const uint64_t value = random() % 4; // few values: many merges
        switch (random() % 6) {
        case 0:
        case 1: {
            bool changed = false;
            runs.FillRange(pos, uint8_t(value), length);
            wide.FillRange(pos, value, length, &changed);
            ASSERT_EQ(changed, fillModel(pos, value, length)) << "step " << step;
            break;
        }
        case 2: {
            // Leaves out mode 3, which inserts nothing at a run boundary.
            const int mode = int(random() % 3);
            // The new space takes the value of the run it joins (mode 2: 0).
            int run = int(runs.RunFromPosition(pos));
            // At the start of a run, mode 0 extends the run before, so the expected value comes
            // from there.
            if (mode == 0 && pos > 0 && runs.RunStart(run) == pos)
                --run;
            // Has to be read before InsertSpace, which can shift the run numbers.
            const uint64_t joined = mode == 2 ? 0 : runs.ValueOfRun(run);
            runs.InsertSpace(pos, length, mode);
            wide.InsertSpace(pos, length, mode);
            if (length > 0)
                model.insert(model.begin() + pos, length, joined);
            break;
        }
        case 3: {
            runs.DeleteRange(pos, length);
            wide.DeleteRange(pos, length);
            if (pos < size)
                model.erase(model.begin() + pos, model.begin() + std::min(size, pos + length));
            break;
        }
        case 4: {
            const uint8_t set = uint8_t(random() % 4);
            // Removing the set bits from clear keeps the masks apart, so it does not matter which
            // is applied first.
            const uint8_t clear = uint8_t(random() % 4) & ~set;
            bool changed = false;
            // The 64-bit container gets the same change as single-position fills, so these must
            // merge into the same values as one ChangeBits call.
            for (int64_t i = pos; i < pos + length && i < size; ++i) {
                const uint64_t updated = (model[i] & ~uint64_t(clear)) | set;
                changed |= updated != model[i];
                model[i] = updated;
                wide.FillRange(i, updated, 1);
            }
            ASSERT_EQ(runs.ChangeBits(pos, length, set, clear), changed) << "step " << step;
            break;
        }
        default: {
            const int run = int(random() % uint64_t(runs.Runs()));
            const int64_t start = runs.RunStart(run);
            const int64_t end = runs.RunEnd(run);
            if (start == end)
                break; // the empty last run holds no position
            runs.SetValueOfRun(run, uint8_t(value));
            // Setting the value of a run equals filling its range, which checks the two operations
            // against each other.
            wide.FillRange(start, value, end - start);
            for (int64_t i = start; i < end; ++i)
                model[i] = value;
        }
        }
        ASSERT_EQ(runs.Length(), int64_t(model.size()));
        ASSERT_EQ(wide.Length(), int64_t(model.size()));
        // Comparing all positions takes time in proportion to the length, so it happens at each
        // eighth step; the lengths and one random position are checked at each step.
        if (step % 8 == 0) {
            ASSERT_EQ(valuesOf(runs), model) << "step " << step;
            ASSERT_EQ(valuesOf(wide), model) << "step " << step;
            expectWellFormed(runs);
            expectWellFormed(wide);
            // The assertions in expectWellFormed leave only that helper, so the failure has to be
            // picked up here.
            ASSERT_FALSE(HasFatalFailure()) << "step " << step;
        }
        // Deletions can empty the model, and a remainder by 0 would be undefined.
        if (!model.empty()) {
            const int64_t probe = int64_t(random() % model.size());
            ASSERT_EQ(runs.ValueAt(probe), model[probe]);
            ASSERT_LE(runs.StartRun(probe), probe);
            ASSERT_GT(runs.EndRun(probe), probe);
        }
    }
}

TEST(RunStyles, Uint64OverTheLargestLengthFillsBeyondFourGigabytes)
{
    const int64_t largest = std::numeric_limits<int64_t>::max();
    Uint64RunStyles attributes;
    attributes.Reset(largest);
    // The low 32 bits of this position are 0, so cutting it to 32 bits would put the fill at the
    // start.
    const int64_t far = int64_t(5) << 32;
    bool changed = false;
    attributes.FillRange(far, 0x40, 100, &changed);
    EXPECT_TRUE(changed);
    attributes.FillRange(10, 0x200, 5);
    EXPECT_EQ(runsOf(attributes), (std::vector<RunSpan>{{0, 10, 0}, {10, 15, 0x200}, {15, far, 0}, {far, far + 100, 0x40}, {far + 100, largest, 0}}));
    EXPECT_EQ(attributes.ValueAt(far + 99), 0x40u);
    // The position equal to the length falls into the last of the five runs.
    EXPECT_EQ(attributes.RunFromPosition(largest), 4);
    // The flag is still true from the first fill, so it must be cleared, not merely left alone.
    attributes.FillRange(far + 100, 0, 1, &changed); // already 0
    EXPECT_FALSE(changed);
}
