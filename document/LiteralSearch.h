#pragma once
// Plain-text search in any text store, 16 candidate starts at a time. A kernel compares the
// 16-byte windows of the text at p, p + 1, ..., p + n - 1 with one vector per needle byte; lane
// i of the AND of those comparisons says whether the needle occurs at p + i. Needles of 12
// bytes and more skip ahead by the quick-search shift after a block without a match.
//
// The kernels read the text only through the source's Window16 (16 bytes at a position, zeros
// past the end) and CharAt (one byte, 0 past the end), so the in-memory buffer, the large-file
// store, snapshots and plain byte ranges all serve as sources:
//   const char* Window16(int64_t pos);   // valid until the next Window16 call
//   char CharAt(int64_t pos) const;
//
// SSE2 where the compiler targets it; otherwise the same results from a byte loop.

#include "document/LiteralBlockScan.h"
#include "regex/AsisPattern.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VELM_LITERAL_SEARCH_SSE2 1
#else
#define VELM_LITERAL_SEARCH_SSE2 0
#endif

namespace LiteralSearch {

// A kernel result: bits 0-47 the start p of the block found (a signed 48-bit value), bits
// 48-63 the candidate mask, bit i meaning that the needle matches at p + i. NotFound has every
// position bit set and an empty mask.
constexpr uint64_t PositionBits = (uint64_t(1) << 48) - 1;
constexpr uint64_t NotFound = PositionBits;
// Needles at least this long use the skipping kernels.
constexpr int LongNeedle = 12;

inline uint64_t makeResult(int64_t block, uint32_t mask)
{
    return (uint64_t(block) & PositionBits) | (uint64_t(mask & 0xFFFFu) << 48);
}
inline int64_t resultBlock(uint64_t result)
{
    return int64_t(result << 16) >> 16;
}
inline uint32_t resultMask(uint64_t result)
{
    return uint32_t(result >> 48);
}
inline bool isFound(uint64_t result)
{
    return resultMask(result) != 0;
}

namespace detail {

inline const uint8_t* bytesOf(const char* p)
{
    return reinterpret_cast<const uint8_t*>(p);
}
inline const uint8_t* bytesOf(const uint8_t* p)
{
    return p;
}

// Lane masks of one block at p: exact or folded comparison, SIMD or byte by byte.
template <bool Folded, bool Simd, class Source>
uint32_t blockMask(Source& source, const AsisPattern& pattern, int64_t p)
{
    const int n = pattern.length();
#if VELM_LITERAL_SEARCH_SSE2
    if constexpr (Simd) {
        uint32_t mask = 0xFFFFu;
        for (int k = 0; k < n && mask != 0; ++k) {
            const __m128i window =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytesOf(source.Window16(p + k))));
            __m128i equal;
            if constexpr (Folded) {
                const __m128i lower = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.lowerVector(k)));
                const __m128i upper = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.upperVector(k)));
                equal = _mm_or_si128(_mm_cmpeq_epi8(window, lower), _mm_cmpeq_epi8(window, upper));
            } else {
                const __m128i exact = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.exactVector(k)));
                equal = _mm_cmpeq_epi8(window, exact);
            }
            mask &= uint32_t(_mm_movemask_epi8(equal));
        }
        return mask;
    }
#endif
    uint32_t mask = 0xFFFFu;
    for (int k = 0; k < n && mask != 0; ++k) {
        uint8_t window[16];
        std::memcpy(window, bytesOf(source.Window16(p + k)), 16);
        for (int lane = 0; lane < 16; ++lane) {
            bool equal;
            if constexpr (Folded)
                equal = window[lane] == pattern.lowerByte(k) || window[lane] == pattern.upperByte(k);
            else
                equal = window[lane] == pattern.exactVector(k)[0];
            if (!equal)
                mask &= ~(1u << lane);
        }
    }
    return mask;
}

