/*
 * Pins down the exact bytes of the prefix and zigzag number encodings and of the run streams built
 * on them, then checks that random data survives a round trip. A run writer turns values into
 * deltas, holds back the current run of equal deltas and writes it when flushed; a run reader
 * expands the runs again. The stream does not record whether its deltas are zigzag encoded, so
 * whoever reads it has to know the writer's mode.
 */
#include "document/Varint.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

QByteArray prefix(uint64_t value)
{
    QByteArray bytes;
    writePrefixVarint(value, bytes);
    return bytes;
}

} // namespace

TEST(Varint, PrefixEncodingsAtEveryLengthBoundary)
{
    struct Case
    {
        uint64_t value;
        const char* bytes;
    };
    // The zero bits below the lowest set bit of the first byte count the bytes that follow, and
    // the value sits above that bit, low byte first. For 300 the bytes b2 04 form 0x04b2 = 1202;
    // one zero bit means two bytes, and 1202 >> 2 = 300. A first byte of 00 is followed by eight
    // whole bytes, which values from 2^56 up need.
    const Case cases[] = {
        {0, "01"},
        {1, "03"},
        {3, "07"},
        {127, "ff"},
        {128, "0202"},
        {200, "2203"},
        {300, "b204"},
        {16383, "feff"},
        {16384, "040002"},
        {(uint64_t(1) << 56) - 1, "80ffffffffffffff"},
        {uint64_t(1) << 56, "000000000000000001"},
        {~uint64_t(0), "00ffffffffffffffff"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prefix(c.value).toHex(), QByteArray(c.bytes)) << c.value;
        int offset = 0;
        const QByteArray bytes = hex(c.bytes);
        EXPECT_EQ(uint64_t(readPrefixVarint(bytes, offset)), c.value);
        EXPECT_EQ(offset, bytes.size());
    }
}

TEST(Varint, ZigzagKeepsSmallMagnitudesShort)
{
    struct Case
    {
        int64_t value;
        const char* bytes;
    };
    // Zigzag maps 0, -1, 1 to 0, 1, 2, so the sign costs one bit: -64 becomes 127 and still fits
    // one byte, while 64 becomes 128 and takes two.
    const Case cases[] = {{0, "01"}, {-1, "03"}, {1, "05"}, {-3, "0b"}, {3, "0d"}, {-64, "ff"}, {64, "0202"}};
    for (const Case& c : cases) {
        QByteArray bytes;
        writeZigzagVarint(c.value, bytes);
        EXPECT_EQ(bytes.toHex(), QByteArray(c.bytes)) << c.value;
        int offset = 0;
        EXPECT_EQ(zigzagDecode(uint64_t(readPrefixVarint(bytes, offset))), c.value);
    }
    for (int64_t extreme : {INT64_MIN, INT64_MAX})
        EXPECT_EQ(zigzagDecode(zigzagEncode(extreme)), extreme);
}

TEST(Varint, RandomValuesOfEveryBitLengthRoundTrip)
{
    std::mt19937_64 random(64);
    QByteArray bytes;
    std::vector<uint64_t> values;
    for (int bits = 0; bits <= 64; ++bits) {
        for (int i = 0; i < 20; ++i) {
            // Shifting a 64-bit value by 64 is undefined, so the full mask is a case of its own.
            // With 0 bits the mask is 0 and the value too.
            const uint64_t mask = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
            values.push_back(random() & mask);
            writePrefixVarint(values.back(), bytes);
        }
    }
    // One offset runs through all the values, so a wrong length in one would misplace those after
    // it.
    int offset = 0;
    for (uint64_t value : values)
        ASSERT_EQ(uint64_t(readPrefixVarint(bytes, offset)), value);
    EXPECT_EQ(offset, bytes.size());
}

TEST(Varint, ReadingStopsAtTheEndOfTruncatedBytes)
{
    int offset = 0;
    const QByteArray cut = hex("0400"); // three bytes announced, two present
    readPrefixVarint(cut, offset);
    EXPECT_EQ(offset, 2);
    // At the end a read gives 0 and leaves the offset alone.
    EXPECT_EQ(readPrefixVarint(cut, offset), 0);
    EXPECT_EQ(offset, 2);
    offset = 0;
    // 00 announces nine bytes; with three present the offset stops at 3 and not beyond the data.
    readPrefixVarint(hex("00ffff"), offset);
    EXPECT_EQ(offset, 3);
}

