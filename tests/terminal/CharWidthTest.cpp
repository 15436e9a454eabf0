#include "terminal/CharWidth.h"
#include "terminal/CharWidthTables.h"

#include <gtest/gtest.h>

#include <vector>

// Classes that hold in every Unicode version the generated tables may come from.
TEST(CharWidth, ClassesStableAcrossUnicodeVersions)
{
    const struct
    {
        uint32_t codePoint;
        int widthClass;
    } cases[] = {
        {'A', WidthSingle},        {0x7E, WidthSingle},          {0x00, WidthNonPrinting},
        {0x1B, WidthNonPrinting},  {0x7F, WidthNonPrinting},     {0x85, WidthNonPrinting},
        {0x00AD, WidthNonPrinting}, {0x200B, WidthNonPrinting},  {0x2028, WidthNonPrinting},
        {0xE0020, WidthNonPrinting}, {0x0301, WidthCombining},   {0x20DD, WidthCombining},
        {0xFE0F, WidthCombining},  {0xE0100, WidthCombining},    {0x4E2D, WidthDouble},
        {0x1100, WidthDouble},     {0xAC00, WidthDouble},        {0xFF21, WidthDouble},
        {0x20000, WidthDouble},    {0x3FFFD, WidthDouble},       {0xE000, WidthPrivateUse},
        {0x10FFFD, WidthPrivateUse}, {0x00B1, WidthAmbiguous},   {0x2460, WidthAmbiguous},
        {0x0378, WidthUnassigned}, {0x1F600, WidthWidened},      {0x1F004, WidthWidened},
        {0x0915, WidthSingle},     {0x05D0, WidthSingle},
    };
    for (const auto& c : cases)
        EXPECT_EQ(charWidthClass(c.codePoint), c.widthClass) << std::hex << c.codePoint;
}

TEST(CharWidth, ColumnsFollowTheClass)
{
    EXPECT_EQ(charColumns('x'), 1);
    EXPECT_EQ(charColumns(0x4E2D), 2);
    EXPECT_EQ(charColumns(0x1F600), 2);
    EXPECT_EQ(charColumns(0x0301), 0);
    EXPECT_EQ(charColumns(0x00B1), 1);
}

// Every code point of the lists' ranges, and those just outside them, takes the class of the
// first list that holds it, whether the answer is looked up or searched.
TEST(CharWidth, EveryCodePointTakesTheFirstListHoldingIt)
{
    const int classes[CharWidthTables::kListCount] = {
        WidthSingle, WidthPrivateUse, WidthNonPrinting, WidthCombining,
        WidthDouble, WidthAmbiguous,  WidthUnassigned,  WidthWidened,
    };
    const auto expected = [&](uint32_t codePoint) {
        for (int i = 0; i < CharWidthTables::kListCount; ++i) {
            const CharWidthTables::RangeList& list = CharWidthTables::kLists[i];
            for (size_t r = 0; r < list.count; ++r)
                if (codePoint >= list.ranges[r].first && codePoint <= list.ranges[r].last)
                    return classes[i];
        }
        return int(WidthSingle);
    };
    std::vector<uint32_t> codePoints;
    for (uint32_t codePoint = 0; codePoint < 0x10000; ++codePoint)
        codePoints.push_back(codePoint);
    for (const CharWidthTables::RangeList& list : CharWidthTables::kLists)
        for (size_t r = 0; r < list.count; ++r)
            for (const uint32_t edge : {list.ranges[r].first - 1, list.ranges[r].first, list.ranges[r].last,
                                        list.ranges[r].last + 1})
                if (edge >= 0x10000 && edge <= 0x10FFFF)
                    codePoints.push_back(edge);
    int wrong = 0;
    for (const uint32_t codePoint : codePoints)
        if (charWidthClass(codePoint) != expected(codePoint) && ++wrong <= 10)
            ADD_FAILURE() << std::hex << codePoint << ": " << charWidthClass(codePoint) << " not "
                          << expected(codePoint);
    EXPECT_EQ(wrong, 0);
}
