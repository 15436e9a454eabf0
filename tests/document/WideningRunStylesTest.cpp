/*
 * Checks run-length holders that store values in 8, 16 or 32 bits and widen when a value does not
 * fit. The typed tests run the same fills on both holder types, while the plain tests cover
 * merging and the starting width of one of them. Contents are compared as whole lists of start,
 * end and value, so a lost, split or shifted run shows up along with a wrong value.
 */
#include "document/WideningRunStyles.h"
#include "document/WideningSkipRunStyles.h"

#include <gtest/gtest.h>
#include <tuple>
#include <vector>

namespace {

using RunSpan = std::tuple<int64_t, int64_t, uint32_t>;

// Adjacent runs with equal values stay separate in the list, so a merge that did not happen makes
// the comparison fail.
template <class Holder>
std::vector<RunSpan> runsOf(const Holder& h)
{
    std::vector<RunSpan> out;
    for (int r = 0; r < h.runs(); ++r)
        out.emplace_back(h.runStart(r), h.runEnd(r), h.valueOfRun(r));
    return out;
}

template <class Holder>
class WideningHolders : public ::testing::Test
{
};
using HolderTypes = ::testing::Types<WideningRunStyles, WideningSkipRunStyles>;
TYPED_TEST_SUITE(WideningHolders, HolderTypes);

} // namespace

TYPED_TEST(WideningHolders, WidenOnceAValueDoesNotFitAndKeepEveryRun)
{
    // The width grows but does not shrink: 255 still fits 8 bits, 256 needs 16, and the later 7
    // leaves it at 16.
    struct Case
    {
        uint32_t value;
        int widthAfter;
    };
    // Applied in order to one holder.
    const Case cases[] = {{255, 8}, {256, 16}, {65535, 16}, {7, 16}, {65536, 32}, {1, 32}};
    TypeParam holder(100);
    EXPECT_EQ(holder.width(), 8);
    holder.fillRange(0, 3, 5);
    std::vector<RunSpan> expected = {{0, 5, 3}, {5, 100, 0}};
    int64_t at = 10;
    for (const Case& c : cases) {
        holder.fillRange(at, c.value, 10);
        EXPECT_EQ(holder.width(), c.widthAfter) << c.value;
        // The zero tail makes way for the new run. In the first round the tail {5, 100} is cut to
        // {5, 10}; later it starts exactly at the fill, as {20, 100} does for 20, and would become
        // empty, so it is dropped.
        if (std::get<0>(expected.back()) < at)
            std::get<1>(expected.back()) = at;
        else
            expected.pop_back();
        expected.emplace_back(at, at + 10, c.value);
        expected.emplace_back(at + 10, 100, 0);
        EXPECT_EQ(runsOf(holder), expected) << c.value;
        EXPECT_EQ(holder.valueAt(at + 9), c.value);
        EXPECT_EQ(holder.valueOfRun(holder.runs()), 0u); // the spare element
        EXPECT_EQ(holder.valueOfRun(-1), 0u);
        at += 10;
    }
    EXPECT_EQ(holder.length(), 100);
}

TYPED_TEST(WideningHolders, StraightFromEightToThirtyTwoBits)
{
    TypeParam holder(20);
    holder.fillRange(2, 9, 3);
    holder.fillRange(10, 65536, 5);
    EXPECT_EQ(holder.width(), 32);
    EXPECT_EQ(runsOf(holder), (std::vector<RunSpan>{{0, 2, 0}, {2, 5, 9}, {5, 10, 0}, {10, 15, 65536}, {15, 20, 0}}));
    // Four positions added inside {10, 15} stretch it to {10, 19}. Deleting two at 0 then removes
    // the whole first run and moves the others down by 2.
    holder.insertOrDeleteSpace(12, 4);
    holder.insertOrDeleteSpace(0, -2);
    EXPECT_EQ(runsOf(holder), (std::vector<RunSpan>{{0, 3, 9}, {3, 8, 0}, {8, 17, 65536}, {17, 22, 0}}));
    EXPECT_EQ(holder.runFromPosition(8), 2);
}

TEST(WideningRunStyles, SetValueOfRunMergesNeighboursAlsoWhenItWidensFirst)
{
    WideningRunStyles holder(30);
    holder.fillRange(0, 70000, 10);
    holder.fillRange(20, 70000, 10);
    EXPECT_EQ(holder.width(), 32);
    holder.setValueOfRun(1, 70000);
    EXPECT_EQ(runsOf(holder), (std::vector<RunSpan>{{0, 30, 70000}}));

    WideningRunStyles narrow(30);
    narrow.fillRange(0, 4, 10);
    narrow.fillRange(20, 4, 10);
    // The outer runs go first: their neighbour still holds 0, so nothing merges and indexes 2 and
    // 1 stay valid for the next calls.
    narrow.setValueOfRun(0, 300);
    narrow.setValueOfRun(2, 300);
    narrow.setValueOfRun(1, 300); // widened to 16 bits on the first call, then merged
    EXPECT_EQ(narrow.width(), 16);
    EXPECT_EQ(runsOf(narrow), (std::vector<RunSpan>{{0, 30, 300}}));
}

TEST(WideningRunStyles, CanStartWithSixteenBits)
{
    WideningRunStyles holder(10, 16);
    EXPECT_EQ(holder.width(), 16);
    holder.fillRange(0, 1000, 4);
    EXPECT_EQ(holder.width(), 16);
    EXPECT_EQ(holder.valueAt(3), 1000u);
}
