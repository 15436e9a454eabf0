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

TEST(AppendedAttributeRuns, LongRunsFewAndManyValuesAndCutsAgreeWithAPerByteModel)
{
    // Runs of 1 to 700 bytes with gaps, merged neighbours, a handful of values or a fresh one
    // each time (past the table of coded values), cut anywhere and appended to again.
    struct Shape
    {
        const char* name;
        uint64_t distinct; // 0: every run a new value
    };
    for (const Shape shape : {Shape{"few values", 3}, Shape{"fresh values", 0}}) {
        AppendedAttributeRuns runs;
        std::vector<uint64_t> model;
        uint32_t seed = 99;
        auto random = [&seed](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        uint64_t fresh = 1;
        for (int step = 0; step < 120000; ++step) {
            if (random(1000) == 0) {
                const int cut = int(random(uint32_t(model.size() + 1)));
                runs.truncate(cut);
                model.resize(size_t(cut));
                continue;
            }
            const int gap = random(4) == 0 ? int(random(40)) : 0;
            const int length = random(50) == 0 ? 1 + int(random(700)) : 1 + int(random(4));
            const uint64_t value = shape.distinct ? 1 + random(uint32_t(shape.distinct)) : fresh++ << 16;
            const int start = int(model.size()) + gap;
            runs.append(start, value, length);
            model.resize(size_t(start), 0);
            model.resize(size_t(start + length), value);
        }
        while (!model.empty() && model.back() == 0)
            model.pop_back();
        const std::vector<uint64_t> stored = perByte(runs, int(model.size()) + 3);
        model.resize(model.size() + 3, 0);
        ASSERT_EQ(stored, model) << shape.name;

        // The runs listed in order rebuild the same bytes, equal neighbours never split.
        std::vector<uint64_t> listed(model.size(), 0);
        int64_t previousEnd = -1;
        uint64_t previousValue = 0;
        size_t count = 0;
        for (const AppendedAttributeRuns::Run run : runs.runs()) {
            EXPECT_FALSE(run.start == previousEnd && run.value == previousValue) << shape.name << " at " << run.start;
            std::fill(listed.begin() + run.start, listed.begin() + run.end, run.value);
            previousEnd = run.end;
            previousValue = run.value;
            ++count;
        }
        EXPECT_EQ(listed, model) << shape.name;
        EXPECT_EQ(count, runs.runs().size()) << shape.name;
    }
}

TEST(AppendedAttributeRuns, ListsSharingATableReadTheirOwnValuesUntilAndPastItsEnd)
{
    // Lists made one after another with one table, as a terminal's snapshots are, each adding
    // values of its own, the later ones after the table filled up.
    auto codes = std::make_shared<AttributeValueCodes>();
    std::vector<AppendedAttributeRuns> lists;
    std::vector<std::vector<uint64_t>> models;
    constexpr int kLists = 7;
    constexpr int kRuns = 20000; // seven lists overrun the table's 65,536 values
    for (int list = 0; list < kLists; ++list) {
        lists.emplace_back(codes);
        models.emplace_back();
        for (int i = 0; i < kRuns; ++i) {
            // Half the values seen by every list, half new to this one.
            const uint64_t value = i % 2 ? uint64_t(1 + i % 300) : uint64_t(list + 1) << 32 | uint64_t(i);
            lists.back().append(i * 2, value, 2);
            models.back().insert(models.back().end(), 2, value);
        }
    }
    EXPECT_TRUE(codes->full());
    AppendedAttributeRuns copy = lists.back();
    copy.append(kRuns * 2, 77, 1);
    for (int list = 0; list < kLists; ++list)
        EXPECT_EQ(perByte(lists[size_t(list)], kRuns * 2), models[size_t(list)]) << "list " << list;
    EXPECT_EQ(copy.valueAt(kRuns * 2), 77u);
    EXPECT_EQ(lists.back().valueAt(kRuns * 2), 0u) << "the copy is apart";

    // Codes stay one per value: a value seen again gets the code it had.
    AttributeValueCodes fresh;
    const uint32_t first = fresh.encode(5);
    for (uint64_t v = 6; v < 5000; ++v)
        fresh.encode(v);
    EXPECT_EQ(fresh.encode(5), first);
    EXPECT_EQ(fresh.value(first), 5u);
    EXPECT_EQ(fresh.encode(0), 0u);
}
