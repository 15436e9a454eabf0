/*
 * Skips 7-bit bytes in blocks of 16, then finishes byte by byte.
 */
#include "base/AsciiPrefix.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int asciiPrefixLength(const char* data, int length) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    for (; length - i >= 16; i += 16) {
        // The sign bit of each byte is exactly "0x80 or more".
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int high = _mm_movemask_epi8(block);
        // The lowest set bit is the first high byte: in the block at 16, mask 0b1000 gives 19.
        if (high)
            return i + __builtin_ctz(static_cast<unsigned>(high));
    }
#else
    for (; length - i >= 16; i += 16) {
        unsigned long long words[2];
        std::memcpy(words, data + i, 16);
        // Leaves i at the block's start; the byte loop finds the exact index.
        if ((words[0] | words[1]) & 0x8080808080808080ull)
            break;
    }
#endif
    for (; i < length; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return i;
    }
    return length;
}
