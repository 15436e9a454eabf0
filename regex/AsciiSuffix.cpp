#include "regex/AsciiSuffix.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

size_t asciiSuffix(const uint8_t* p, size_t n)
{
    size_t left = n; // the bytes before the ASCII end found so far
#if defined(__SSE2__)
    // Sixty-four bytes a step while none has the top bit, then the vector that has it.
    auto load = [p](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
    while (left >= 64) {
        const size_t at = left - 64;
        const __m128i any = _mm_or_si128(_mm_or_si128(load(at), load(at + 16)), _mm_or_si128(load(at + 32), load(at + 48)));
        if (_mm_movemask_epi8(any) != 0)
            break;
        left = at;
    }
    while (left >= 16) {
        const unsigned high = unsigned(_mm_movemask_epi8(load(left - 16)));
        if (high != 0)
            return n - (left - 16 + size_t(31 - __builtin_clz(high)) + 1);
        left -= 16;
    }
#else
    while (left >= 8) {
        uint64_t word;
        std::memcpy(&word, p + left - 8, 8);
        if ((word & 0x8080808080808080ull) != 0)
            break;
        left -= 8;
    }
#endif
    while (left > 0 && p[left - 1] < 0x80)
        --left;
    return n - left;
}
