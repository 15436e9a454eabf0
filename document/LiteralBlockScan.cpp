#include "document/LiteralBlockScan.h"

#include "document/CpuFeatures.h"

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
    static const char common[] = " etaoinsrhldcumfpgwybvkxjqz\n_.,()\t;=ETAOINSRHLDCUMFPGWYBVKXJQZ0123456789\"'-/:{}*<>[]#&+!?|\\@$%^~`";
    static const int* table = [] {
        static int t[256];
        for (int i = 0; i < 256; ++i)
            t[i] = i >= 0x80 ? (i < 0xC0 ? 60 : 40) : 0;
        const int n = int(sizeof common) - 1;
        for (int i = 0; i < n; ++i)
            t[uint8_t(common[i])] = 255 - i;
        return t;
    }();
    return table[b];
}

inline bool verify(const char* at, const char* needle, int n)
{
    return std::memcmp(at, needle, size_t(n)) == 0;
}

// The first candidate s + j (bit j of mask) where the whole needle is, or -1.
inline int64_t firstVerified(const char* bytes, int64_t s, uint64_t mask, const char* needle, int n)
{
    for (; mask; mask &= mask - 1) {
        const int64_t at = s + __builtin_ctzll(mask);
        if (verify(bytes + at, needle, n))
            return at;
    }
    return -1;
}

// Candidates from start s on: s is one when bytes[s + first] and bytes[s + second] equal the
// needle's bytes there. Vector loads stay inside [0, len) because limit + n - 1 <= len.
int64_t scanScalar(const char* bytes, int64_t from, int64_t limit, const char* needle, int n, RareBytes rare)
{
    const char a = needle[rare.first];
    const char b = needle[rare.second];
    for (int64_t s = from; s < limit; ++s) {
        if (bytes[s + rare.first] == a && bytes[s + rare.second] == b && verify(bytes + s, needle, n))
            return s;
    }
    return -1;
}

#if VELM_BLOCK_SCAN_X86
int64_t scanSse2(const char* bytes, int64_t from, int64_t limit, const char* needle, int n, RareBytes rare)
{
    const __m128i a = _mm_set1_epi8(needle[rare.first]);
    const __m128i b = _mm_set1_epi8(needle[rare.second]);
    int64_t s = from;
    for (; s + 16 <= limit; s += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + s + rare.first));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + s + rare.second));
        const uint32_t mask = uint32_t(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, a), _mm_cmpeq_epi8(y, b))));
        const int64_t found = firstVerified(bytes, s, mask, needle, n);
        if (found >= 0)
            return found;
    }
    return scanScalar(bytes, s, limit, needle, n, rare);
}

__attribute__((target("avx2"))) int64_t scanAvx2(const char* bytes, int64_t from, int64_t limit,
                                                  const char* needle, int n, RareBytes rare)
{
    const __m256i a = _mm256_set1_epi8(needle[rare.first]);
    const __m256i b = _mm256_set1_epi8(needle[rare.second]);
    int64_t s = from;
    for (; s + 64 <= limit; s += 64) {
        const char* p = bytes + s;
        const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + rare.first));
        const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + rare.second));
        const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 + rare.first));
        const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 + rare.second));
        const __m256i m0 = _mm256_and_si256(_mm256_cmpeq_epi8(x0, a), _mm256_cmpeq_epi8(y0, b));
        const __m256i m1 = _mm256_and_si256(_mm256_cmpeq_epi8(x1, a), _mm256_cmpeq_epi8(y1, b));
        if (_mm256_testz_si256(_mm256_or_si256(m0, m1), _mm256_or_si256(m0, m1)))
            continue;
        const uint64_t mask =
            uint64_t(uint32_t(_mm256_movemask_epi8(m0))) | uint64_t(uint32_t(_mm256_movemask_epi8(m1))) << 32;
        const int64_t found = firstVerified(bytes, s, mask, needle, n);
        if (found >= 0)
            return found;
    }
    return scanSse2(bytes, s, limit, needle, n, rare);
}

#endif

} // namespace

RareBytes chooseRareBytes(const char* needle, int n)
{
    RareBytes rare;
    if (n <= 1)
        return rare;
    // A search of a common needle asks again for every match: the last answer is kept.
    thread_local std::string lastNeedle;
    thread_local RareBytes lastRare;
    if (size_t(n) == lastNeedle.size() && std::memcmp(needle, lastNeedle.data(), size_t(n)) == 0)
        return lastRare;
    int best = 0;
    for (int i = 1; i < n; ++i) {
        if (frequency(uint8_t(needle[i])) < frequency(uint8_t(needle[best])))
            best = i;
    }
    int next = best == 0 ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        if (i == best)
            continue;
        // A second byte of another value filters more than a repeat of the first.
        const bool same = needle[i] == needle[best];
        const bool nextSame = needle[next] == needle[best];
        if ((nextSame && !same) || (same == nextSame && frequency(uint8_t(needle[i])) < frequency(uint8_t(needle[next]))))
            next = i;
    }
    rare.first = best;
    rare.second = next;
    lastNeedle.assign(needle, size_t(n));
    lastRare = rare;
    return rare;
}

int64_t findInBlock(const char* bytes, int64_t len, int64_t from, int64_t limit, const char* needle, int n,
                    RareBytes rare)
{
    if (n <= 0 || from < 0 || limit > len - n + 1 || from >= limit)
        return -1;
#if VELM_BLOCK_SCAN_X86
    if (CpuFeatures::hasAvx2())
        return scanAvx2(bytes, from, limit, needle, n, rare);
    return scanSse2(bytes, from, limit, needle, n, rare);
#else
    return scanScalar(bytes, from, limit, needle, n, rare);
#endif
}

} // namespace LiteralSearch
