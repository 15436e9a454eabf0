/*
 * Finds the first occurrence of a needle in a block of bytes, exactly or with two accepted forms
 * per byte. The caller first gets two offsets of uncommon needle bytes from a chooser, then passes
 * them with the same needle to a find function. scanBlock checks the range and picks a scan, which
 * tests those two bytes at many starts at once and compares the whole needle only where both
 * match. Wider scans hand their remaining starts to narrower ones, ending in the scalar loop.
 * Results are offsets into the block, or -1.
 */
#include "document/LiteralBlockScan.h"

#include "document/CpuFeatures.h"

#include <algorithm>
#include <cstring>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELM_BLOCK_SCAN_X86 1
#else
#define VELM_BLOCK_SCAN_X86 0
#endif

namespace LiteralSearch {

namespace {

// Rough frequency rank of a byte in source code and prose: higher is more common.
int frequency(uint8_t b)
{
    // Ordered from most to least common: space scores 255, 'e' 254, and so on down. Every listed
    // byte scores above the 60 and 40 given to bytes from 0x80 up, and unlisted ASCII stays at 0,
    // the rarest.
    static const char common[] = " etaoinsrhldcumfpgwybvkxjqz\n_.,()\t;=ETAOINSRHLDCUMFPGWYBVKXJQZ0123456789\"'-/:{}*<>[]#&+!?|\\@$%^~`";
    static const int* table = [] {
        static int t[256];
        for (int i = 0; i < 256; ++i)
            t[i] = i >= 0x80 ? (i < 0xC0 ? 60 : 40) : 0;
        // Leaves out the terminating zero, which would otherwise be ranked as a common byte.
        const int n = int(sizeof common) - 1;
        for (int i = 0; i < n; ++i)
            t[uint8_t(common[i])] = 255 - i;
        return t;
    }();
    return table[b];
}

// A needle as the scans compare it: n bytes with two forms each (the same for an exact
// needle), and the two filter bytes.
struct Needle
{
    const char* lower;
    const char* upper;
    int n;
    RareBytes rare;
};

// The folded compare accepts either form at each position independently, so mixed case matches
// too. Both forms must hold n bytes.
template <bool Folded>
inline bool verify(const char* at, const Needle& needle)
{
    if constexpr (!Folded)
        return std::memcmp(at, needle.lower, size_t(needle.n)) == 0;
    for (int j = 0; j < needle.n; ++j) {
        if (at[j] != needle.lower[j] && at[j] != needle.upper[j])
            return false;
    }
    return true;
}

// The first candidate s + j (bit j of mask) where the whole needle is, or -1.
template <bool Folded>
inline int64_t firstVerified(const char* bytes, int64_t s, uint64_t mask, const Needle& needle)
{
    // Clearing the lowest set bit each round visits candidates from left to right, so the first
    // verified one is the leftmost match. With s = 100 and mask 0b10100, starts 102 and 104 are
    // tried.
    for (; mask; mask &= mask - 1) {
        const int64_t at = s + __builtin_ctzll(mask);
        if (verify<Folded>(bytes + at, needle))
            return at;
    }
    return -1;
}

// Candidates from start s on: s is one when bytes[s + first] and bytes[s + second] equal the
// needle's bytes there (either form). Vector loads stay inside [0, len) because
// limit + n - 1 <= len.
template <bool Folded>
int64_t scanScalar(const char* bytes, int64_t from, int64_t limit, const Needle& needle)
{
    const int first = needle.rare.first;
    const int second = needle.rare.second;
    const auto is = [&needle](char c, int j) { return c == needle.lower[j] || (Folded && c == needle.upper[j]); };
    for (int64_t s = from; s < limit; ++s) {
        if (is(bytes[s + first], first) && is(bytes[s + second], second) && verify<Folded>(bytes + s, needle))
            return s;
    }
    return -1;
}

#if VELM_BLOCK_SCAN_X86
template <bool Folded>
int64_t scanSse2(const char* bytes, int64_t from, int64_t limit, const Needle& needle)
{
    const RareBytes rare = needle.rare;
    const __m128i a = _mm_set1_epi8(needle.lower[rare.first]);
    const __m128i b = _mm_set1_epi8(needle.lower[rare.second]);
    const __m128i upperA = _mm_set1_epi8(needle.upper[rare.first]);
    const __m128i upperB = _mm_set1_epi8(needle.upper[rare.second]);
    const auto equal = [](__m128i x, __m128i form, __m128i upperForm) {
        const __m128i same = _mm_cmpeq_epi8(x, form);
        return Folded ? _mm_or_si128(same, _mm_cmpeq_epi8(x, upperForm)) : same;
    };
    int64_t s = from;
    // With len 100, n 5 and limit 96, the last round has s = 80 and loads at most up to byte 80 +
    // 4 + 15 = 99. This needs both rare offsets to be below n.
    for (; s + 16 <= limit; s += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + s + rare.first));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + s + rare.second));
        // Bit j stands for start s + j, since each load is already shifted by its filter byte's
        // offset.
        const uint32_t mask = uint32_t(_mm_movemask_epi8(_mm_and_si128(equal(x, a, upperA), equal(y, b, upperB))));
        const int64_t found = firstVerified<Folded>(bytes, s, mask, needle);
        if (found >= 0)
            return found;
    }
    return scanScalar<Folded>(bytes, s, limit, needle);
}

// Has the same target as scanAvx2 so that it can be inlined there.
template <bool Folded>
__attribute__((target("avx2"))) inline __m256i equal256(__m256i x, __m256i form, __m256i upperForm)
{
    const __m256i same = _mm256_cmpeq_epi8(x, form);
    return Folded ? _mm256_or_si256(same, _mm256_cmpeq_epi8(x, upperForm)) : same;
}

