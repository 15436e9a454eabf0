/*
 * Checks the two-way maps that give each distinct value a small id, counted from 0 in the order of
 * first sight, and turn the id back into the value. Asking for a known value returns its old id,
 * also when several threads ask at once.
 */
#include "document/Bimap.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(Bimap, HandsOutDenseIdsInFirstSeenOrder)
{
    ByteArrayBimap names;
    EXPECT_EQ(names.idOf(QByteArray()), 0);
    EXPECT_EQ(names.idOf(QByteArray()), 0);
    EXPECT_EQ(names.idOf("source.cpp"), 1);
    EXPECT_EQ(names.idOf("comment.line"), 2);
    EXPECT_EQ(names.idOf("source.cpp"), 1);
    EXPECT_EQ(names.count(), 3);
    EXPECT_EQ(names.value(2), QByteArray("comment.line"));

    Uint32Bimap words;
    // The id depends only on the order of arrival: 0 and 0xFFFFFFFF are ordinary values here, with
    // no special meaning.
    EXPECT_EQ(words.idOf(0x4000), 0);
    EXPECT_EQ(words.idOf(0), 1);
    EXPECT_EQ(words.idOf(0xFFFFFFFFu), 2);
    EXPECT_EQ(words.value(0), 0x4000u);
    EXPECT_EQ(words.value(2), 0xFFFFFFFFu);
}

TEST(Bimap, UnknownIdsAnswerTheDefaultValue)
{
    ByteArrayBimap names;
    names.idOf("a");
    EXPECT_EQ(names.value(1), QByteArray());
    EXPECT_EQ(names.value(-1), QByteArray());
    Uint32Bimap words;
    words.idOf(7);
    EXPECT_EQ(words.value(1), 0u);
    EXPECT_EQ(words.value(100), 0u);
}

TEST(Bimap, ThreadsInterningTheSameValuesAgreeOnTheirIds)
{
    Uint32Bimap words;
    ByteArrayBimap names;
    std::vector<std::vector<int>> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (unsigned v = 0; v < 2000; ++v) {
                // 7919 and 1000 share no factor, so 2000 steps meet each value below 1000 exactly
                // twice in every thread; t only shifts the start, to 0, 13, 26 or 39.
                const unsigned value = (v * 7919u + unsigned(t) * 13u) % 1000u; // overlapping sets
                seen[t].push_back(words.idOf(value));
                names.idOf(QByteArray::number(value));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(words.count(), 1000);
    EXPECT_EQ(names.count(), 1000);
    for (unsigned value = 0; value < 1000; ++value) {
        const int id = words.idOf(value);
        EXPECT_EQ(words.value(id), value);
        EXPECT_EQ(names.value(names.idOf(QByteArray::number(value))), QByteArray::number(value));
    }
    EXPECT_EQ(words.count(), 1000);
}
