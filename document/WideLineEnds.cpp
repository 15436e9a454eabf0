/*
 * Finds line starts in UTF-16 and UTF-32 text without decoding it. A unit counts as LF or CR when
 * its character byte matches and its other bytes are zero; bit masks test 64 bytes at a time and
 * single checks handle the rest. WideLineEnds knows the unit layout, and its scans feed
 * WideLineStarts, which joins pieces of any length by carrying a split unit or an undecided CR
 * into the next piece. Positions go in rising order into an unsigned delta stream, which Finish
 * closes and hands out.
 */
#include "document/WideLineEnds.h"

#include "document/CSuperBufferBase.h"
#include "regex/CallbackEncoding.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One mask bit per byte fills a uint64_t, and both unit widths divide 64, so no unit straddles two
// blocks.
constexpr int64_t Block = 64;
// Pieces of a buffer's text read at a time: small enough to stay in the core's cache.
constexpr int64_t ReadPiece = int64_t(256) << 10;

uint64_t everyNth(int width)
{
    uint64_t bits = 0;
    // Width 2 sets bits 0, 2, 4 and so on up to 62; width 4 sets 0, 4, 8 up to 60.
    for (int j = 0; j < Block; j += width)
        bits |= uint64_t(1) << j;
    return bits;
}

// Bit j set where byte j of the 64 bytes equals LF or CR: the quick test that most blocks pass.
inline uint64_t breakBytes(const char* at)
{
    uint64_t bits = 0;
#if defined(__SSE2__)
    const __m128i vlf = _mm_set1_epi8('\n');
    const __m128i vcr = _mm_set1_epi8('\r');
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, vlf), _mm_cmpeq_epi8(v, vcr));
        bits |= uint64_t(uint32_t(_mm_movemask_epi8(hit))) << (16 * k);
    }
#else
    for (int j = 0; j < Block; ++j)
        bits |= uint64_t(at[j] == '\n' || at[j] == '\r') << j;
#endif
    return bits;
}

// Bit j set where byte j of the 64 bytes equals LF, CR or zero.
inline void byteMasks(const char* at, uint64_t& lf, uint64_t& cr, uint64_t& zero)
{
#if defined(__SSE2__)
    const __m128i vlf = _mm_set1_epi8('\n');
    const __m128i vcr = _mm_set1_epi8('\r');
    const __m128i vzero = _mm_setzero_si128();
    lf = cr = zero = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
        lf |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vlf)))) << (16 * k);
        cr |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vcr)))) << (16 * k);
        zero |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vzero)))) << (16 * k);
    }
#else
    lf = cr = zero = 0;
    for (int j = 0; j < Block; ++j) {
        lf |= uint64_t(at[j] == '\n') << j;
        cr |= uint64_t(at[j] == '\r') << j;
        zero |= uint64_t(at[j] == 0) << j;
    }
#endif
}

} // namespace

const WideLineEnds* WideLineEnds::For(const CallbackEncoding* encoding)
{
    static const WideLineEnds utf16le(2, false);
    static const WideLineEnds utf16be(2, true);
    static const WideLineEnds utf32le(4, false);
    static const WideLineEnds utf32be(4, true);
    // Encodings are told apart by address, so a copy of one of these four objects would get null.
    if (encoding == &CallbackEncodingUTF16_LE)
        return &utf16le;
    if (encoding == &CallbackEncodingUTF16_BE)
        return &utf16be;
    if (encoding == &CallbackEncodingUTF32_LE)
        return &utf32le;
    if (encoding == &CallbackEncodingUTF32_BE)
        return &utf32be;
    return nullptr;
}

// The character sits in the unit's lowest-valued byte, which comes first in little-endian order
// and last in big-endian.
WideLineEnds::WideLineEnds(int width, bool bigEndian)
    : m_width(width), m_codeByte(bigEndian ? width - 1 : 0), m_unitBits(everyNth(width))
{
}

QByteArray WideLineEnds::Unit(char c) const
{
    QByteArray unit(m_width, '\0');
    unit[m_codeByte] = c;
    return unit;
}

char WideLineEnds::KindOf(const char* unit) const
{
    const char code = unit[m_codeByte];
    if (code != '\n' && code != '\r')
        return 0;
    // The character byte alone is not enough: in little-endian UTF-16 the bytes 0A 01 are U+010A,
    // not an LF.
    for (int j = 0; j < m_width; ++j) {
        if (j != m_codeByte && unit[j] != 0)
            return 0;
    }
    return code;
}