template <bool Folded, bool Simd, class Source>
uint64_t shortKernel(Source& source, const AsisPattern& pattern, int64_t start, int64_t limit)
{
    for (int64_t p = start; p < limit; p += 16) {
        if (const uint32_t mask = blockMask<Folded, Simd>(source, pattern, p))
            return makeResult(p, mask);
    }
    return NotFound;
}

template <bool Folded, bool Simd, class Source>
uint64_t longKernel(Source& source, const AsisPattern& pattern, int64_t start, int64_t limit)
{
    if (start >= limit)
        return NotFound;
    const int64_t n = pattern.length();
    int64_t p = start;
    for (;;) {
        if (const uint32_t mask = blockMask<Folded, Simd>(source, pattern, p))
            return makeResult(p, mask);
        // The byte after the needle placed at the block's last start decides how far the
        // next possible match lies.
        const int64_t q = p + 15;
        p = q + pattern.shiftFor(uint8_t(source.CharAt(q + n)));
        if (p >= limit)
            return NotFound;
    }
}

template <bool Simd, class Source>
uint64_t dispatch(Source& source, const AsisPattern& pattern, int64_t start, int64_t limit)
{
    const int n = pattern.length();
    if (n < 1)
        return NotFound;
    if (pattern.caseSensitive()) {
        if (!pattern.hasExactVectors())
            return NotFound;
        return n >= LongNeedle ? longKernel<false, Simd>(source, pattern, start, limit)
                               : shortKernel<false, Simd>(source, pattern, start, limit);
    }
    if (!pattern.usable() || !pattern.hasFoldedVectors())
        return NotFound;
    return n >= LongNeedle ? longKernel<true, Simd>(source, pattern, start, limit)
                           : shortKernel<true, Simd>(source, pattern, start, limit);
}

} // namespace detail

// The first block from `start` whose candidate mask is not empty. Blocks are tested while
// their start is below `limit` (callers pass end - n + 1); candidate bits of such a block may
// lie up to 15 positions past it.
template <class Source>
uint64_t searchKernel(Source& source, const AsisPattern& pattern, int64_t start, int64_t limit)
{
    return detail::dispatch<true>(source, pattern, start, limit);
}

// The same results without SIMD, one lane at a time.
template <class Source>
uint64_t searchKernelScalar(Source& source, const AsisPattern& pattern, int64_t start, int64_t limit)
{
    return detail::dispatch<false>(source, pattern, start, limit);
}

// The first position p in [start, end - n] where the needle occurs and the pattern's
// alignment allows a match; -1 when there is none. After a block whose candidates are all
// rejected the search resumes behind that block, never before it, so every block is tested
// once however far the kernel jumped.
template <class Source>
int64_t findLiteral(Source& source, const AsisPattern& pattern, int64_t start, int64_t end)
{
    const int64_t n = pattern.length();
    if (n <= 0 || start < 0)
        return -1;
    const int64_t last = end - n + 1;
    int64_t from = start;
    while (from < last) {
        const uint64_t result = searchKernel(source, pattern, from, last);
        if (!isFound(result))
            return -1;
        const int64_t block = resultBlock(result);
        for (uint32_t mask = resultMask(result); mask != 0; mask &= mask - 1) {
            const int64_t candidate = block + __builtin_ctz(mask);
            if (candidate >= last)
                return -1;
            if (pattern.acceptsPosition(candidate))
                return candidate;
        }
        from = block + 16;
    }
    return -1;
}

// Bytes in memory that the caller keeps alive, as a source at the text positions [start, end):
// one stored block of a larger text, or a whole text. Bytes outside read as zeros, which for a
// block only matters for starts whose needle leaves it, and those are searched elsewhere.
class BlockView
{
public:
    BlockView(const char* block, int64_t start, int64_t end) : bytes(block), first(start), last(end) {}

    char CharAt(int64_t pos) const { return pos >= first && pos < last ? bytes[pos - first] : 0; }

