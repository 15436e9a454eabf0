#include "document/LineBreakScanner.h"
#include "document/Varint.h"
#include "document/ZstdStream.h"
#include "platform/ReadOnlyFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <QThreadPool>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<int64_t> decode(const QByteArray& stream)
{
    std::vector<int64_t> values;
    VarintRunReader reader(stream);
    int64_t value = 0;
    while (!reader.atEnd()) {
        value += reader.nextDelta();
        values.push_back(value);
    }
    return values;
}

std::vector<int64_t> scan(int64_t base, const std::string& text)
{
    LineBreakScanner scanner;
    return decode(scanner.Scan(base, text.data(), int64_t(text.size())));
}

// Text of 1 to maxSize bytes with CRs and LFs at a random density up to one in maxGap.
std::string randomBreaks(std::mt19937& rng, unsigned maxSize, unsigned maxGap)
{
    const char alphabet[] = {'\r', '\n', 'a', '\r', '\n', 'b'};
    std::string text(size_t(1 + rng() % maxSize), 'x');
    const unsigned density = 1 + rng() % maxGap;
    for (char& c : text)
        c = rng() % density == 0 ? alphabet[rng() % 6] : 'x';
    return text;
}

std::string at(size_t offset, const std::string& bytes, size_t total)
{
    std::string text(total, 'x');
    text.replace(offset, bytes.size(), bytes);
    return text;
}

} // namespace

struct ScanCase
{
    const char* name;
    std::string text;
    std::vector<int64_t> starts;
};

// Breaks at the edges of the 16- and 64-byte steps and of the input, against the byte rule.
TEST(LineBreakScanner, FindsLineStartsAtChunkEdges)
{
    const ScanCase cases[] = {
        {"empty", "", {}},
        {"short LF", "a\nb", {2}},
        {"short CR LF", "\r\n", {2}},
        {"short lone CR at end", "ab\r", {3}},
        {"four bytes mixed", "\r\r\n\n", {1, 3, 4}},
        {"CR LF across the 16-byte edge", at(15, "\r\n", 40), {17}},
        {"CR LF across the 64-byte edge", at(63, "\r\n", 100), {65}},
        {"CR LF across the last full chunk and the tail", at(31, "\r\n", 36), {33}},
        {"lone CR ending a chunk", at(15, "\r", 40), {16}},
        {"lone CR at the very end", at(39, "\r", 40), {40}},
        {"CR CR LF across an edge", at(14, "\r\r\n", 40), {15, 17}},
        {"LF first and last", at(0, "\n", 64) .replace(63, 1, "\n"), {1, 64}},
        {"CR LF at the end", at(62, "\r\n", 64), {64}},
        {"many breaks in one chunk", std::string("\n\r\n\r\r\n\n\n\r\r\r\n\n\r\n\n\r", 17), {1, 3, 4, 6, 7, 8, 9, 10, 12, 13, 15, 16, 17}},
    };
    for (const ScanCase& c : cases) {
        EXPECT_EQ(scan(0, c.text), c.starts) << c.name;
        std::vector<int64_t> shifted;
        for (int64_t s : c.starts)
            shifted.push_back(s + 1000);
        EXPECT_EQ(scan(1000, c.text), shifted) << c.name << " at base 1000";
    }
}

TEST(LineBreakScanner, VectorPathMatchesByteRuleOnRandomText)
{
    std::mt19937 rng(12345);
    const char alphabet[] = {'\r', '\n', 'a', 'b', '\r', 'c'};
    for (int round = 0; round < 300; ++round) {
        std::string text(size_t(rng() % 300), 'x');
        const unsigned density = 2 + rng() % 40;
        for (char& c : text)
            c = rng() % density == 0 ? alphabet[rng() % 6] : 'x';
        const int64_t skew = rng() % 16;  // unaligned starts
        std::string padded = std::string(size_t(skew), '-') + text;
        std::vector<int64_t> fast;
        std::vector<int64_t> slow;
        LineBreakScanner::AppendLineStarts(7, padded.data() + skew, int64_t(text.size()), fast);
        LineBreakScanner::AppendLineStartsScalar(7, padded.data() + skew, int64_t(text.size()), slow);
        ASSERT_EQ(fast, slow) << "round " << round;
        ASSERT_EQ(scan(7, text), slow) << "round " << round;
    }
}

