#include "terminal/AppendedAttributeRuns.h"

#include <gtest/gtest.h>

namespace {

// The value of every offset in [0, length), for comparing with a per-byte model.
std::vector<uint64_t> perByte(const AppendedAttributeRuns& runs, int length)
{
    std::vector<uint64_t> values;
    for (int i = 0; i < length; ++i)
        values.push_back(runs.valueAt(i));
    return values;
}

} // namespace

TEST(AppendedAttributeRuns, AppendsMergeOnlyTouchingEqualRunsAndCutsKeepTheRest)
{
    AppendedAttributeRuns runs;
    runs.append(0, 7, 2);
    runs.append(2, 7, 1); // touches and equals: one run
    runs.append(3, 0, 5); // zero is no run
    runs.append(5, 7, 1); // equal but apart
    runs.append(6, 9, 2);
    runs.append(8, 9, 0); // empty
    ASSERT_EQ(runs.runs().size(), 3u);
    EXPECT_EQ(perByte(runs, 9), (std::vector<uint64_t>{7, 7, 7, 0, 0, 7, 9, 9, 0}));

    struct Cut { int length; std::vector<uint64_t> values; size_t runs; };
    const Cut cuts[] = {
        {9, {7, 7, 7, 0, 0, 7, 9, 9, 0}, 3}, // past the end: nothing
        {7, {7, 7, 7, 0, 0, 7, 9, 0, 0}, 3}, // inside a run: it ends at the cut
        {6, {7, 7, 7, 0, 0, 7, 0, 0, 0}, 2}, // at a run's start: it goes
        {4, {7, 7, 7, 0, 0, 0, 0, 0, 0}, 1}, // in a gap
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Cut& cut : cuts) {
        AppendedAttributeRuns copy = runs;
        copy.truncate(cut.length);
        EXPECT_EQ(perByte(copy, 9), cut.values) << "cut at " << cut.length;
        EXPECT_EQ(copy.runs().size(), cut.runs) << "cut at " << cut.length;
    }
    // Appending after a cut continues from there.
    runs.truncate(7);
    runs.append(7, 9, 1);
    EXPECT_EQ(runs.runs().size(), 3u);
    EXPECT_EQ(runs.valueAt(7), 9u);
}

TEST(AppendedAttributeRuns, AListOfMegabytesKeepsEveryRunThroughGrowthCopiesAndCuts)
{
    // A run a byte with alternating values: nothing merges, and the list outgrows its first
    // blocks many times over, as a colourful history does.
    constexpr int kRuns = 600000;
    AppendedAttributeRuns runs;
    for (int i = 0; i < kRuns; ++i)
        runs.append(i, uint64_t(1 + i % 2) << 20 | uint64_t(i), 1);
    ASSERT_EQ(runs.runs().size(), size_t(kRuns));
    for (int i : {0, 1, 4095, 262143, 262144, 400001, kRuns - 1})
        EXPECT_EQ(runs.valueAt(i), uint64_t(1 + i % 2) << 20 | uint64_t(i)) << "at " << i;
    EXPECT_EQ(runs.valueAt(kRuns), 0u);

    AppendedAttributeRuns copy = runs;
    copy.truncate(300000);
    copy.append(300000, 5, 10);
    EXPECT_EQ(copy.runs().size(), 300001u);
    EXPECT_EQ(copy.valueAt(300005), 5u);
    EXPECT_EQ(runs.valueAt(300005), uint64_t(2) << 20 | 300005u) << "the copy is apart";
    copy = AppendedAttributeRuns();
    EXPECT_TRUE(copy.runs().empty());
}
