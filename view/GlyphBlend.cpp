#include "view/GlyphBlend.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELM_BLEND_EIGHT 1
#endif

namespace {

// x's four channels times a/255, rounded as the raster painter rounds: (t + t/256 + 128)/256.
inline uint32_t byteMultiply(uint32_t x, uint32_t a)
{
    uint64_t t = ((uint64_t(x) | (uint64_t(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return uint32_t(t) | uint32_t(t >> 24);
}

// The two products never carry across a channel: their sum is at most 255 in each.
inline uint32_t mixPixel(uint32_t colour, uint32_t pixel, uint32_t level)
{
    return byteMultiply(colour, level) + byteMultiply(pixel, 255 - level);
}

// A glyph's covered box within the clip, row by row.
struct Box
{
    unsigned char* bits;
    ptrdiff_t bytesPerLine;
    const uint8_t* levels; // of the box's first pixel
    int stride;            // of the levels' rows
    int left;
    int top;
    int bottom;
    int columns;
    int groups; // columns that may be taken four at a time: a multiple of four
    uint32_t colour;

    uint32_t* pixels(int row) const { return reinterpret_cast<uint32_t*>(bits + row * bytesPerLine) + left; }
    const uint8_t* levelsOf(int row) const { return levels + ptrdiff_t(row - top) * stride; }
};

// A row's pixels from i on, one at a time.
inline void mixRest(uint32_t* pixels, const uint8_t* levels, int i, int columns, uint32_t colour)
{
    for (; i < columns; ++i) {
        const uint32_t level = levels[i];
        if (level == 255)
            pixels[i] = colour;
        else if (level != 0)
            pixels[i] = mixPixel(colour, pixels[i], level);
    }
}

#if defined(__SSE2__)
// 16-bit channels of two or four pixels; plain arithmetic on them works lane by lane.
typedef uint16_t FourChannelPairs __attribute__((vector_size(16)));
typedef uint16_t EightChannelPairs __attribute__((vector_size(32)));

// mixPixel on every channel of pixels, with each channel's level beside it in levels.
template <typename Channels>
__attribute__((always_inline)) inline void mixChannels(Channels& pixels, const Channels& colour, const Channels& levels)
{
    Channels a = colour * levels;
    a = (a + (a >> 8) + 0x80) >> 8;
    Channels b = pixels * (255 - levels);
    b = (b + (b >> 8) + 0x80) >> 8;
    pixels = a + b;
}

__attribute__((always_inline)) inline __m128i mixChannels(__m128i pixels, __m128i colour, __m128i levels)
{
    FourChannelPairs mixed = FourChannelPairs(pixels);
    mixChannels(mixed, FourChannelPairs(colour), FourChannelPairs(levels));
    return __m128i(mixed);
}

// A row's pixels from i up to groups, four at a time; where it stopped.
inline int mixFours(uint32_t* pixels, const uint8_t* levels, int i, int groups, uint32_t colour)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i wideColour = _mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), zero);
    for (; i < groups; i += 4) {
        uint32_t four;
        std::memcpy(&four, levels + i, 4);
        if (four == 0)
            continue;
        __m128i* at = reinterpret_cast<__m128i*>(pixels + i);
        if (four == 0xffffffffU) {
            _mm_storeu_si128(at, _mm_set1_epi32(int(colour)));
            continue;
        }
        const __m128i packed = _mm_loadu_si128(at);
        __m128i spread = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero);
        spread = _mm_unpacklo_epi16(spread, spread); // l0 l0 l1 l1 l2 l2 l3 l3
        const __m128i low = mixChannels(_mm_unpacklo_epi8(packed, zero), wideColour, _mm_unpacklo_epi32(spread, spread));
        const __m128i high = mixChannels(_mm_unpackhi_epi8(packed, zero), wideColour, _mm_unpackhi_epi32(spread, spread));
        _mm_storeu_si128(at, _mm_packus_epi16(low, high));
    }
    return i;
}
#endif

void blendByFours(const Box& box)
{
    for (int row = box.top; row <= box.bottom; ++row) {
        uint32_t* pixels = box.pixels(row);
        const uint8_t* levels = box.levelsOf(row);
        int i = 0;
#if defined(__SSE2__)
        i = mixFours(pixels, levels, i, box.groups, box.colour);
#endif
        mixRest(pixels, levels, i, box.columns, box.colour);
    }
}

#if defined(VELM_BLEND_EIGHT)
// Eight pixels at a time where the processor has the wider registers: half the instructions.
__attribute__((target("avx2"))) inline __m256i mixChannelsEight(__m256i pixels, __m256i colour, __m256i levels)
{
    EightChannelPairs mixed = EightChannelPairs(pixels);
    mixChannels(mixed, EightChannelPairs(colour), EightChannelPairs(levels));
    return __m256i(mixed);
}

__attribute__((target("avx2"))) void blendByEights(const Box& box)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i solid = _mm256_set1_epi32(int(box.colour));
    const __m256i wideColour = _mm256_unpacklo_epi8(solid, zero);
    // Each 128-bit half holds two pixels' channels after unpacking: pixels 0, 1 and 4, 5 from the
    // low bytes, 2, 3 and 6, 7 from the high ones; their levels are spread to match.
    const __m256i spreadLow = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1, 4, -1, 4, -1, 4,
                                               -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
    const __m256i spreadHigh = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1, 6, -1, 6, -1,
                                                6, -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    for (int row = box.top; row <= box.bottom; ++row) {
        uint32_t* pixels = box.pixels(row);
        const uint8_t* levels = box.levelsOf(row);
        int i = 0;
        for (; i + 8 <= box.groups; i += 8) {
            uint64_t eight;
            std::memcpy(&eight, levels + i, 8);
            if (eight == 0)
                continue;
            __m256i* at = reinterpret_cast<__m256i*>(pixels + i);
            if (eight == ~uint64_t(0)) {
                _mm256_storeu_si256(at, solid);
                continue;
            }
            const __m256i packed = _mm256_loadu_si256(at);
            const __m256i spread = _mm256_set1_epi64x(static_cast<long long>(eight));
            const __m256i low = mixChannelsEight(_mm256_unpacklo_epi8(packed, zero), wideColour,
                                                 _mm256_shuffle_epi8(spread, spreadLow));
            const __m256i high = mixChannelsEight(_mm256_unpackhi_epi8(packed, zero), wideColour,
                                                  _mm256_shuffle_epi8(spread, spreadHigh));
            _mm256_storeu_si256(at, _mm256_packus_epi16(low, high));
        }
        i = mixFours(pixels, levels, i, box.groups, box.colour);
        mixRest(pixels, levels, i, box.columns, box.colour);
    }
}
#endif

