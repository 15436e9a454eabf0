#include "regex/Utf8Validity.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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

size_t validUtf8Prefix(const uint8_t* p, size_t n)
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
