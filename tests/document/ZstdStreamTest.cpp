/*
 * Round-trips data through the streaming compressor and decompressor, and through the one-call
 * compression. Inputs are generated from fixed seeds, so a failure can be repeated. The later
 * tests cover input that ends early, input that is no frame at all, an error set from outside and
 * a call in the wrong mode, checking what output remains and whether the frame counts as complete.
 */
#include "document/ZstdStream.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// Whole lines are added until the size is reached, then the surplus is cut, so the result has
// exactly size bytes and may end in mid-line.
QByteArray sampleText(int size, uint64_t seed)
{
    // Repetitive enough to compress, varied enough to need several blocks.
    std::mt19937_64 random(seed);
    QByteArray text;
    text.reserve(size);
    while (text.size() < size)
        text += "line " + QByteArray::number(qulonglong(random() % 5000)) + " of some undo record\n";
    text.truncate(size);
    return text;
}

// The error is read after finish(), so a failure while ending the frame is caught as well as one
// while compressing.
QByteArray compressed(const QByteArray& input)
{
    ZstdStream stream(ZstdStream::Compress);
    stream.compress(input);
    const QByteArray out = stream.finish();
    EXPECT_EQ(stream.error(), 0);
    return out;
}

} // namespace

TEST(ZstdStream, RoundTripsSmallEmptyAndMultiChunkInput)
{
    // The sizes include empty input, one byte short of 0x20000, and three times 0x20000 plus 17,
    // which leaves a short last piece.
    for (int size : {0, 1, 1000, 0x20000 - 1, 0x20000 * 3 + 17}) {
        const QByteArray input = sampleText(size, uint64_t(size));
        const QByteArray packed = compressed(input);
        // The ratio is checked for the two large sizes alone; with tiny input the frame's own
        // bytes can outweigh the saving.
        if (size > 1000) {
            EXPECT_LT(packed.size(), input.size() / 2) << size;
        }
        ZstdStream unpack(ZstdStream::Decompress);
        EXPECT_EQ(unpack.decompress(packed), input) << size;
        EXPECT_TRUE(unpack.isFrameComplete());
        EXPECT_EQ(unpack.error(), 0);
    }
}

TEST(ZstdStream, WholeArrayCompressionRoundTripsAndKeepsTheSpareRoom)
{
    std::mt19937_64 random(5);
    QByteArray noise(70000, '\0');
    for (char& c : noise)
        c = char(random());
    // Random bytes barely compress, so the packed result can be larger than its input and the
    // spare 100 bytes must still be there.
    for (const QByteArray& input : {sampleText(1, 1), sampleText(0x20000 * 3 + 17, 2), noise}) {
        const QByteArray packed = ZstdStream::compressWhole(input, 100);
        EXPECT_GE(packed.capacity() - packed.size(), 100) << input.size();
        ZstdStream unpack(ZstdStream::Decompress);
        EXPECT_EQ(unpack.decompress(packed), input) << input.size();
        EXPECT_TRUE(unpack.isFrameComplete());
    }
}

TEST(ZstdStream, IncompressibleDataAndPiecewiseFeedingRoundTrip)
{
    std::mt19937_64 random(3);
    QByteArray noise(300000, '\0');
    for (char& c : noise)
        c = char(random());
    ZstdStream pack(ZstdStream::Compress);
    // The pieces hold 100, 200000 and 99900 bytes, and together must give one frame.
    pack.compress(noise.left(100));
    pack.compress(noise.mid(100, 200000));
    pack.compress(noise.mid(200100));
    const QByteArray packed = pack.finish();

    ZstdStream unpack(ZstdStream::Decompress);
    QByteArray out;
    // The result is assigned, not appended: adding up the returns would repeat the earlier output.
    for (int at = 0; at < packed.size(); at += 50000)
        out = unpack.decompress(packed.mid(at, 50000)); // each call returns everything so far
    EXPECT_EQ(out, noise);
    EXPECT_TRUE(unpack.isFrameComplete());
}

TEST(ZstdStream, TruncatedAndDamagedInputAreNotTakenForComplete)
{
    const QByteArray input = sampleText(200000, 9);
    const QByteArray packed = compressed(input);

    ZstdStream truncated(ZstdStream::Decompress);
    // Half a frame yields a prefix of the text, so the missing end shows in isFrameComplete() and
    // not in the output's content.
    const QByteArray partial = truncated.decompress(packed.left(packed.size() / 2));
    EXPECT_FALSE(truncated.isFrameComplete());
    EXPECT_LT(partial.size(), input.size());
    EXPECT_TRUE(input.startsWith(partial));

    ZstdStream damaged(ZstdStream::Decompress);
    damaged.decompress(QByteArray("not a zstd frame at all"));
    EXPECT_NE(damaged.error(), 0);
    EXPECT_STRNE(ZstdStream::errorText(damaged.error()), "");
}

TEST(ZstdStream, StoredErrorStopsTheWorkAndKeepsTheOutputSoFar)
{
    const QByteArray packed = compressed(sampleText(50000, 1));
    ZstdStream unpack(ZstdStream::Decompress);
    const QByteArray first = unpack.decompress(packed.left(packed.size() / 2));
    // With the error set, the second half is ignored and the call returns the same bytes as
    // before, although the input itself is valid.
    unpack.setError(-1); // an abort requested from elsewhere
    EXPECT_EQ(unpack.decompress(packed.mid(packed.size() / 2)), first);

    ZstdStream pack(ZstdStream::Compress);
    pack.setError(-1);
    // The error was set before any input, so not even a frame header may come out of finish().
    pack.compress(sampleText(1000, 2));
    EXPECT_TRUE(pack.finish().isEmpty());

    // The wrong mode does nothing.
    ZstdStream wrong(ZstdStream::Compress);
    EXPECT_TRUE(wrong.decompress(packed).isEmpty());
}