TEST(VarintRunWriter, StreamsOfTheSpecifiedExamples)
{
    VarintRunWriter signedStream;
    VarintRunWriter unsignedStream;
    unsignedStream.setUnsigned(true);
    // The first delta is taken from 0, so the deltas are 10, 10, 10, 5. Unsigned, 10 is written as
    // 15, then 00 and the count 3 as 07, then 5 as 0b. Signed, zigzag first makes 20 and 10 of
    // them, hence 29 and 15.
    for (int64_t value : {10, 20, 30, 35}) {
        signedStream.addValue(value);
        unsignedStream.addValue(value);
    }
    signedStream.flush();
    unsignedStream.flush();
    EXPECT_EQ(signedStream.bytes().toHex(), QByteArray("29000715"));
    EXPECT_EQ(unsignedStream.bytes().toHex(), QByteArray("1500070b"));

    VarintRunWriter single;
    single.addValue(-5);
    single.flush();
    EXPECT_EQ(single.bytes().toHex(), QByteArray("13")); // no 00 for a count of 1

    VarintRunWriter fresh;
    fresh.flush();
    EXPECT_TRUE(fresh.bytes().isEmpty());

    // A first delta of -1 equals the fresh pending value and must still be written once.
    VarintRunWriter minusOne;
    minusOne.addDelta(-1);
    minusOne.flush();
    EXPECT_EQ(minusOne.bytes().toHex(), QByteArray("03"));

    // A reset drops the bytes but keeps the mode.
    unsignedStream.reset();
    EXPECT_TRUE(unsignedStream.isUnsigned());
    EXPECT_TRUE(unsignedStream.bytes().isEmpty());
}

TEST(VarintRunReader, RandomValueSequencesRoundTripInBothModes)
{
    std::mt19937_64 random(17);
    for (bool unsignedMode : {false, true}) {
        VarintRunWriter writer;
        writer.setUnsigned(unsignedMode);
        std::vector<int64_t> values;
        int64_t value = 0;
        for (int i = 0; i < 5000; ++i) {
            // Runs of equal deltas (line lengths, typing) mixed with jumps.
            const int64_t delta = random() % 4 == 0 ? int64_t(random() % 100000) : int64_t(random() % 3) + 40;
            // Unsigned mode has no way to store a negative delta compactly, so its values only
            // grow here.
            value += unsignedMode ? delta : (random() % 2 ? delta : -delta);
            values.push_back(value);
            writer.addValue(value);
        }
        writer.flush();
        const QByteArray bytes = writer.takeBytes();
        // Small deltas take one byte and jumps at most three, which averages about 1.5 bytes a
        // value even before runs shorten it.
        EXPECT_LT(bytes.size(), 5000 * 2);
        VarintRunReader reader(bytes);
        int64_t running = 0;
        for (int64_t expected : values) {
            ASSERT_FALSE(reader.atEnd());
            const int64_t delta = reader.nextDelta();
            // The reader hands out deltas as stored; in signed mode the caller undoes the zigzag.
            running += unsignedMode ? delta : zigzagDecode(uint64_t(delta));
            ASSERT_EQ(running, expected);
        }
        EXPECT_TRUE(reader.atEnd());
        EXPECT_EQ(reader.nextDelta(), 0);
    }
}

TEST(VarintRunReader, RepeatCountsExpand)
{
    // The count includes the first occurrence: 07 is 3, so 10 comes out three times in all.
    const QByteArray bytes = hex("15000703"); // 10 three times, then 1
    VarintRunReader reader(bytes);
    std::vector<int64_t> deltas;
    while (!reader.atEnd())
        deltas.push_back(reader.nextDelta());
    EXPECT_EQ(deltas, (std::vector<int64_t>{10, 10, 10, 1}));
}

// A run added at once writes the bytes of the same deltas added one by one, whatever came before.
TEST(VarintRunWriter, AddRunEqualsRepeatedDeltas)
{
    std::mt19937 rng(31);
    for (int round = 0; round < 200; ++round) {
        VarintRunWriter runs;
        VarintRunWriter single;
        const bool unsignedMode = round % 2 == 0;
        runs.setUnsigned(unsignedMode);
        single.setUnsigned(unsignedMode);
        for (int step = 0; step < 12; ++step) {
            // So few different deltas make neighbouring steps often repeat one, and a run must
            // then join the one still pending. A count of 0 must leave no trace, not even split
            // that run.
            const int64_t delta = int64_t(rng() % 4) - (unsignedMode ? 0 : 2);
            const uint64_t count = rng() % 4;
            runs.addRun(delta, count);
            for (uint64_t i = 0; i < count; ++i)
                single.addDelta(delta);
        }
        runs.flush();
        single.flush();
        ASSERT_EQ(runs.bytes(), single.bytes()) << "round " << round;
    }
}
