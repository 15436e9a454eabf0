#include "regex/Utf8Validity.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELM_UTF8_VECTOR_CHECK 1
#endif

namespace {

inline int charLength(const uint8_t* p, const uint8_t* limit)
{
    if (p >= limit)
        return 0;
    const uint8_t lead = p[0];
    if (lead < 0x80)
        return 1;
    int length;
    uint8_t low = 0x80;  // the range of the second byte
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong below
        else if (lead == 0xED)
            high = 0x9F; // surrogates above
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF above
    } else {
        return 0;
    }
    if (limit - p < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (!isUtf8Continuation(p[i]))
            return 0;
    return length;
}

} // namespace

int validUtf8CharAt(const uint8_t* p, const uint8_t* limit)
{
    return charLength(p, limit);
}

#if defined(VELM_UTF8_VECTOR_CHECK)

namespace {

// The classes of the vector checks, as three shuffle tables indexed by a half byte.
constexpr uint8_t TooShort = 1 << 0;  // a lead or ASCII followed by a lead or ASCII where a continuation is due
constexpr uint8_t TooLong = 1 << 1;   // ASCII followed by a continuation
constexpr uint8_t Overlong3 = 1 << 2; // E0 80..9F
constexpr uint8_t TooLarge = 1 << 3;  // F4 90..BF, F5..FF
constexpr uint8_t Surrogate = 1 << 4; // ED A0..BF
constexpr uint8_t Overlong2 = 1 << 5; // C0, C1
constexpr uint8_t TooLarge1000 = 1 << 6;
constexpr uint8_t Overlong4 = 1 << 6; // F0 80..8F
constexpr uint8_t TwoConts = 1 << 7;  // a continuation after a continuation, where no lead wants it
constexpr uint8_t Carry = TooShort | TooLong | TwoConts;
alignas(16) constexpr uint8_t Byte1High[16] = {
    TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TwoConts, TwoConts, TwoConts, TwoConts,
    TooShort | Overlong2, TooShort, TooShort | Overlong3 | Surrogate, TooShort | TooLarge | TooLarge1000 | Overlong4};
alignas(16) constexpr uint8_t Byte1Low[16] = {
    Carry | Overlong3 | Overlong2 | Overlong4, Carry | Overlong2, Carry, Carry, Carry | TooLarge,
    Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000,
    Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000,
    Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000 | Surrogate,
    Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000};
alignas(16) constexpr uint8_t Byte2High[16] = {
    TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,
    TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge1000 | Overlong4,
    TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge, TooLong | Overlong2 | TwoConts | Surrogate | TooLarge,
    TooLong | Overlong2 | TwoConts | Surrogate | TooLarge, TooShort, TooShort, TooShort, TooShort};

inline __m128i table(const uint8_t (&bytes)[16])
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Sixteen bytes a step with byte shuffles as table lookups: each byte is classified by the high
// and low half of the byte before it and the high half of its own, and the three classes must
// have no error bit in common; bytes that must continue a three- or four-byte character are
// checked apart. Returns the length of the leading whole steps with no error (errors reported
// in a step may come from the step before; the caller checks the bytes around that edge).
__attribute__((target("ssse3"))) size_t vectorCheckedSteps(const uint8_t* p, size_t n)
{
    const __m128i byte1High = table(Byte1High);
    const __m128i byte1Low = table(Byte1Low);
    const __m128i byte2High = table(Byte2High);
    const __m128i lowNibble = _mm_set1_epi8(0x0F);
    __m128i previous = _mm_setzero_si128();
    size_t done = 0;
    while (n - done >= 16) {
        const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + done));
        if (_mm_movemask_epi8(_mm_or_si128(input, previous)) == 0) {
            // Plain ASCII after plain ASCII.
            previous = input;
            done += 16;
            continue;
        }
        const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
        const __m128i high1 = _mm_shuffle_epi8(byte1High, _mm_and_si128(_mm_srli_epi16(prev1, 4), lowNibble));
        const __m128i low1 = _mm_shuffle_epi8(byte1Low, _mm_and_si128(prev1, lowNibble));
        const __m128i high2 = _mm_shuffle_epi8(byte2High, _mm_and_si128(_mm_srli_epi16(input, 4), lowNibble));
        const __m128i special = _mm_and_si128(_mm_and_si128(high1, low1), high2);
        const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
        const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
        // Only bytes two after an E0..FF lead or three after an F0..FF lead get the top bit.
        const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(char(0xE0 - 0x80)));
        const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(char(0xF0 - 0x80)));
        const __m128i must23 = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(char(0x80)));
        const __m128i error = _mm_xor_si128(must23, special);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) != 0xFFFF)
            break;
        previous = input;
        done += 16;
    }
    return done;
}

