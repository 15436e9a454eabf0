/*
 * Checks a table that keeps a small set of state bits for each line. The fixed cases follow single
 * values through inserts, bit changes and removals. The random case applies each edit to the table
 * and to a plain vector with one byte per line, then compares return values, counts, sampled lines
 * and stretches, so both must receive the same edits in the same order.
 */
#include "document/LineChangeStates.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

TEST(LineChangeStates, NewTableHasOneLineUnchangedAndToBeAnalysed)
{
    LineChangeStates states;
    EXPECT_EQ(states.Count(), 1);
    EXPECT_EQ(states.ValueAt(0), 5);
    // Lines before the first and past the last read as 0 rather than failing.
    EXPECT_EQ(states.ValueAt(-1), 0);
    EXPECT_EQ(states.ValueAt(1), 0);
}

TEST(LineChangeStates, TypingSavingAndClearingMarksFollowTheBits)
{
    LineChangeStates states;
    states.InsertLines(1, 3, 5);
    // Typing while the undo history collects.
    EXPECT_TRUE(states.SetStates(2, 6, 1, 1));
    // The cleared bits go first and the set bits after: 5 without 1 is 4, and 4 with 6 is 6.
    EXPECT_EQ(states.ValueAt(2), 6);
    // Save point.
    EXPECT_TRUE(states.SetStates(0, 1, 0, states.Count()));
    EXPECT_EQ(states.ValueAt(2), 7);
    // Clearing the change marks.
    EXPECT_TRUE(states.SetStates(0, 1, 2, states.Count()));
    EXPECT_EQ(states.ValueAt(2), 5);
    // The same call again alters no line, so it returns false.
    EXPECT_FALSE(states.SetStates(0, 1, 2, states.Count()));
    states.RemoveLines(1, 2);
    EXPECT_EQ(states.Count(), 2);
}

// Random edits in both forms against a plain vector, crossing the switch to runs.
TEST(LineChangeStates, RunFormAnswersLikeTheGapForm)
{
    std::mt19937 rng(99);
    LineChangeStates states;
    std::vector<uint8_t> model{5};
    // With the first line this makes 999991, still in the gap form; inserts add up to 20 lines and
    // removals take at most 10, so the table tends to grow across the switch.
    states.InsertLines(1, 999990, 5);
    model.insert(model.end(), 999990, 5);
    EXPECT_FALSE(states.InRunForm());
    for (int step = 0; step < 400; ++step) {
        const int64_t count = int64_t(model.size());
        const int op = rng() % 3;
        if (op == 0) {
            // The line may equal the count, which appends.
            const int64_t line = rng() % (count + 1);
            const int64_t n = 1 + rng() % 20;
            const uint8_t fill = rng() % 2 ? 5 : 6;
            states.InsertLines(line, n, fill);
            model.insert(model.begin() + line, size_t(n), fill);
        } else if (op == 1 && count > 100) {
            // Starting at least 50 lines before the end keeps a removal of up to 10 lines inside
            // the table.
            const int64_t line = rng() % (count - 50);
            const int64_t n = 1 + rng() % 10;
            states.RemoveLines(line, n);
            model.erase(model.begin() + line, model.begin() + line + n);
        } else {
            const int64_t line = rng() % count;
            // A length of the whole count usually reaches past the last line, and the change must
            // stop there.
            const int64_t n = rng() % 4 == 0 ? count : 1 + rng() % 5000;
            const uint8_t set = rng() % 8;
            const uint8_t clear = rng() % 8;
            bool changed = false;
            for (int64_t i = line; i < std::min<int64_t>(line + n, count); ++i) {
                // A bit in both masks ends up set.
                const uint8_t v = uint8_t((model[size_t(i)] & ~clear) | set);
                changed |= v != model[size_t(i)];
                model[size_t(i)] = v;
            }
            ASSERT_EQ(states.SetStates(line, set, clear, n), changed) << "step " << step;
        }
        ASSERT_EQ(states.Count(), int64_t(model.size()));
        for (int k = 0; k < 50; ++k) {
            const int64_t i = rng() % int64_t(model.size());
            ASSERT_EQ(states.ValueAt(i), model[size_t(i)]) << "step " << step << " line " << i;
        }
        // Stretches of equal states, cut at a limit, read as the lines one by one.
        for (int k = 0; k < 20; ++k) {
            const int64_t i = rng() % int64_t(model.size());
            // Odd rounds put the limit past the end, where the stretch must stop at the last line.
            const int64_t limit = k % 2 ? int64_t(model.size()) + 5 : i + 1 + int64_t(rng() % 20000);
            int64_t end = i + 1;
            while (end < std::min<int64_t>(limit, int64_t(model.size())) && model[size_t(end)] == model[size_t(i)])
                ++end;
            uint8_t value = 0;
            ASSERT_EQ(states.StretchEnd(i, limit, &value), end) << "step " << step << " line " << i;
            ASSERT_EQ(value, model[size_t(i)]);
        }
    }
    EXPECT_TRUE(states.InRunForm());
    for (int64_t i = 0; i < int64_t(model.size()); i += 997)
        ASSERT_EQ(states.ValueAt(i), model[size_t(i)]);
    // Starting from 9 shows that a position outside the table still writes 0 to the value.
    uint8_t value = 9;
    EXPECT_EQ(states.StretchEnd(int64_t(model.size()), int64_t(model.size()) + 10, &value), int64_t(model.size()));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(states.StretchEnd(-1, 10, &value), -1);
}