char WideLineEnds::AsciiOf(const char* unit) const
{
    const char code = unit[m_codeByte];
    // Without the cast, bytes from 0x80 up would compare as negative numbers where char is signed.
    if (uint8_t(code) >= 0x80)
        return 0;
    for (int j = 0; j < m_width; ++j) {
        if (j != m_codeByte && unit[j] != 0)
            return 0;
    }
    return code;
}

char WideLineEnds::Last(const char* bytes, int64_t len) const
{
    if (len < m_width || len % m_width != 0)
        return 0;
    return KindOf(bytes + len - m_width);
}

char WideLineEnds::KindAt(const CSuperBufferBase& buffer, int64_t pos) const
{
    if (pos < 0 || pos % m_width != 0)
        return 0;
    char unit[4] = {};
    if (buffer.GetRange(unit, pos, m_width) != m_width)
        return 0;
    return KindOf(unit);
}

bool WideLineEnds::HasLineEnd(const char* bytes, int64_t len) const
{
    for (int64_t i = 0; i + m_width <= len; i += m_width) {
        if (KindOf(bytes + i))
            return true;
    }
    return false;
}

int64_t WideLineEnds::EndBefore(const CSuperBufferBase& buffer, int64_t next) const
{
    // In UTF-16 with next at 10, a CR at 6 and an LF at 8 give 6; a lone LF or CR at 8 gives 8.
    // Near the start of the text the second position can be negative, for which KindAt returns 0.
    if (KindAt(buffer, next - m_width) == '\n' && KindAt(buffer, next - 2 * m_width) == '\r')
        return next - 2 * m_width;
    return next - m_width;
}

bool WideLineEnds::UnitMasks(const char* at, uint64_t& lf, uint64_t& cr) const
{
    // Leaves early when no character byte matches. lf and cr are not set on this path, so a caller
    // may read them only after a true result.
    if (!((breakBytes(at) >> m_codeByte) & m_unitBits))
        return false;
    uint64_t lfBytes;
    uint64_t crBytes;
    uint64_t zeroBytes;
    byteMasks(at, lfBytes, crBytes, zeroBytes);
    // Moved to the unit's first byte: the character byte, and every other byte zero.
    uint64_t others = m_unitBits;
    // A little-endian 0A 0A unit has its LF bit set, but its second byte is not zero, so its bit
    // drops out of others and the unit ends no line.
    for (int j = 0; j < m_width; ++j) {
        if (j != m_codeByte)
            others &= zeroBytes >> j;
    }
    lf = (lfBytes >> m_codeByte) & others;
    cr = (crBytes >> m_codeByte) & others;
    return (lf | cr) != 0;
}

QByteArray WideLineEnds::Scan(int64_t base, const char* bytes, int64_t len) const
{
    WideLineStarts starts(*this, base);
    starts.Add(bytes, len);
    return starts.Finish();
}

QByteArray WideLineEnds::ScanRange(const CSuperBufferBase& buffer, int64_t start, int64_t end, bool dropFinalEnd,
                                   int64_t limit) const
{
    if (dropFinalEnd && end > start) {
        // For UTF-16 text closing with CR LF at end 20, the LF moves end to 18 and the CR moves it
        // to 16. The end > start test below keeps a CR that lies before the range from being
        // taken.
        const char last = KindAt(buffer, end - m_width);
        if (last == '\n' || last == '\r')
            end -= m_width;
        if (last == '\n' && end > start && KindAt(buffer, end - m_width) == '\r')
            end -= m_width;
    }
    WideLineStarts starts(*this, start);
    const int64_t pieceBytes = std::min(ReadPiece, std::max<int64_t>(end - start, 0));
    std::unique_ptr<char[]> piece(new (std::nothrow) char[size_t(std::max<int64_t>(pieceBytes, 1))]);
    if (!piece)
        return QByteArray();
    for (int64_t pos = start; pos < end && starts.Count() < limit;) {
        // A piece may stop inside a unit or between a CR and its LF; Add carries both cases into
        // the next piece.
        const int64_t got = buffer.GetRange(piece.get(), pos, std::min(pieceBytes, end - pos));
        // Without this exit a read that returns nothing would leave pos in place and the loop
        // would not end.
        if (got <= 0)
            break;
        starts.Add(piece.get(), got);
        pos += got;
    }
    return starts.Finish();
}