// The same classification 32 bytes a vector, the tables repeated in both 16-byte lanes.
struct WideTables {
    __m256i byte1High, byte1Low, byte2High;
};

__attribute__((target("avx2"), always_inline)) inline __m256i wideLoad(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The high half of each byte. A multiply keeps the shift off the port that the byte shuffles
// need on some processors; the 16-bit product carries the next byte's low half in, hence the mask.
__attribute__((target("avx2"), always_inline)) inline __m256i wideHighNibbles(__m256i bytes)
{
    return _mm256_and_si256(_mm256_mulhi_epu16(bytes, _mm256_set1_epi16(1 << 12)), _mm256_set1_epi8(0x0F));
}

// The error bits of the bytes of input, given the same vector one, two and three bytes back.
__attribute__((target("avx2"), always_inline)) inline __m256i wideClassify(const WideTables& t, __m256i input,
                                                                           __m256i prev1, __m256i prev2,
                                                                           __m256i prev3)
{
    const __m256i high1 = _mm256_shuffle_epi8(t.byte1High, wideHighNibbles(prev1));
    const __m256i low1 = _mm256_shuffle_epi8(t.byte1Low, _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)));
    const __m256i high2 = _mm256_shuffle_epi8(t.byte2High, wideHighNibbles(input));
    const __m256i special = _mm256_and_si256(_mm256_and_si256(high1, low1), high2);
    const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(char(0xE0 - 0x80)));
    const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(char(0xF0 - 0x80)));
    const __m256i must23 = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
    return _mm256_xor_si256(must23, special);
}

// The error bits of the 32 bytes at p, where the three bytes before p may be read: the vectors
// one to three bytes back are loaded again from memory, cheaper than shifting bytes across the
// lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i wideErrorsAt(const WideTables& t, const uint8_t* p)
{
    return wideClassify(t, wideLoad(p), wideLoad(p - 1), wideLoad(p - 2), wideLoad(p - 3));
}

// Nonzero where the last three bytes of previous begin a character that needs more bytes than
// are left in it: the error when plain ASCII follows.
__attribute__((target("avx2"), always_inline)) inline __m256i wideUnfinished(__m256i previous)
{
    // Each byte above its position's bound leads a character that runs past the end.
    const __m256i bound = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                           -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, char(0xF0 - 1),
                                           char(0xE0 - 1), char(0xC0 - 1));
    return _mm256_subs_epu8(previous, bound);
}

// Bytes a step of the wide loop: one test for plain ASCII and one for errors a step, as a branch
// on each vector of mixed text goes either way at random and costs more than the checks.
constexpr size_t WideStep = 128;
// How far ahead the wide loop asks for memory: the checks are slow enough that the hardware's own
// prefetching falls behind.
constexpr size_t PrefetchDistance = 2048;

