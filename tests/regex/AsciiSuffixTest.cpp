#include "regex/AsciiSuffix.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Every length up to a few vector steps, with the last byte above 0x7F at every place (or none),
// against a byte-by-byte count.
TEST(AsciiSuffix, CountsTheTrailingAsciiBytes)
{
    std::mt19937 random(3);
    for (size_t n = 0; n <= 200; ++n) {
        for (size_t high = 0; high <= n; ++high) {
            std::vector<uint8_t> bytes(n);
            for (uint8_t& b : bytes)
                b = uint8_t(random() % 0x80);
            // Bytes above 0x7F before `high` do not count, only the last one.
            if (high < n) {
                bytes[high] = uint8_t(0x80 + random() % 0x80);
                if (high > 0)
                    bytes[random() % high] = 0xFF;
            }
            const size_t expected = high < n ? n - high - 1 : n;
            ASSERT_EQ(asciiSuffix(bytes.data(), n), expected) << "length " << n << ", high byte at " << high;
        }
    }
}

} // namespace
