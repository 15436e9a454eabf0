/*
 * Guesses a text's line-end kind and its indentation settings from its raw bytes. detectEol counts
 * CRs, LFs and CR LF pairs in one pass and gets the lone ones by subtraction. detectIndentation
 * cuts the text into lines by the lengths in the delta stream, records the leading tabs and spaces
 * of the indented ones, and scores tab size and indent width together by how often the column
 * jumps by that width from one recorded line to the next. Neither keeps state between calls, and
 * detectIndentation leaves its output parameters untouched when it returns false.
 */
#include "editkit/TextFormatDetection.h"

#include "services/Orsk.h"
#include "document/Varint.h"
#include "document/ZstdStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <emmintrin.h>
#include <vector>

namespace {

// Sum of the 16 byte counters of v.
inline uint64_t byteSum(__m128i v)
{
    // Against zero, the sum of absolute differences adds each half's eight bytes into a 64-bit
    // lane, so the total cannot wrap; the two lanes are then added.
    const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
    return uint64_t(_mm_cvtsi128_si64(sums)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}

} // namespace

int detectEol(const QByteArray& bytes, bool* mixed)
{
    const char* p = bytes.constData();
    const int64_t n = bytes.size();
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i lfs = _mm_set1_epi8('\n');
    // Every CR and every LF, and every CR directly followed by an LF (one CR LF pair, also when
    // a block edge falls between the two): the lone ones are the rest.
    uint64_t cr = 0;
    uint64_t lf = 0;
    uint64_t pairs = 0;
    int64_t i = 0;
    // 16-byte blocks while the byte after the block is readable too; byte counters in the
    // vectors are summed before they can wrap (255 blocks).
    while (i + 17 <= n) {
        __m128i crCount = _mm_setzero_si128();
        __m128i lfCount = _mm_setzero_si128();
        __m128i pairCount = _mm_setzero_si128();
        for (int round = 0; round < 255 && i + 17 <= n; ++round, i += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
            const __m128i isCr = _mm_cmpeq_epi8(block, crs);
            // A matching byte compares to 0xFF, which is -1, so subtracting the mask adds one to
            // that byte's counter.
            crCount = _mm_sub_epi8(crCount, isCr);
            lfCount = _mm_sub_epi8(lfCount, _mm_cmpeq_epi8(block, lfs));
            pairCount = _mm_sub_epi8(pairCount, _mm_and_si128(isCr, _mm_cmpeq_epi8(next, lfs)));
        }
        cr += byteSum(crCount);
        lf += byteSum(lfCount);
        pairs += byteSum(pairCount);
    }
    for (; i < n; ++i) {
        if (p[i] == '\r') {
            ++cr;
            if (i + 1 < n && p[i + 1] == '\n')
                ++pairs;
        } else if (p[i] == '\n') {
            ++lf;
        }
    }
    // For "a\r\n\nb" cr is 1, lf is 2 and pairs is 1, which leaves no lone CR and one lone LF:
    // mixed becomes true, and the tie of 1 to 1 goes to CR LF.
    const uint64_t loneCr = cr - pairs;
    const uint64_t loneLf = lf - pairs;
    if (mixed)
        *mixed = int(pairs != 0) + int(loneCr != 0) + int(loneLf != 0) > 1;
    if (pairs + loneCr + loneLf == 0)
        return Orsk::NATIVE;
    if (pairs >= loneLf && pairs >= loneCr)
        return Orsk::CRLF;
    return loneLf < loneCr ? Orsk::CR : Orsk::LF;
}

namespace {

constexpr int64_t MaxLines = 5000;
constexpr int64_t MaxLineBytes = 200;

struct Indent
{
    int tabs;
    int spaces;
};

} // namespace

bool detectIndentation(const QByteArray& bytes, const QByteArray& lines, int& tabSize, int& indentSize,
                       int& useTabPosition)
{
    ZstdStream zstd(ZstdStream::Decompress);
    const QByteArray stream = lines.isEmpty() ? QByteArray() : zstd.decompress(lines);
    VarintRunReader reader(stream);

    std::vector<Indent> recorded;
    int64_t examined = 0;
    int64_t tabLines = 0;
    int64_t spaceLines = 0;
    bool tabSeen = false;
    const char* text = bytes.constData();
    const int64_t size = bytes.size();
    int64_t start = 0;
    while (start < size && examined <= MaxLines) {
        // Each delta is one line with its terminator; past the index (or the 5,000th line) the
        // rest of the text counts as one more line.
        int64_t end = size;
        // The lower bound of 1 keeps the loop moving on a zero delta, and the upper bound keeps a
        // line inside bytes when the deltas add up to more than size.
        if (examined < MaxLines && !reader.atEnd())
            end = std::min(size, start + std::max<int64_t>(reader.nextDelta(), 1));
        ++examined;
        const char* line = text + start;
        const int64_t length = std::min(end - start, MaxLineBytes);
        int tabs = 0;
        int spaces = 0;
        int64_t k = 0;
        for (; k < length && (line[k] == '\t' || line[k] == ' '); ++k)
            (line[k] == '\t' ? tabs : spaces)++;
        const bool blank = k == length || line[k] == '\n' || line[k] == '\r';
        if (!blank && !tabSeen && std::memchr(line + k, '\t', size_t(length - k)))
            tabSeen = true;
        if (tabs > 0)
            ++tabLines;
        // Unindented lines are not recorded, so they do not reset the column: indents of 4, 0 and
        // 4 count one step of 4, then none.
        if (tabs > 0 || spaces > 0) {
            recorded.push_back({tabs, spaces});
            if (spaces > 0)
                ++spaceLines;
        }
        start = end;
        if (end == size)
            break;
    }
    if (!((examined >= 2 && spaceLines > 0) || tabLines > 0))
        return false;

    int bestTab = 0;
    int bestIndent = 0;
    int64_t bestSteps = 0; // all scores share the denominator `examined`
    for (int tab = 8; tab >= 2; --tab) {
        int64_t steps[9] = {};
        int64_t previous = 0;
        for (const Indent& indent : recorded) {
            const int64_t column = indent.spaces + int64_t(indent.tabs) * tab;
            const int64_t step = std::llabs(column - previous);
            if (step >= 2 && step <= 8)
                ++steps[step];
            previous = column;
        }
        for (int width = 8; width >= 2; --width) {
            // Both loops run downwards and a later score must be strictly higher, so ties go to
            // the larger tab size, then to the larger width. Indents of 4, 8 and 4 spaces score 3
            // for width 4 under each tab size, which leaves bestTab at 8 and bestIndent at 4.
            if (steps[width] > bestSteps) {
                bestSteps = steps[width];
                bestTab = tab;
                bestIndent = width;
            }
        }
    }
    if (bestSteps == 0)
        return false;

    for (const Indent& indent : recorded) {
        if (indent.tabs == 0 && indent.spaces > 0 && indent.spaces < bestIndent)
            --spaceLines;
    }
    const int tabPosition = tabSeen ? Orsk::Anywhere : Orsk::LeadingPosition;
    // One style has to outnumber the other by more than 8 to 1: 9 space lines against 1 tab line
    // select spaces, while 8 against 1 give the mixed settings below. Lines led by both tabs and
    // spaces were counted on both sides.
    if (spaceLines > 8 * tabLines) {
        tabSize = bestIndent;
        indentSize = bestIndent;
        useTabPosition = Orsk::Nowhere;
    } else if (tabLines > 8 * spaceLines) {
        tabSize = -1;
        indentSize = 0;
        useTabPosition = tabPosition;
    } else {
        tabSize = bestTab;
        indentSize = bestIndent;
        useTabPosition = tabPosition;
    }
    return true;
}
