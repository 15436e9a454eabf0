/*
 * Tests an array that keeps its free slots as one movable gap. Exact capacities pin down how it
 * grows and shrinks, and other tests cover the 32-bit limit, ignored arguments, zero-terminated
 * contiguous data and copying. A long random run compares it with a std::vector. Most element
 * checks go through ValueAt, which hides where the gap lies.
 */
#include "document/SplitVector.h"

#include <climits>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

template <class T>
std::vector<T> contents(const SplitVector<T>& v)
{
    std::vector<T> out;
    for (int i = 0; i < v.Length(); ++i)
        out.push_back(v.ValueAt(i));
    return out;
}

} // namespace

TEST(SplitVector, GrowsByHalfItsCapacityFromEmptyAndFreesWhenAllIsDeleted)
{
    SplitVector<int32_t> v;
    std::vector<int> capacities;
    for (int i = 0; i < 12; ++i) {
        v.Insert(v.Length(), i);
        if (capacities.empty() || capacities.back() != v.Capacity())
            capacities.push_back(v.Capacity());
    }
    // Each step is the old capacity plus one plus half of it, rounded down: 4 + 1 + 2 = 7, 7 + 1 +
    // 3 = 11, 11 + 1 + 5 = 17.
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 7, 11, 17}));
    v.DeleteRange(0, v.Length());
    EXPECT_EQ(v.Capacity(), 0);
    EXPECT_EQ(v.Length(), 0);
}

TEST(SplitVector, LargeBlocksGrowByAPowerOfTwoAboveASixth)
{
    struct Case
    {
        int capacity;
        int growth;
    };
    // 131072 still grows by half. One more switches the rule: a sixth of 131073 is about 21845,
    // and the next power of two is 32768; a sixth of 1000000 is about 166666, giving 262144.
    for (const Case& c : {Case{131072, 65536}, Case{131073, 32768}, Case{1000000, 262144}}) {
        SplitVector<uint8_t> v;
        v.InsertValue(0, c.capacity - 1, 7);
        ASSERT_TRUE(v.ReAllocate(c.capacity));
        ASSERT_EQ(v.Capacity(), c.capacity);
        v.Insert(10, 1); // the gap holds one slot: it must grow first
        EXPECT_EQ(v.Capacity(), c.capacity + 1 + c.growth) << c.capacity;
        EXPECT_EQ(v.ValueAt(10), 1);
        EXPECT_EQ(v.ValueAt(11), 7);
        EXPECT_EQ(v.Length(), c.capacity);
    }
}

TEST(SplitVector, ShrinksLargeBlocksBelowSixtyPercentUse)
{
    struct Case
    {
        int remaining;
        int capacityAfter;
    };
    // Sixty percent of 2000000 is 1200000: at exactly that use the block stays, and one element
    // fewer shrinks it to its contents.
    for (const Case& c : {Case{1199999, 1199999}, Case{1200000, 2000000}}) {
        SplitVector<uint8_t> v;
        v.InsertValue(0, 2000000, 3);
        ASSERT_TRUE(v.ReAllocate(2000000));
        // Deleting from 500 leaves elements on both sides, so the check of the last one shows that
        // the tail survived the move to a smaller block.
        v.DeleteRange(500, 2000000 - c.remaining);
        EXPECT_EQ(v.Capacity(), c.capacityAfter);
        EXPECT_EQ(v.Length(), c.remaining);
        EXPECT_EQ(v.ValueAt(c.remaining - 1), 3);
    }
}

TEST(SplitVector, CapacityOverflowThrowsAndLeavesTheVectorUnchanged)
{
    SplitVector<uint8_t> v;
    v.InsertValue(0, 5, 9);
    try {
        // Five elements plus INT_MAX cannot be counted in an int; the throw has to come before any
        // element moves.
        v.InsertValue(2, INT_MAX, 1);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SplitVector::ReAllocate: negative size.");
    }
    EXPECT_EQ(contents(v), (std::vector<uint8_t>(5, 9)));
    EXPECT_THROW(v.ReAllocate(-1), std::runtime_error);
    EXPECT_EQ(v.Length(), 5);
}