// May run only on a processor with AVX2, which scanBlock tests before calling it.
template <bool Folded>
__attribute__((target("avx2"))) int64_t scanAvx2(const char* bytes, int64_t from, int64_t limit, const Needle& needle)
{
    const RareBytes rare = needle.rare;
    const __m256i a = _mm256_set1_epi8(needle.lower[rare.first]);
    const __m256i b = _mm256_set1_epi8(needle.lower[rare.second]);
    const __m256i upperA = _mm256_set1_epi8(needle.upper[rare.first]);
    const __m256i upperB = _mm256_set1_epi8(needle.upper[rare.second]);
    int64_t s = from;
    for (; s + 64 <= limit; s += 64) {
        const char* p = bytes + s;
        const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + rare.first));
        const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + rare.second));
        const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 + rare.first));
        const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 + rare.second));
        const __m256i m0 = _mm256_and_si256(equal256<Folded>(x0, a, upperA), equal256<Folded>(y0, b, upperB));
        const __m256i m1 = _mm256_and_si256(equal256<Folded>(x1, a, upperA), equal256<Folded>(y1, b, upperB));
        // Skips the 64 starts when neither half has a candidate, before any mask is built.
        if (_mm256_testz_si256(_mm256_or_si256(m0, m1), _mm256_or_si256(m0, m1)))
            continue;
        // Starts s + 32 and up go to the high half. The casts to uint32_t stop a negative movemask
        // result from spreading its sign into the other half's bits.
        const uint64_t mask =
            uint64_t(uint32_t(_mm256_movemask_epi8(m0))) | uint64_t(uint32_t(_mm256_movemask_epi8(m1))) << 32;
        const int64_t found = firstVerified<Folded>(bytes, s, mask, needle);
        if (found >= 0)
            return found;
    }
    // Of 100 starts, 64 are scanned here, 32 by the SSE2 loop and the last 4 one by one.
    return scanSse2<Folded>(bytes, s, limit, needle);
}

#endif

template <bool Folded>
int64_t scanBlock(const char* bytes, int64_t len, int64_t from, int64_t limit, const Needle& needle)
{
    // limit is the end of the starts, not of the bytes: for len 100 and n 5 it may be at most 96,
    // as a match at 95 ends with the block. A larger limit is not clipped but gives -1, as does an
    // empty needle.
    if (needle.n <= 0 || from < 0 || limit > len - needle.n + 1 || from >= limit)
        return -1;
#if VELM_BLOCK_SCAN_X86
    if (CpuFeatures::hasAvx2())
        return scanAvx2<Folded>(bytes, from, limit, needle);
    return scanSse2<Folded>(bytes, from, limit, needle);
#else
    return scanScalar<Folded>(bytes, from, limit, needle);
#endif
}

// The two needle positions whose bytes (scored by `score`) are least frequent, at different
// offsets when n > 1, the second of another value than the first where there is one.
template <class Score>
RareBytes chooseRare(const char* needle, int n, Score score)
{
    RareBytes rare;
    if (n <= 1)
        return rare;
    // Strict comparison keeps the earliest offset among equal scores.
    int best = 0;
    for (int i = 1; i < n; ++i) {
        if (score(i) < score(best))
            best = i;
    }
    int next = best == 0 ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        if (i == best)
            continue;
        // A second byte of another value filters more than a repeat of the first.
        const bool same = needle[i] == needle[best];
        const bool nextSame = needle[next] == needle[best];
        // A differing value wins over a lower score. For "xxab" the first is offset 0; the
        // repeated x at 1 gives way to a, then b replaces a as the rarer one, so the second is 3.
        if ((nextSame && !same) || (same == nextSame && score(i) < score(next)))
            next = i;
    }
    rare.first = best;
    rare.second = next;
    return rare;
}

} // namespace

RareBytes chooseRareBytes(const char* needle, int n)
{
    if (n <= 1)
        return RareBytes();
    // A search of a common needle asks again for every match: the last answer is kept.
    thread_local std::string lastNeedle;
    // Kept per thread, so no lock is needed. The needle is copied because the caller's buffer may
    // change between calls.
    thread_local RareBytes lastRare;
    if (size_t(n) == lastNeedle.size() && std::memcmp(needle, lastNeedle.data(), size_t(n)) == 0)
        return lastRare;
    const RareBytes rare = chooseRare(needle, n, [needle](int i) { return frequency(uint8_t(needle[i])); });
    lastNeedle.assign(needle, size_t(n));
    lastRare = rare;
    return rare;
}

// Either form can trigger a candidate, so a position counts as its more common form: e with E
// scores 254, not the 219 of E.
RareBytes chooseRareFoldedBytes(const char* lower, const char* upper, int n)
{
    return chooseRare(lower, n, [lower, upper](int i) {
        return std::max(frequency(uint8_t(lower[i])), frequency(uint8_t(upper[i])));
    });
}

// The needle serves as both forms because the vector scans load the upper bytes even when the
// match is exact.
int64_t findInBlock(const char* bytes, int64_t len, int64_t from, int64_t limit, const char* needle, int n,
                    RareBytes rare)
{
    return scanBlock<false>(bytes, len, from, limit, Needle{needle, needle, n, rare});
}

int64_t findFoldedInBlock(const char* bytes, int64_t len, int64_t from, int64_t limit, const char* lower,
                          const char* upper, int n, RareBytes rare)
{
    return scanBlock<true>(bytes, len, from, limit, Needle{lower, upper, n, rare});
}

} // namespace LiteralSearch
