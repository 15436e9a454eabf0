#include "document/LineBreakScanner.h"

#include "document/Varint.h"
#include "document/ZstdStream.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Calls record(offset) with the offset after every line break of [p, p + len), in order.
template <typename Record>
inline void scanScalar(const char* p, int64_t len, int64_t from, Record&& record)
{
    for (int64_t i = from; i < len; ++i) {
        const char c = p[i];
        if (c == '\n') {
            record(i + 1);
        } else if (c == '\r') {
            if (i + 1 < len && p[i + 1] == '\n') {
                record(i + 2);
                ++i;
            } else {
                record(i + 1);
            }
        }
    }
}

template <typename Record>
inline void scanBreaks(const char* p, int64_t len, Record&& record)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    auto breaks16 = [&](const char* at) -> uint64_t {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
    };
    // Bit 0 of the next block's mask to drop: the LF of a CR LF pair whose CR ended a block.
    uint64_t carry = 0;
    int64_t i = 0;
    // Visits the set bits of one block whose first byte is at offset i and whose width is w bits.
    auto visit = [&](uint64_t mask, int w) {
        mask &= ~carry;
        carry = 0;
        while (mask) {
            const int j = __builtin_ctzll(mask);
            const int64_t at = i + j;
            if (p[at] == '\r' && at + 1 < len && p[at + 1] == '\n') {
                record(at + 2);
                if (j + 1 < w)
                    mask &= ~(uint64_t(2) << j);
                else
                    carry = 1;
            } else {
                record(at + 1);
            }
            mask &= mask - 1;
        }
    };
    auto hits = [&](const char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr));
    };
    // 64 bytes per step; a step without a break (long lines) costs one test.
    for (; i + 64 <= len; i += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(hits(p + i), hits(p + i + 16)),
                                         _mm_or_si128(hits(p + i + 32), hits(p + i + 48)));
        if (_mm_movemask_epi8(any) == 0)
            continue;
        const uint64_t mask = breaks16(p + i) | breaks16(p + i + 16) << 16 | breaks16(p + i + 32) << 32
            | breaks16(p + i + 48) << 48;
        visit(mask, 64);
    }
    for (; i + 16 <= len; i += 16)
        visit(breaks16(p + i), 16);
    scanScalar(p, len, i + int64_t(carry), record);
#else
    scanScalar(p, len, 0, record);
#endif
}

} // namespace

QByteArray LineBreakScanner::Scan(int64_t base, const char* bytes, int64_t len)
{
    VarintRunWriter writer;
    writer.setUnsigned(true);
    if (bytes && len > 0)
        scanBreaks(bytes, len, [&](int64_t offset) { writer.addValue(base + offset); });
    writer.flush();
    QByteArray stream = writer.takeBytes();
    if (m_compress && !stream.isEmpty()) {
        ZstdStream zstd(ZstdStream::Compress);
        zstd.compress(stream);
        stream = zstd.finish();
    }
    stream.squeeze();
    return stream;
}

void LineBreakScanner::AppendLineStarts(int64_t base, const char* bytes, int64_t len, std::vector<int64_t>& starts)
{
    if (bytes && len > 0)
        scanBreaks(bytes, len, [&](int64_t offset) { starts.push_back(base + offset); });
}

void LineBreakScanner::AppendLineStartsScalar(int64_t base, const char* bytes, int64_t len,
                                              std::vector<int64_t>& starts)
{
    if (bytes && len > 0)
        scanScalar(bytes, len, 0, [&](int64_t offset) { starts.push_back(base + offset); });
}
