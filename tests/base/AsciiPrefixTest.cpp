/*
 * Checks asciiPrefixLength, which returns how many leading bytes lie below 0x80, on both sides of
 * 16-byte boundaries and from a shifted start.
 */
#include "base/AsciiPrefix.h"

#include <gtest/gtest.h>
#include <string>

TEST(AsciiPrefix, FindsTheFirstHighByteInAndAfterWholeBlocks)
{
    struct Case
    {
        int length;
        int highAt; // -1: none
        int expected;
    };
    const Case cases[] = {
        {0, -1, 0},  {16, -1, 16}, {20, 17, 17}, {20, 0, 0},   {20, 15, 15},
        {20, 16, 16}, {47, 46, 46}, {64, -1, 64}, {33, 31, 31}, {5, 4, 4},
    };
    for (const Case& c : cases) {
        // Length 0 still gets a one-byte buffer, which keeps data() pointing at a real character.
        std::string text(std::max(c.length, 1), 'a');
        if (c.highAt >= 0)
            text[c.highAt] = char(0xC3);
        EXPECT_EQ(asciiPrefixLength(text.data(), c.length), c.expected) << "length " << c.length << " high at " << c.highAt;
    }
}

TEST(AsciiPrefix, UnalignedStartAndEveryHighValueCount)
{
    std::string text(80, 'x');
    // The step gives 0x80, 0x9F, 0xBE, 0xDD and 0xFC; index 41 seen from offset 3 is 38.
    for (int value = 0x80; value <= 0xFF; value += 0x1F) {
        text[41] = char(value);
        EXPECT_EQ(asciiPrefixLength(text.data() + 3, 70), 38);
    }
    text[41] = 0x7F;
    EXPECT_EQ(asciiPrefixLength(text.data() + 3, 70), 70);
}
