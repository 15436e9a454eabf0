#include "terminal/CharWidth.h"

#include <gtest/gtest.h>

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