// ends is kept by reference and must outlive this object.
WideLineStarts::WideLineStarts(const WideLineEnds& ends, int64_t base) : m_ends(ends), m_pos(base)
{
    // Line starts only grow, so their deltas need no zigzag mapping, and a reader must take them
    // unmapped.
    m_writer.setUnsigned(true);
}

void WideLineStarts::AddUnit(char kind)
{
    // The waiting CR is settled first: its line start is m_pos, which lies below the start an LF
    // would add.
    if (m_pendingCr && kind != '\n')
        Record(m_pos);
    if (kind == '\n')
        Record(m_pos + m_ends.m_width);
    m_pendingCr = kind == '\r';
    m_pos += m_ends.m_width;
}

void WideLineStarts::AddUnits(const char* bytes, int64_t len)
{
    if (len <= 0)
        return;
    const int w = m_ends.m_width;
    // A CR that ended the previous units ends its line unless this first unit is its LF (which
    // then records the pair's line start).
    if (m_pendingCr && m_ends.KindOf(bytes) != '\n')
        Record(m_pos);
    m_pendingCr = false;
    const uint64_t lastUnit = uint64_t(1) << (Block - w);
    int64_t i = 0;
    for (; i + Block <= len; i += Block) {
        uint64_t lf;
        uint64_t cr;
        if (!m_ends.UnitMasks(bytes + i, lf, cr))
            continue;
        // Every LF unit, and every CR unit whose next unit is no LF.
        uint64_t ends = lf | (cr & ~(lf >> w));
        // The shift puts each LF on the unit before it: a UTF-16 CR at bit 4 with its LF at bit 6
        // is dropped, and only the LF counts. Nothing is shifted in for the block's last unit, so
        // a CR there looks unpaired until the unit after the block is checked.
        if (cr & lastUnit) {
            if (i + Block == len) {
                ends &= ~lastUnit;
                m_pendingCr = true;
            } else if (m_ends.KindOf(bytes + i + Block) == '\n') {
                ends &= ~lastUnit;
            }
        }
        // Lowest bit first keeps the positions rising; a UTF-16 LF at bit 6 records offset 8 of
        // the block.
        while (ends) {
            Record(m_pos + i + __builtin_ctzll(ends) + w);
            ends &= ends - 1;
        }
    }
    for (; i < len; i += w) {
        const char kind = m_ends.KindOf(bytes + i);
        if (kind == '\n') {
            Record(m_pos + i + w);
        } else if (kind == '\r') {
            if (i + w >= len)
                m_pendingCr = true;
            else if (m_ends.KindOf(bytes + i + w) != '\n')
                Record(m_pos + i + w);
        }
    }
    // Moved only after the loops, which count their positions from the old m_pos.
    m_pos += len;
}

void WideLineStarts::Add(const char* bytes, int64_t len)
{
    if (!bytes || len <= 0)
        return;
    const int w = m_ends.m_width;
    // The split unit comes before the rest of the text, so it must be completed and recorded
    // first. If these bytes do not complete it, they just join the carry.
    if (m_carried > 0) {
        const int take = int(std::min<int64_t>(w - m_carried, len));
        std::memcpy(m_carry + m_carried, bytes, size_t(take));
        m_carried += take;
        bytes += take;
        len -= take;
        if (m_carried < w)
            return;
        m_carried = 0;
        AddUnit(m_ends.KindOf(m_carry));
    }
    const int64_t whole = len - len % w;
    AddUnits(bytes, whole);
    // At most w - 1 bytes remain, so they fit in m_carry; m_pos does not count them until their
    // unit is whole.
    m_carried = int(len - whole);
    std::memcpy(m_carry, bytes + whole, size_t(m_carried));
}

// Call this once, after the last piece: flush keeps the last run pending, so a second call would
// write it again.
QByteArray WideLineStarts::Finish(bool lfFollows)
{
    // A unit cut short by the end of the text is no LF: a pending CR ends its line.
    if (m_pendingCr && !lfFollows)
        Record(m_pos);
    m_pendingCr = false;
    m_writer.flush();
    return m_writer.takeBytes();
}