TEST(LineBreakScanner, CompressedStreamDecompressesToTheSameStarts)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += i % 7 == 0 ? "line\r\n" : "a longer line of text\n";
    LineBreakScanner plain;
    LineBreakScanner compressing(true);
    const QByteArray raw = plain.Scan(0, text.data(), int64_t(text.size()));
    const QByteArray packed = compressing.Scan(0, text.data(), int64_t(text.size()));
    EXPECT_TRUE(compressing.Compresses());
    EXPECT_LT(packed.size(), raw.size());
    ZstdStream zstd(ZstdStream::Decompress);
    EXPECT_EQ(zstd.decompress(packed), raw);
    EXPECT_EQ(decode(raw).size(), 5000u);
}

// Chunk edges fall everywhere, so CR LF pairs, lone CRs and LFs land on both sides of them; the
// streams read in order must give the single scan's values, with and without threads.
TEST(LineBreakScanner, ParallelChunksGiveTheSingleScanStarts)
{
    std::mt19937 rng(4242);
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    for (int round = 0; round < 120; ++round) {
        const std::string text = randomBreaks(rng, 2000, 12);
        const int64_t chunk = 64 + int64_t(rng() % 200);
        const int64_t base = int64_t(rng() % 1000);
        const std::vector<int64_t> expected = scan(base, text);
        for (QThreadPool* p : {static_cast<QThreadPool*>(nullptr), &pool}) {
            LineBreakScanner scanner;
            std::vector<int64_t> joined;
            for (const QByteArray& stream : scanner.ScanInParallel(p, base, text.data(), int64_t(text.size()), chunk)) {
                const std::vector<int64_t> part = decode(stream);
                joined.insert(joined.end(), part.begin(), part.end());
            }
            ASSERT_EQ(joined, expected) << "round " << round << (p ? " on the pool" : " alone");
        }
        ASSERT_EQ(LineBreakScanner::CountLineEnds(text.data(), int64_t(text.size())), int64_t(expected.size()));
    }
}

// A CR at the very end of a chunk, with and without an LF opening the next one.
TEST(LineBreakScanner, CrEndingAChunkPairsOnlyWithAnLfAfterIt)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<int64_t> starts;
    };
    const Case cases[] = {
        {"CR LF split by the edge", at(63, "\r\n", 130), {65}},
        {"lone CR before the edge", at(63, "\rx", 130), {64}},
        {"CR CR LF across the edge", at(63, "\r\r\n", 130), {64, 66}},
        {"CR LF CR on both sides", at(62, "\r\n\r", 130), {64, 65}},
        {"CR as the last byte", at(129, "\r", 130), {130}},
    };
    LineBreakScanner scanner;
    for (const Case& c : cases) {
        std::vector<int64_t> joined;
        for (const QByteArray& stream : scanner.ScanInParallel(nullptr, 0, c.text.data(), int64_t(c.text.size()), 64)) {
            const std::vector<int64_t> part = decode(stream);
            joined.insert(joined.end(), part.begin(), part.end());
        }
        EXPECT_EQ(joined, c.starts) << c.name;
        EXPECT_EQ(scan(0, c.text), c.starts) << c.name;
    }
}

// Pieces of random lengths (one byte up to several 64-byte steps), cut anywhere: between the CR
// and LF of a pair, after a lone CR, at a piece that is one CR. The stream equals the single
// scan's, compressed or not; a CR ending the last piece waits for the byte after the pieces.
TEST(LineBreakScanner, PiecesGiveTheSingleScanStarts)
{
    std::mt19937 rng(977);
    for (int round = 0; round < 200; ++round) {
        const std::string text = randomBreaks(rng, 1500, 10);
        const int64_t base = int64_t(rng() % 500);
        const bool compress = round % 4 == 0;
        LineStartsInPieces pieces(base, compress);
        for (size_t at = 0; at < text.size();) {
            const size_t n = std::min(text.size() - at, size_t(rng() % 3 == 0 ? 1 + rng() % 3 : 1 + rng() % 200));
            pieces.Add(text.data() + at, int64_t(n));
            at += n;
        }
        ASSERT_EQ(pieces.Added(), int64_t(text.size()));
        const bool lfFollows = round % 3 == 0;
        QByteArray stream = pieces.Finish(lfFollows);
        if (compress) {
            ZstdStream zstd(ZstdStream::Decompress);
            stream = zstd.decompress(stream);
        }
        // The byte after the pieces, as the single scan sees it: an LF, or nothing.
        std::vector<int64_t> expected = scan(base, lfFollows ? text + "\n" : text);
        if (lfFollows)
            expected.pop_back();
        ASSERT_EQ(decode(stream), expected) << "round " << round;
    }
}

