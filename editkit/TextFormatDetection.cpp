#include "editkit/TextFormatDetection.h"

#include "app/Orsk.h"
#include "document/Varint.h"
#include "document/ZstdStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <emmintrin.h>
#include <vector>

namespace {

// Bit i set where the 16 bytes at p hold c.
inline uint64_t byteMask16(const char* p, __m128i c)
{
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(block, c))));
}

struct EolCounts
{
    int64_t crlf = 0;
    int64_t lf = 0;
    int64_t cr = 0;
};

// Counts the line ends of 64 bytes given as CR and LF bit masks. crCarry: the byte before the
// window was a CR whose partner is decided here.
inline void countWindow(uint64_t cr, uint64_t lf, bool& crCarry, EolCounts& counts)
{
    if (crCarry) {
        if (lf & 1) {
            ++counts.crlf;
            lf &= ~uint64_t(1);
        } else {
            ++counts.cr;
        }
    }
    const uint64_t pairedCr = cr & (lf >> 1);
    counts.crlf += __builtin_popcountll(pairedCr);
    counts.lf += __builtin_popcountll(lf & ~(pairedCr << 1));
    // The top CR waits for the next window's first byte.
    crCarry = (cr >> 63) & 1;
    counts.cr += __builtin_popcountll(cr & ~pairedCr & ~(uint64_t(1) << 63));
}

} // namespace

int detectEol(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    const int64_t n = bytes.size();
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i lfs = _mm_set1_epi8('\n');
    EolCounts counts;
    bool crCarry = false;
    int64_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const uint64_t cr = byteMask16(p + i, crs) | byteMask16(p + i + 16, crs) << 16
            | byteMask16(p + i + 32, crs) << 32 | byteMask16(p + i + 48, crs) << 48;
        const uint64_t lf = byteMask16(p + i, lfs) | byteMask16(p + i + 16, lfs) << 16
            | byteMask16(p + i + 32, lfs) << 32 | byteMask16(p + i + 48, lfs) << 48;
        if ((cr | lf) == 0 && !crCarry)
            continue;
        countWindow(cr, lf, crCarry, counts);
    }
    if (i < n) {
        // The tail goes through a zeroed window so that no byte past the end is read.
        char tail[64] = {};
        std::memcpy(tail, p + i, size_t(n - i));
        const uint64_t cr = byteMask16(tail, crs) | byteMask16(tail + 16, crs) << 16
            | byteMask16(tail + 32, crs) << 32 | byteMask16(tail + 48, crs) << 48;
        const uint64_t lf = byteMask16(tail, lfs) | byteMask16(tail + 16, lfs) << 16
            | byteMask16(tail + 32, lfs) << 32 | byteMask16(tail + 48, lfs) << 48;
        countWindow(cr, lf, crCarry, counts);
    }
    if (crCarry)
        ++counts.cr;
    if (counts.crlf + counts.lf + counts.cr == 0)
        return Orsk::NATIVE;
    if (counts.crlf >= counts.lf && counts.crlf >= counts.cr)
        return Orsk::CRLF;
    return counts.lf < counts.cr ? Orsk::CR : Orsk::LF;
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