bool wideBlendingAllowed = true;

bool blendsByEights()
{
#if defined(VELM_BLEND_EIGHT)
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported && wideBlendingAllowed;
#else
    return false;
#endif
}

} // namespace

void blendCoverage(unsigned char* bits, ptrdiff_t bytesPerLine, const QRect& clip, int x, int y,
                   const GlyphCoverage& coverage, QRgb colour)
{
    // The box within clip; not QRect's intersection, which is a call for every glyph.
    const int left = std::max(x, clip.left());
    const int right = std::min(x + coverage.width - 1, clip.right());
    const int top = std::max(y, clip.top());
    const int bottom = std::min(y + coverage.height - 1, clip.bottom());
    if (left > right || top > bottom)
        return;
    const int columns = right - left + 1;
    const int skipped = left - x;
    // Four pixels at a time over the row's spare uncovered columns too, while they lie in clip.
    const int groups = std::min({(columns + 3) & ~3, coverage.stride - skipped, clip.right() - left + 1}) & ~3;
    const Box box{bits, bytesPerLine, coverage.levels.data() + ptrdiff_t(top - y) * coverage.stride + skipped,
                  coverage.stride, left, top, bottom, columns, groups, colour};
#if defined(VELM_BLEND_EIGHT)
    if (blendsByEights()) {
        blendByEights(box);
        return;
    }
#endif
    blendByFours(box);
}

void setWideBlending(bool allowed) { wideBlendingAllowed = allowed; }