// A file read piece by piece into memory and scanned as it arrives: the bytes land where they
// belong and the starts equal the single scan's, with CR LF pairs split by the piece edges and a
// request running past the end of the file.
TEST(LineBreakScanner, FileReadInPiecesGivesItsBytesAndStarts)
{
    const int64_t piece = LineStartsInPieces::PieceBytes;
    std::string text(size_t(piece * 2 + 1234), 'x');
    for (size_t i = 70; i < text.size(); i += 71)
        text[i] = '\n';
    text[size_t(piece - 1)] = '\r';
    text[size_t(piece)] = '\n';
    text[size_t(2 * piece - 1)] = '\r';
    text[size_t(2 * piece)] = 'y';
    text.back() = '\r';
    QTemporaryDir dir;
    const QString path = dir.filePath("pieces.txt");
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(text.data(), qint64(text.size())), qint64(text.size()));
    }
    ReadOnlyFile file(path);
    ASSERT_TRUE(file.isOpen());
    for (const int64_t offset : {int64_t(0), int64_t(5), piece - 1}) {
        const int64_t want = int64_t(text.size()) - offset + 100;
        std::string read(size_t(want), '\0');
        LineStartsInPieces starts(offset, true);
        ASSERT_EQ(starts.AddRead(file, offset, &read[0], want), int64_t(text.size()) - offset);
        read.resize(text.size() - size_t(offset));
        EXPECT_EQ(read, text.substr(size_t(offset)));
        ZstdStream zstd(ZstdStream::Decompress);
        EXPECT_EQ(decode(zstd.decompress(starts.Finish())), scan(offset, read)) << "from " << offset;
    }
    LineStartsInPieces none;
    char byte = 0;
    EXPECT_EQ(none.AddRead(ReadOnlyFile(), 0, &byte, 1), -1);
}

// Long runs of lines of one length (short and long, LF, CR LF and lone CR endings) broken now
// and then by a line one byte longer or shorter, an empty line or a stray CR: runs span blocks
// and groups of blocks, and the starts must equal the byte rule's wherever a run breaks.
TEST(LineBreakScanner, RunsOfEqualLinesGiveTheByteRuleStarts)
{
    std::mt19937 rng(31337);
    const char* const endings[] = {"\n", "\r\n", "\r"};
    for (int round = 0; round < 120; ++round) {
        std::string text;
        const size_t size = 2000 + rng() % 20000;
        while (text.size() < size) {
            const size_t length = 1 + (rng() % 4 == 0 ? rng() % 200 : rng() % 70);
            const char* ending = endings[rng() % 8 == 0 ? 1 + rng() % 2 : 0];
            const int lines = 1 + int(rng() % 400);
            for (int l = 0; l < lines && text.size() < size; ++l) {
                std::string line(length, 'x');
                switch (rng() % 97) {
                case 0: line += 'y'; break;
                case 1: line.pop_back(); break;
                case 2: line[rng() % line.size()] = '\r'; break;
                default: break;
                }
                text += line;
                text += ending;
            }
        }
        std::vector<int64_t> expected;
        LineBreakScanner::AppendLineStartsScalar(11, text.data(), int64_t(text.size()), expected);
        ASSERT_EQ(scan(11, text), expected) << "round " << round;
        // Pieces cut anywhere, so a run continues from one piece into the next.
        LineStartsInPieces pieces(11);
        for (size_t at = 0; at < text.size();) {
            const size_t n = std::min(text.size() - at, size_t(1 + rng() % 5000));
            pieces.Add(text.data() + at, int64_t(n));
            at += n;
        }
        ASSERT_EQ(decode(pieces.Finish()), expected) << "round " << round << " in pieces";
    }
}
