/*
 * Compares the waiting ranges with a model that holds one flag per position, then checks lookups
 * from fixed positions. The random test applies the same change to both sides at each step and
 * compares all ranges, so a mismatch is reported at the step where the two first differ. The
 * lookup test builds two ranges and asks for the first waiting stretch from a position.
 */
#include "document/UnscannedRanges.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace {

// The waiting stretches of a model that keeps one flag per position.
std::vector<std::pair<int64_t, int64_t>> stretchesOf(const std::vector<bool>& waiting)
{
    std::vector<std::pair<int64_t, int64_t>> stretches;
    for (size_t p = 0; p < waiting.size(); ++p) {
        if (!waiting[p])
            continue;
        // A flagged position that touches the last stretch extends it, so flags 1, 1, 0, 1 give
        // {0, 2} and {3, 4}, with exclusive ends.
        if (!stretches.empty() && stretches.back().second == int64_t(p))
            ++stretches.back().second;
        else
            stretches.emplace_back(int64_t(p), int64_t(p) + 1);
    }
    return stretches;
}

} // namespace

// Random marks, scans, insertions and removals against a flag per position: the ranges stay
// sorted, apart and exactly the waiting text, and inserted text always waits.
TEST(UnscannedRanges, FollowsAModelThroughRandomEditsAndScans)
{
    std::mt19937 random(7);
    UnscannedRanges ranges(50);
    std::vector<bool> model(50, true);
    for (int step = 0; step < 4000; ++step) {
        const int64_t length = int64_t(model.size());
        const int64_t a = length ? int64_t(random() % (length + 1)) : 0;
        // Clipped to the text's end; b may equal a, so empty ranges are tried too.
        const int64_t b = std::min<int64_t>(length, a + int64_t(random() % 12));
        switch (random() % 4) {
        case 0:
            ranges.add(a, b);
            std::fill(model.begin() + a, model.begin() + b, true);
            break;
        case 1:
            ranges.remove(a, b);
            std::fill(model.begin() + a, model.begin() + b, false);
            break;
        case 2: {
            const int64_t inserted = 1 + int64_t(random() % 5);
            ranges.shift(a, inserted);
            model.insert(model.begin() + a, size_t(inserted), true);
            break;
        }
        default:
            // A negative shift removes text: a 4 and b 9 give a shift of -5 at 4.
            ranges.shift(a, a - b);
            model.erase(model.begin() + a, model.begin() + b);
            break;
        }
        ASSERT_EQ(ranges.all(), stretchesOf(model)) << "step " << step;
    }
}

TEST(UnscannedRanges, NextClipsToTheStartAndSkipsWhatIsScanned)
{
    UnscannedRanges ranges(0);
    int64_t start = -1;
    int64_t end = -1;
    EXPECT_FALSE(ranges.next(0, start, end));
    ranges.add(10, 20);
    ranges.add(30, 40);
    // From 15 the rest of the first range is left; 20 is its exclusive end, so the search moves on
    // to 30.
    const struct {
        int64_t from;
        bool found;
        int64_t start, end;
    } cases[] = {{0, true, 10, 20}, {15, true, 15, 20}, {20, true, 30, 40}, {39, true, 39, 40}, {40, false, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        ASSERT_EQ(ranges.next(c.from, start, end), c.found);
        if (c.found) {
            EXPECT_EQ(std::make_pair(start, end), std::make_pair(c.start, c.end));
        }
    }
}
