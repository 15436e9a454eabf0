#include "platform/LargePages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// Advice changes nothing a program can read: an advised block (unaligned, as malloc hands it
// out) keeps what is written into it; null and small blocks are left alone.
TEST(LargePages, AdvisedMemoryKeepsItsBytes)
{
    const size_t size = size_t(24) << 20;
    std::unique_ptr<char, decltype(&std::free)> block(static_cast<char*>(std::malloc(size + 3)), &std::free);
    ASSERT_TRUE(block);
    char* bytes = block.get() + 3;
    LargePages::advise(bytes, size);
    for (size_t i = 0; i < size; i += 4093)
        bytes[i] = char(i * 7);
    for (size_t i = 0; i < size; i += 4093)
        ASSERT_EQ(bytes[i], char(i * 7));
    LargePages::advise(nullptr, size);
    char small[64] = {};
    LargePages::advise(small, sizeof small);
    EXPECT_EQ(std::memcmp(small, std::string(64, '\0').data(), 64), 0);
}