// Once past the first 32 bytes, WideStep bytes a step while they last, then 32 bytes a step.
// Returns the length of the leading whole steps with no error (errors reported in a step may come
// from the step before; the caller checks the bytes around that edge).
__attribute__((target("avx2"))) size_t wideCheckedSteps(const uint8_t* p, size_t n)
{
    if (n < 32)
        return 0;
    WideTables t;
    t.byte1High = _mm256_broadcastsi128_si256(table(Byte1High));
    t.byte1Low = _mm256_broadcastsi128_si256(table(Byte1Low));
    t.byte2High = _mm256_broadcastsi128_si256(table(Byte2High));
    {
        // Nothing before the first vector: shift it in from a vector of zeros.
        const __m256i input = wideLoad(p);
        const __m256i before = _mm256_permute2x128_si256(_mm256_setzero_si256(), input, 0x21);
        const __m256i error = wideClassify(t, input, _mm256_alignr_epi8(input, before, 15),
                                           _mm256_alignr_epi8(input, before, 14), _mm256_alignr_epi8(input, before, 13));
        if (!_mm256_testz_si256(error, error))
            return 0;
    }
    size_t done = 32;
    while (n - done >= WideStep) {
        const uint8_t* const step = p + done;
        const uint8_t* const ahead = p + std::min(done + PrefetchDistance, n - WideStep);
        for (size_t at = 0; at < WideStep; at += 64)
            _mm_prefetch(reinterpret_cast<const char*>(ahead + at), _MM_HINT_T0);
        __m256i any = wideLoad(step);
        for (size_t at = 32; at < WideStep; at += 32)
            any = _mm256_or_si256(any, wideLoad(step + at));
        __m256i error;
        if (_mm256_movemask_epi8(any) == 0) {
            error = wideUnfinished(wideLoad(step - 32));
        } else {
            error = wideErrorsAt(t, step);
            for (size_t at = 32; at < WideStep; at += 32)
                error = _mm256_or_si256(error, wideErrorsAt(t, step + at));
        }
        if (!_mm256_testz_si256(error, error))
            return done;
        done += WideStep;
    }
    while (n - done >= 32) {
        const __m256i error = wideErrorsAt(t, p + done);
        if (!_mm256_testz_si256(error, error))
            break;
        done += 32;
    }
    return done;
}

bool haveWideCheck()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

bool haveVectorCheck()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

} // namespace

#endif

size_t validUtf8Prefix(const uint8_t* p, size_t n)
{
#if defined(VELM_UTF8_VECTOR_CHECK)
    if (n >= 64 && haveVectorCheck()) {
        size_t done = haveWideCheck() ? wideCheckedSteps(p, n) : vectorCheckedSteps(p, n);
        // The steps before hold only whole, well-formed characters, but for one cut by the
        // step's edge: go on from the last lead among the three bytes before it.
        for (size_t back = 1; back <= 3 && back <= done; ++back) {
            const uint8_t byte = p[done - back];
            if (byte >= 0xC0) {
                done -= back;
                break;
            }
            if (byte < 0x80)
                break;
        }
        return done + validUtf8PrefixScalar(p + done, n - done);
    }
#endif
    return validUtf8PrefixScalar(p, n);
}

size_t validUtf8PrefixScalar(const uint8_t* p, size_t n)
{
    const uint8_t* const begin = p;
    const uint8_t* const limit = p + n;
    while (p < limit) {
#if defined(__SSE2__)
        // Runs of plain ASCII, sixteen bytes at a time.
        while (limit - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const int high = _mm_movemask_epi8(bytes);
            if (high != 0) {
                p += __builtin_ctz(unsigned(high));
                break;
            }
            p += 16;
        }
#else
        while (limit - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ull) != 0)
                break;
            p += 8;
        }
#endif
        if (p >= limit)
            break;
        // The characters up to the next ASCII byte, without returning to the vector loop.
        while (p < limit && *p >= 0x80) {
            const int length = charLength(p, limit);
            if (length == 0)
                return size_t(p - begin);
            p += length;
        }
        // A tail too short for the vector loop.
        while (p < limit && *p < 0x80 && limit - p < 16)
            ++p;
    }
    return size_t(p - begin);
}