// An insertion of about a gigabyte into a block of just that size: the usual growth step would
// pass the 32-bit limit, so the block grows to the limit instead of refusing what fits.
TEST(SplitVector, GrowthNearTheLimitShrinksToWhatFits)
{
    const int count = 1100 << 20;
    SplitVector<char> v;
    v.RoomFor(count);
    ASSERT_LE(v.GapLength(), count + 1); // the gap alone is too small for the insertion
    const std::vector<char> source(size_t(count), 'x');
    // Adding the insertion to a block of that size gives 2306867200, past INT_MAX at 2147483647,
    // although the contents need only 1153433600.
    ASSERT_NO_THROW(v.InsertFromArray(0, source.data(), count));
    EXPECT_EQ(v.Length(), count);
    // The gap is now exactly INT_MAX - count, the very room requested next. That is still refused,
    // because a gap no longer than the request counts as too small, as with the single slot in the
    // growth test.
    EXPECT_EQ(v.Capacity(), INT_MAX);
    EXPECT_EQ(v.ValueAt(count - 1), 'x');
    // What cannot fit at all is still refused.
    EXPECT_THROW(v.RoomFor(INT_MAX - count), std::runtime_error);
    EXPECT_EQ(v.Length(), count);
}

TEST(SplitVector, IgnoresArgumentsOutOfRange)
{
    SplitVector<int32_t> v;
    const int32_t source[] = {1, 2, 3};
    v.InsertFromArray(0, source, 3);
    EXPECT_EQ(v.ValueAt(-1), 0);
    EXPECT_EQ(v.ValueAt(3), 0);
    v.SetValueAt(3, 99);
    v.SetValueAt(-1, 99);
    // Position 3 would append; 4 is the first position out of range.
    EXPECT_EQ(v.InsertValue(4, 1, 5), nullptr);
    EXPECT_EQ(v.InsertValue(-1, 1, 5), nullptr);
    v.Insert(4, 5);
    // A deletion that runs past the end is dropped whole, not shortened: the element at 2 stays.
    v.DeleteRange(2, 2); // ends past the end
    v.DeleteRange(-1, 1);
    v.DeleteRange(1, 0);
    v.InsertBytes(0, source, 0, 0);
    EXPECT_EQ(contents(v), (std::vector<int32_t>{1, 2, 3}));
}

TEST(SplitVector, ContiguousDataIsTerminatedAndCopiesAreIndependent)
{
    SplitVector<char> v;
    v.InsertFromArray(0, "helloworld", 10);
    v.Insert(5, ' ');
    // Puts the gap inside the text, so the copy is made from split data and ContiguousData has to
    // close the gap.
    v.GapTo(2);
    SplitVector<char> copy(v);
    EXPECT_STREQ(v.ContiguousData(), "hello world");
    copy.SetValueAt(0, 'j');
    EXPECT_STREQ(copy.ContiguousData(), "jello world");
    EXPECT_STREQ(v.ContiguousData(), "hello world");

    SplitVector<char> empty;
    EXPECT_STREQ(empty.ContiguousData(), "");
}

TEST(SplitVector, RandomEditsMatchAPlainVector)
{
    std::mt19937 random(4711);
    SplitVector<uint16_t> v;
    std::vector<uint16_t> model;
    for (int step = 0; step < 20000; ++step) {
        const int length = int(model.size());
        const int at = int(random() % (length + 1));
        switch (random() % 6) {
        case 0:
        case 1: {
            const int count = int(random() % 40) + 1;
            const uint16_t value = uint16_t(random());
            v.InsertValue(at, count, value);
            model.insert(model.begin() + at, count, value);
            break;
        }
        case 2: {
            std::vector<uint16_t> source(random() % 20 + 1);
            for (uint16_t& s : source)
                s = uint16_t(random());
            v.InsertFromArray(at, source.data(), int(source.size()));
            model.insert(model.begin() + at, source.begin(), source.end());
            break;
        }
        case 3:
        case 4: {
            const int count = int(random() % 60);
            // The vector ignores a deletion past its end, while erase on the model would be
            // undefined, so such steps are skipped for both.
            if (at + count <= length) {
                v.DeleteRange(at, count);
                model.erase(model.begin() + at, model.begin() + at + count);
            }
            break;
        }
        default:
            if (at < length) {
                v.SetValueAt(at, uint16_t(step));
                model[at] = uint16_t(step);
            }
        }
        if (step % 500 == 0) {
            ASSERT_EQ(contents(v), model) << "step " << step;
        }
    }
    EXPECT_EQ(contents(v), model);
    EXPECT_GE(v.Capacity(), v.Length());
}
