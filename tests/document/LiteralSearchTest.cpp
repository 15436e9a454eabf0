// The literal byte-search kernels: candidate masks per 16-byte block, the quick-search skip of
// long needles, case-insensitive lanes, aligned codecs, and the search loop over them.
#include "BufferTesting.h"

#include "document/CSuperBuffer32.h"
#include "document/LiteralSearch.h"

#include <QTextCodec>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace LiteralSearch;

QTextCodec* codec(const char* name)
{
    QTextCodec* found = QTextCodec::codecForName(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A byte range source that records where the kernels looked.
class CountingSource : public ByteRangeSource
{
public:
    explicit CountingSource(const std::string& text) : ByteRangeSource(text.data(), int64_t(text.size())) {}
    const char* Window16(int64_t pos)
    {
        ++windows;
        windowStarts.push_back(pos);
        return ByteRangeSource::Window16(pos);
    }
    int64_t windows = 0;
    std::vector<int64_t> windowStarts;
};

AsisPatternHandle needle(const std::string& bytes, bool caseSensitive = true, const char* codecName = "UTF-8")
{
    return AsisPattern::create(codec(codecName), QByteArray(bytes.data(), int(bytes.size())), caseSensitive);
}

// Every position where the needle occurs, by the kernels or by std::search; folded compares
// each byte with the pattern's lower and upper byte of its index.
std::vector<int64_t> allByKernel(const std::string& text, const AsisPattern& pattern, bool simd)
{
    std::vector<int64_t> found;
    ByteRangeSource source(text.data(), int64_t(text.size()));
    const int64_t last = int64_t(text.size()) - pattern.length() + 1;
    int64_t from = 0;
    while (from < last) {
        const uint64_t result = simd ? searchKernel(source, pattern, from, last)
                                     : searchKernelScalar(source, pattern, from, last);
        if (!isFound(result))
            break;
        for (uint32_t mask = resultMask(result); mask != 0; mask &= mask - 1) {
            const int64_t p = resultBlock(result) + __builtin_ctz(mask);
            if (p < last)
                found.push_back(p);
        }
        from = resultBlock(result) + 16;
    }
    return found;
}

std::vector<int64_t> allBySearch(const std::string& text, const AsisPattern& pattern)
{
    std::vector<int64_t> found;
    const int n = pattern.length();
    for (int64_t p = 0; p + n <= int64_t(text.size()); ++p) {
        bool match = true;
        for (int j = 0; j < n && match; ++j) {
            const uint8_t b = uint8_t(text[size_t(p + j)]);
            match = pattern.caseSensitive() ? b == pattern.exactVector(j)[0]
                                            : b == pattern.lowerByte(j) || b == pattern.upperByte(j);
        }
        if (match)
            found.push_back(p);
    }
    return found;
}

TEST(LiteralSearch, OneByteNeedleReportsEveryOccurrenceOfABlockInOneMask)
{
    const std::string text = "xaxxaxxxxxxxxxxaxxxxa";
    CountingSource source(text);
    const uint64_t result = searchKernel(source, *needle("a"), 0, int64_t(text.size()));
    ASSERT_TRUE(isFound(result));
    EXPECT_EQ(resultBlock(result), 0);
    EXPECT_EQ(resultMask(result), (1u << 1) | (1u << 4) | (1u << 15));
    EXPECT_EQ(source.windows, 1);
}

TEST(LiteralSearch, MatchAcrossABlockBoundaryIsFoundInTheBlockWhereItStarts)
{
    std::string text(40, '.');
    text.replace(14, 5, "hello");
    CountingSource source(text);
    const uint64_t result = searchKernel(source, *needle("hello"), 0, int64_t(text.size()) - 4);
    EXPECT_EQ(resultBlock(result), 0);
    EXPECT_EQ(resultMask(result), 1u << 14);
    EXPECT_EQ(findLiteral(source, *needle("hello"), 0, int64_t(text.size())), 14);
}

TEST(LiteralSearch, CandidatesMayLiePastTheLimitAndTheLoopRejectsThem)
{
    const std::string text = "....ab....ab....";
    ByteRangeSource source(text.data(), int64_t(text.size()));
    // Blocks start below the limit 5, so the block at 0 reports both occurrences.
    const uint64_t result = searchKernel(source, *needle("ab"), 0, 5);
    EXPECT_EQ(resultMask(result), (1u << 4) | (1u << 10));
    EXPECT_EQ(findLiteral(source, *needle("ab"), 5, 12), 10);
    EXPECT_EQ(findLiteral(source, *needle("ab"), 5, 11), -1);
    EXPECT_EQ(findLiteral(source, *needle("ab"), 0, 6), 4);
    EXPECT_EQ(findLiteral(source, *needle("ab"), 0, 5), -1);
}

TEST(LiteralSearch, WindowsPastTheEndReadAsZeros)
{
    const std::string text("ab\0", 3);
    ByteRangeSource source(text.data(), 2); // the zero is not part of the text
    EXPECT_EQ(findLiteral(source, *needle(std::string("b\0", 2)), 0, 2), -1);
    EXPECT_EQ(findLiteral(source, *needle("b"), 0, 2), 1);
    EXPECT_EQ(findLiteral(source, *needle("ab"), 0, 1), -1);
}

TEST(LiteralSearch, LongNeedleSkipsPastTheLastStartOfABlock)
{
    // The byte after the needle placed at the block's last start (15 + 12 = 27) is not in the
    // needle: the next block starts 13 positions past 15.
    const std::string n = "abcdefghijkl";
    std::string text(80, '.');
    text.replace(50, n.size(), n);
    CountingSource source(text);
    const AsisPatternHandle pattern = needle(n);
    const uint64_t result = searchKernel(source, *pattern, 0, int64_t(text.size()) - 11);
    ASSERT_TRUE(isFound(result));
    EXPECT_EQ(resultBlock(result) + __builtin_ctz(resultMask(result)), 50);
    ASSERT_GE(source.windowStarts.size(), 2u);
    EXPECT_EQ(source.windowStarts[0], 0);
    EXPECT_EQ(source.windowStarts[1], 28);

    // A following byte that ends the needle allows a shift of 1 only.
    std::string tight(80, '.');
    tight[27] = 'l';
    CountingSource tightSource(tight);
    searchKernel(tightSource, *pattern, 0, int64_t(tight.size()) - 11);
    ASSERT_GE(tightSource.windowStarts.size(), 2u);
    EXPECT_EQ(tightSource.windowStarts[1], 16);
}

TEST(LiteralSearch, CaseInsensitiveAsciiMatchesEveryMixture)
{
    const AsisPatternHandle pattern = needle("aBc", false);
    for (int bits = 0; bits < 8; ++bits) {
        std::string word = "abc";
        for (int i = 0; i < 3; ++i)
            if (bits & (1 << i))
                word[size_t(i)] = char(word[size_t(i)] - 32);
        const std::string text = "..." + word + "...";
        ByteRangeSource source(text.data(), int64_t(text.size()));
        EXPECT_EQ(findLiteral(source, *pattern, 0, int64_t(text.size())), 3) << word;
    }
    const std::string other = "abd ABD aBx";
    ByteRangeSource source(other.data(), int64_t(other.size()));
    EXPECT_EQ(findLiteral(source, *pattern, 0, int64_t(other.size())), -1);
}

TEST(LiteralSearch, Utf16OddPositionsAreRejectedWithoutRescanning)
{
    // UTF-16LE "a" is 61 00. Every 256 bytes the two bytes occur at an odd position (the tail
    // of one unit and the head of the next); the real match is at an even position at the end.
    std::string text(1 << 16, 'z');
    for (size_t p = 255; p + 2 < text.size(); p += 256) {
        text[p] = 'a';
        text[p + 1] = '\0';
    }
    const int64_t real = int64_t(text.size()) - 16;
    text[size_t(real)] = 'a';
    text[size_t(real) + 1] = '\0';
    CountingSource source(text);
    const AsisPatternHandle pattern = needle(std::string("a\0", 2), true, "UTF-16LE");
    EXPECT_EQ(findLiteral(source, *pattern, 0, int64_t(text.size())), real);
    // Each block is looked at once (two windows when its first comparison hits).
    EXPECT_LE(source.windows, int64_t(text.size()) / 16 + int64_t(text.size()) / 256 + 2);
}

TEST(LiteralSearch, KernelsAgreeWithAPlainSearchOnRandomText)
{
    std::mt19937 random(20240611);
    const char* codecs[] = {"UTF-8", "windows-1252"};
    for (int round = 0; round < 300; ++round) {
        const int alphabet = 2 + int(random() % 3);
        std::string text(size_t(random() % 300), ' ');
        for (char& c : text) {
            const int pick = int(random() % uint32_t(alphabet));
            c = char((random() % 2 ? 'A' : 'a') + pick);
        }
        std::string bytes(size_t(1 + random() % 20), ' ');
        for (char& c : bytes)
            c = char((random() % 2 ? 'A' : 'a') + int(random() % uint32_t(alphabet)));
        const bool caseSensitive = random() % 2;
        const AsisPatternHandle pattern = needle(bytes, caseSensitive, codecs[round % 2]);
        ASSERT_TRUE(pattern->usable());
        const std::vector<int64_t> expected = allBySearch(text, *pattern);
        // The skip of long needles never passes a match, so all kernels report every one.
        const std::vector<int64_t> simd = allByKernel(text, *pattern, true);
        const std::vector<int64_t> scalar = allByKernel(text, *pattern, false);
        EXPECT_EQ(simd, scalar) << text << " / " << bytes;
        EXPECT_EQ(simd, expected) << text << " / " << bytes;
        ByteRangeSource source(text.data(), int64_t(text.size()));
        for (int64_t start : {int64_t(0), int64_t(text.size() / 3)}) {
            const auto next = std::lower_bound(expected.begin(), expected.end(), start);
            EXPECT_EQ(findLiteral(source, *pattern, start, int64_t(text.size())),
                      next == expected.end() ? -1 : *next)
                << text << " / " << bytes << " from " << start;
        }
    }
}

TEST(LiteralSearch, UnusableOrEmptyPatternsFindNothing)
{
    const std::string text = "STRASSE strasse stra\xc3\x9f" "e";
    ByteRangeSource source(text.data(), int64_t(text.size()));
    EXPECT_EQ(findLiteral(source, *needle("stra\xc3\x9f" "e", false), 0, int64_t(text.size())), -1);
    EXPECT_EQ(findLiteral(source, *needle(""), 0, int64_t(text.size())), -1);
    EXPECT_EQ(searchKernel(source, *needle(""), 0, 10), NotFound);
}

TEST(LiteralSearch, ResultsCarryPositionsBeyondFourGigabytes)
{
    const int64_t block = (int64_t(1) << 40) + 32;
    const uint64_t result = makeResult(block, 0x8001u);
    EXPECT_EQ(resultBlock(result), block);
    EXPECT_EQ(resultMask(result), 0x8001u);
    EXPECT_FALSE(isFound(NotFound));
    EXPECT_EQ(resultBlock(makeResult(-16, 1)), -16);
}

TEST(LiteralSearch, FindsNeedlesAcrossTheGapOfTheBufferAndInItsSnapshot)
{
    // Inserting the head last leaves the gap inside "WILDCARD", between W and I.
    TestHost host;
    CSuperBuffer32 buffer(&host);
    replaceText(buffer, 0, 0, "ILDCARD and more text");
    replaceText(buffer, 0, 0, "prefix text W");
    ASSERT_EQ(textOf(buffer), QByteArray("prefix text WILDCARD and more text"));
    std::unique_ptr<Snapshot> snapshot = buffer.TakeSnapshot();
    const int64_t length = buffer.Length();
    const struct {
        const char* needle;
        bool caseSensitive;
    } cases[] = {{"WILDCARD", true}, {"wildcard", false}, {"WILDCARD and more", true},
                 {"wildCARD AND MORE", false}, {"t", true}};
    for (const auto& c : cases) {
        const AsisPatternHandle pattern = needle(c.needle, c.caseSensitive);
        const int64_t expected = std::string(c.needle) == "t" ? 7 : 12;
        EXPECT_EQ(findLiteral(buffer, *pattern, 0, length), expected) << c.needle;
        EXPECT_EQ(findLiteral(*snapshot, *pattern, 0, length), expected) << c.needle;
    }
    EXPECT_EQ(findLiteral(buffer, *needle("text"), 8, length), length - 4);
    EXPECT_EQ(findLiteral(buffer, *needle("text"), 8, length - 1), -1);
}

// Bytes handed out in blocks of chosen lengths, as the buffers store them.
class BlockedSource : public ByteRangeSource
{
public:
    BlockedSource(const std::string& text, std::vector<int64_t> edges)
        : ByteRangeSource(text.data(), int64_t(text.size())), data(text), edges(std::move(edges))
    {
    }
    const char* BlockAt(int64_t pos, int64_t& start, int64_t& end) const
    {
        if (pos < 0 || pos >= int64_t(data.size()))
            return ByteRangeSource::BlockAt(pos, start, end);
        start = 0;
        end = int64_t(data.size());
        for (const int64_t edge : edges) {
            if (edge <= pos)
                start = std::max(start, edge);
            else
                end = std::min(end, edge);
        }
        return data.data() + start;
    }
    const std::string& data;
    std::vector<int64_t> edges;
};

// Random texts cut into random blocks, needles of every length class that straddle the edges:
// the block search reports exactly what the window kernels report, from every start and end.
TEST(LiteralSearch, BlockSearchAgreesWithTheWindowKernels)
{
    std::mt19937 random(99);
    const char* codecs[] = {"UTF-8", "windows-1252", "UTF-16LE"};
    for (int round = 0; round < 400; ++round) {
        const int alphabet = 2 + int(random() % 4);
        std::string text(size_t(random() % 600), ' ');
        for (char& c : text)
            c = char('a' + int(random() % uint32_t(alphabet)));
        std::string bytes(size_t(1 + random() % (round % 4 == 0 ? 40 : 8)), ' ');
        for (char& c : bytes)
            c = char('a' + int(random() % uint32_t(alphabet)));

        // Plant copies across the block edges.
        std::vector<int64_t> edges;
        for (int e = int(random() % 6); e > 0 && !text.empty(); --e) {
            const int64_t edge = int64_t(random() % text.size());
            edges.push_back(edge);
            const int64_t at = std::max<int64_t>(0, edge - int64_t(random() % bytes.size()));
            if (at + int64_t(bytes.size()) <= int64_t(text.size()))
                text.replace(size_t(at), bytes.size(), bytes);
        }
        // Needles that ignore case meet both forms in the text, planted copies included.
        if (round % 5 == 0) {
            for (char& c : text)
                c = random() % 2 ? char(c - 'a' + 'A') : c;
        }
        const char* codecName = codecs[round % 3];
        const AsisPatternHandle pattern = needle(bytes, round % 5 != 0, codecName);
        BlockedSource blocked(text, edges);
        ByteRangeSource whole(text.data(), int64_t(text.size()));
        const int64_t size = int64_t(text.size());
        for (int trial = 0; trial < 6; ++trial) {
            const int64_t start = trial == 0 ? 0 : int64_t(random() % (text.size() + 1));
            const int64_t end = trial < 2 ? size : start + int64_t(random() % (text.size() - size_t(start) + 1));
            ASSERT_EQ(findLiteralInBlocks(blocked, *pattern, start, end), findLiteral(whole, *pattern, start, end))
                << codecName << " " << text << " / " << bytes << " [" << start << ", " << end << ")";
        }
    }
}

// The stores' own blocks: the gap of the in-memory buffer and its snapshot, with every needle
// start around the gap.
TEST(LiteralSearch, BlockSearchFindsNeedlesAroundTheGap)
{
    const std::string text = "one two three four five six seven eight nine ten eleven twelve";
    for (size_t gap = 1; gap < text.size(); gap += 3) {
        TestHost host;
        CSuperBuffer32 buffer(&host);
        replaceText(buffer, 0, 0, QByteArray::fromStdString(text.substr(gap)));
        replaceText(buffer, 0, 0, QByteArray::fromStdString(text.substr(0, gap)));
        std::unique_ptr<Snapshot> snapshot = buffer.TakeSnapshot();
        for (const char* word : {"o", "three four", "seven", "twelve", "e ", "eleven twelve", "x"}) {
            const AsisPatternHandle pattern = needle(word);
            const size_t at = text.find(word);
            const int64_t expected = at == std::string::npos ? -1 : int64_t(at);
            const int64_t length = int64_t(text.size());
            EXPECT_EQ(findLiteralInBlocks(buffer, *pattern, 0, length), expected) << word << " gap " << gap;
            EXPECT_EQ(findLiteralInBlocks(*snapshot, *pattern, 0, length), expected) << word << " gap " << gap;
        }
    }
}

} // namespace