    const char* Window16(int64_t pos)
    {
        if (pos >= first && pos + 16 <= last)
            return bytes + (pos - first);
        for (int i = 0; i < 16; ++i)
            scratch[i] = CharAt(pos + i);
        return scratch;
    }

    // The bytes as the one block of the text; outside them a zero byte with [pos, pos + 1).
    const char* BlockAt(int64_t pos, int64_t& start, int64_t& end) const
    {
        if (pos < first || pos >= last) {
            start = pos;
            end = pos + 1;
            return &zero;
        }
        start = first;
        end = last;
        return bytes;
    }

private:
    static constexpr char zero = 0;
    const char* bytes;
    int64_t first;
    int64_t last;
    char scratch[16];
};

// findLiteral for sources that also hand out their contiguous stored blocks:
//   const char* BlockAt(int64_t pos, int64_t& start, int64_t& end);  // the block holding pos
// Needles are searched inside each block with the rare-byte filter, folded ones on both case
// forms; only the starts whose needle would cross a block's end go through the source's
// windows. Same results as findLiteral.
template <class Source>
int64_t findLiteralInBlocks(Source& source, const AsisPattern& pattern, int64_t start, int64_t end)
{
    const int n = pattern.length();
    if (n <= 0 || start < 0)
        return -1;
    const bool exact = pattern.caseSensitive() && pattern.hasExactVectors();
    const bool folded = !pattern.caseSensitive() && pattern.usable() && pattern.hasFoldedVectors()
        && pattern.lowerBytes().size() == n && pattern.upperBytes().size() == n;
    const char* needle = folded ? pattern.lowerBytes().constData() : pattern.bytes().constData();
    const char* upper = folded ? pattern.upperBytes().constData() : needle;
    const RareBytes rare = exact ? chooseRareBytes(needle, n) : folded ? chooseRareFoldedBytes(needle, upper, n) : RareBytes();
    const int64_t last = end - n + 1;
    for (int64_t pos = start; pos < last;) {
        int64_t blockStart;
        int64_t blockEnd;
        const char* block = source.BlockAt(pos, blockStart, blockEnd);
        if (blockEnd <= pos)
            return -1;
        // Starts whose needle lies inside the block.
        const int64_t inside = std::min(last, blockEnd - n + 1);
        if (!exact && !folded && pos < inside) {
            // Needles without byte forms: the window kernels, reading the block directly.
            BlockView view(block, blockStart, blockEnd);
            const int64_t found = findLiteral(view, pattern, pos, inside + n - 1);
            if (found >= 0)
                return found;
        }
        for (int64_t from = pos; (exact || folded) && from < inside;) {
            const int64_t length = blockEnd - blockStart;
            const int64_t found = exact
                ? findInBlock(block, length, from - blockStart, inside - blockStart, needle, n, rare)
                : findFoldedInBlock(block, length, from - blockStart, inside - blockStart, needle, upper, n, rare);
            if (found < 0)
                break;
            if (pattern.acceptsPosition(blockStart + found))
                return blockStart + found;
            from = blockStart + found + 1;
        }
        // Starts whose needle crosses the block's end.
        const int64_t edgeFrom = std::max(pos, blockEnd - n + 1);
        const int64_t edgeLast = std::min(last, blockEnd);
        if (edgeFrom < edgeLast) {
            const int64_t found = findLiteral(source, pattern, edgeFrom, edgeLast + n - 1);
            if (found >= 0)
                return found;
        }
        pos = blockEnd;
    }
    return -1;
}

// A whole text in memory that the caller keeps alive, at positions from 0.
class ByteRangeSource : public BlockView
{
public:
    ByteRangeSource(const void* data, int64_t size) : BlockView(static_cast<const char*>(data), 0, size), length(size)
    {
    }

    int64_t Length() const { return length; }

private:
    int64_t length;
};

} // namespace LiteralSearch
