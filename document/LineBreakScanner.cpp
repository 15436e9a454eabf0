#include "document/LineBreakScanner.h"

#include "document/CpuFeatures.h"

#include "document/PoolWork.h"
#include "document/Varint.h"
#include "document/ZstdStream.h"
#include "platform/ReadOnlyFile.h"

#include <algorithm>
#include <cstring>

#include <QtEndian>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELM_SCAN_X86 1
#else
#define VELM_SCAN_X86 0
#endif

namespace {

// Calls record(offset) with the offset after every line break of [p, p + len), in order. A CR
// that ends the bytes is a line end of its own unless lfFollows says an LF comes next.
template <typename Record>
inline void scanScalar(const char* p, int64_t len, int64_t from, bool lfFollows, Record&& record)
{
    for (int64_t i = from; i < len; ++i) {
        const char c = p[i];
        if (c == '\n') {
            record(i + 1);
        } else if (c == '\r') {
            if (i + 1 < len ? p[i + 1] == '\n' : lfFollows) {
                if (i + 1 < len) {
                    record(i + 2);
                    ++i;
                }
            } else {
                record(i + 1);
            }
        }
    }
}

// The line ends of 64 bytes from their LF and CR bit masks: every LF, and every CR whose next
// byte (nextLf for the last one) is no LF. Bit j set means a line starts at offset j + 1.
inline uint64_t lineEnds(uint64_t lf, uint64_t cr, bool nextLf)
{
    return lf | (cr & ~((lf >> 1) | (uint64_t(nextLf) << 63)));
}

template <typename Record>
inline void visitEnds(uint64_t ends, int64_t offset, Record& record)
{
    while (ends) {
        record(offset + __builtin_ctzll(ends) + 1);
        ends &= ends - 1;
    }
}

#if VELM_SCAN_X86
struct Sse2Masks
{
    static inline void load(const char* at, uint64_t& lf, uint64_t& cr)
    {
        const __m128i vlf = _mm_set1_epi8('\n');
        const __m128i vcr = _mm_set1_epi8('\r');
        lf = 0;
        cr = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
            lf |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vlf)))) << (16 * k);
            cr |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vcr)))) << (16 * k);
        }
    }
    // True when found[k] - found[k - 1] is delta for k = 0 ... 7.
    static inline bool repeats8(const uint32_t* found, uint32_t delta)
    {
        const __m128i d = _mm_set1_epi32(int(delta));
        const __m128i* at = reinterpret_cast<const __m128i*>(found);
        const __m128i* before = reinterpret_cast<const __m128i*>(found - 1);
        const __m128i a = _mm_cmpeq_epi32(_mm_sub_epi32(_mm_loadu_si128(at), _mm_loadu_si128(before)), d);
        const __m128i b = _mm_cmpeq_epi32(_mm_sub_epi32(_mm_loadu_si128(at + 1), _mm_loadu_si128(before + 1)), d);
        return _mm_movemask_epi8(_mm_and_si128(a, b)) == 0xFFFF;
    }
};

struct Avx2Masks
{
    __attribute__((target("avx2"))) static inline void load(const char* at, uint64_t& lf, uint64_t& cr)
    {
        const __m256i vlf = _mm256_set1_epi8('\n');
        const __m256i vcr = _mm256_set1_epi8('\r');
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
        lf = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, vlf))))
            | uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, vlf)))) << 32;
        cr = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, vcr))))
            | uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, vcr)))) << 32;
    }
    __attribute__((target("avx2"))) static inline bool repeats8(const uint32_t* found, uint32_t delta)
    {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(found));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(found - 1));
        const __m256i same = _mm256_cmpeq_epi32(_mm256_sub_epi32(at, before), _mm256_set1_epi32(int(delta)));
        return _mm256_movemask_epi8(same) == -1;
    }
};
#endif

struct ScalarMasks
{
    static inline void load(const char* at, uint64_t& lf, uint64_t& cr)
    {
        lf = 0;
        cr = 0;
        for (int j = 0; j < 64; ++j) {
            lf |= uint64_t(at[j] == '\n') << j;
            cr |= uint64_t(at[j] == '\r') << j;
        }
    }
    static inline bool repeats8(const uint32_t* found, uint32_t delta)
    {
        for (int k = 0; k < 8; ++k) {
            if (found[k] - found[k - 1] != delta)
                return false;
        }
        return true;
    }
};

// Writes the offsets (plus one) of the set bits of ends after out and returns their number.
// The first two are written whether they exist or not, without a branch per bit (lines of
// ordinary text end once or twice in 64 bytes); out has room for two more than it keeps.
inline int flattenEnds(uint64_t ends, uint32_t base, uint32_t* out)
{
    const int count = __builtin_popcountll(ends);
    // The top bit stands in for an empty mask, whose trailing zeros are undefined.
    constexpr uint64_t Top = uint64_t(1) << 63;
    out[0] = base + uint32_t(__builtin_ctzll(ends | Top));
    ends &= ends - 1;
    out[1] = base + uint32_t(__builtin_ctzll(ends | Top));
    ends &= ends - 1;
    for (int k = 2; k < count; ++k) {
        out[k] = base + uint32_t(__builtin_ctzll(ends));
        ends &= ends - 1;
    }
    return count;
}

// Bits 0, length, 2 * length ... of a 64-bit word (bit 0 alone for lengths of 64 or more).
constexpr uint64_t periodicBits(int64_t length)
{
    uint64_t bits = 0;
    for (int64_t j = 0; j < 64; j += length < 64 ? length : 64)
        bits |= uint64_t(1) << j;
    return bits;
}

// How far ahead of the scan text is asked for. Where lines vary in length the scan does enough
// work per block that the processor's own prefetching, which stops at page edges, leaves it
// waiting on memory; a page ahead keeps the next page on its way.
constexpr int64_t PrefetchAhead = 4096;

// Offsets within a group of blocks fit in 32 bits and so do the line lengths a recorder
// compares as a whole group.
constexpr int64_t GroupBytes = 64 * 64;

// 64 bytes per step, in groups whose line ends are gathered first and then recorded in one
// loop; the tail is copied into a zeroed 64-byte scratch, whose zeros are neither CR nor LF.
template <class Masks, typename Record>
inline void scanBlocks(const char* p, int64_t len, bool lfFollows, Record& record)
{
    uint32_t found[GroupBytes + 2];
    int64_t i = 0;
    while (i + 64 < len) {
        const int64_t group = i;
        const int64_t groupEnd = std::min(group + GroupBytes, len - 1);
        // While lines keep one length, the line ends of a block follow from the last one: a
        // block that has just those is taken whole; from the first that does not, the ends are
        // gathered one by one.
        int64_t nextEnd;
        int64_t length;
        if (record.foretells(nextEnd, length) && nextEnd >= i) {
            const uint64_t pattern = periodicBits(length);
            for (; i + 64 <= groupEnd; i += 64) {
                uint64_t lf;
                uint64_t cr;
                Masks::load(p + i, lf, cr);
                const uint64_t ends = lineEnds(lf, cr, p[i + 64] == '\n');
                const int64_t first = nextEnd - i;
                if (ends != (first < 64 ? pattern << first : 0))
                    break;
                if (ends != 0) {
                    const int64_t lastEnd = i + 63 - __builtin_clzll(ends);
                    record.take(__builtin_popcountll(ends), lastEnd + 1);
                    nextEnd = lastEnd + length;
                }
            }
        }
        int n = 0;
        for (; i + 64 <= groupEnd; i += 64) {
            __builtin_prefetch(p + i + PrefetchAhead);
            uint64_t lf;
            uint64_t cr;
            Masks::load(p + i, lf, cr);
            if ((lf | cr) == 0)
                continue;
            n += flattenEnds(lineEnds(lf, cr, p[i + 64] == '\n'), uint32_t(i - group) + 1, found + n);
        }
        record.template batch<Masks>(group, found, n);
    }
    alignas(64) char tail[64] = {};
    const int64_t rest = len - i;
    std::memcpy(tail, p + i, size_t(rest));
    uint64_t lf;
    uint64_t cr;
    Masks::load(tail, lf, cr);
    const bool nextLf = rest == 64 ? lfFollows : false;
    uint64_t ends = lineEnds(lf, cr, nextLf);
    if (rest < 64 && lfFollows && tail[rest - 1] == '\r')
        ends &= ~(uint64_t(1) << (rest - 1));
    visitEnds(ends, i, record);
}

#if VELM_SCAN_X86
template <typename Record>
__attribute__((target("avx2,bmi,popcnt"), flatten)) void scanAvx2(const char* p, int64_t len, bool lfFollows, Record& record)
{
    scanBlocks<Avx2Masks>(p, len, lfFollows, record);
}

#endif

// A recorder of single offsets, called for each offset of a gathered group too.
template <typename Each>
struct EachEnd
{
    Each each;
    inline void operator()(int64_t offset) { each(offset); }
    static constexpr bool foretells(int64_t&, int64_t&) { return false; }
    static constexpr void take(int, int64_t) {}
    template <class Masks>
    inline void batch(int64_t group, const uint32_t* found, int n)
    {
        for (int k = 0; k < n; ++k)
            each(group + found[k]);
    }
};

template <typename Each>
EachEnd<Each> eachEnd(Each each)
{
    return EachEnd<Each>{each};
}

// Calls record(offset) for single line ends and record.batch(group, found, n) for the n ends
// group + found[k] gathered from one group of blocks.
template <typename Record>
void scanBreaks(const char* p, int64_t len, bool lfFollows, Record&& record)
{
    if (len <= 0)
        return;
#if VELM_SCAN_X86
    if (CpuFeatures::hasAvx2())
        scanAvx2(p, len, lfFollows, record);
    else
        scanBlocks<Sse2Masks>(p, len, lfFollows, record);
#else
    scanBlocks<ScalarMasks>(p, len, lfFollows, record);
#endif
}

} // namespace

inline void LineStartsInPieces::StreamWriter::put(uint64_t value)
{
    const int bits = 64 - __builtin_clzll(value | 1);
    char* out = m_bytes.data() + m_used;
    if (bits > 56) {
        out[0] = 0;
        for (int k = 0; k < 8; ++k)
            out[1 + k] = char(uint8_t(value >> (8 * k)));
        m_used += 9;
        return;
    }
    // Eight bytes are stored whatever the length (the room always has them); the cursor moves
    // by the varint's own length.
    const int k = (bits - 1) / 7;
    const uint64_t encoded = qToLittleEndian(((value << 1) | 1) << k);
    std::memcpy(out, &encoded, sizeof encoded);
    m_used += k + 1;
}

inline void LineStartsInPieces::StreamWriter::flush()
{
    if (m_count == 0)
        return;
    // A delta, a zero and a count take at most 19 bytes, with the 8-byte stores' slack 27.
    if (m_used + 32 > m_bytes.size()) {
        const int size = m_bytes.size();
        m_bytes.resize(size < 4096 ? 4096 : size < (1 << 29) ? 2 * size : size + (1 << 28));
    }
    put(uint64_t(m_delta));
    if (m_count > 1) {
        m_bytes.data()[m_used++] = 0;
        put(m_count);
    }
    m_count = 0;
}

inline void LineStartsInPieces::StreamWriter::addRun(int64_t delta, uint64_t count)
{
    if (count == 0)
        return;
    if (m_count > 0 && delta == m_delta) {
        m_count += count;
        return;
    }
    flush();
    m_delta = delta;
    m_count = count;
}

QByteArray LineStartsInPieces::StreamWriter::finish()
{
    flush();
    m_bytes.resize(m_used);
    m_used = 0;
    QByteArray bytes;
    bytes.swap(m_bytes);
    return bytes;
}

// Where the runs of line starts go: the delta stream, and the sample of a chunk scanned for a
// sparse line index when one is gathered (value: the line start the runs so far end at).
struct RunSink
{
    LineStartsInPieces::StreamWriter& writer;
    LineStartSample* sample;
    int64_t& value;

    inline void addRun(int64_t delta, uint64_t count)
    {
        if (sample && count > 0) {
            sample->addRun(value, delta, int64_t(count));
            value += delta * int64_t(count);
        }
        writer.addRun(delta, count);
    }
};

namespace {

// Line starts into a delta stream, runs of equal deltas (lines of one length) gathered here so
// that the writer is called once per run. Works on a copy of the running state, written back
// when done; a gathered group runs on local copies, which stay in registers.
class StreamRecorder
{
public:
    StreamRecorder(RunSink writer, int64_t& last, int64_t& delta, uint64_t& count, int64_t at = 0)
        : m_writer(writer), m_lastRef(last), m_deltaRef(delta), m_countRef(count), m_at(at), m_last(last),
          m_delta(delta), m_count(count)
    {
    }
    ~StreamRecorder()
    {
        m_lastRef = m_last;
        m_deltaRef = m_delta;
        m_countRef = m_count;
    }
    // offset: relative to the position the recorder was made for.
    inline void operator()(int64_t offset) { record(m_writer, m_at + offset, m_last, m_delta, m_count); }
    // After a few lines of one length: the offset of the byte expected to end the next line
    // (that length after the last line start) and the length.
    inline bool foretells(int64_t& nextEnd, int64_t& length) const
    {
        if (m_count < 4 || m_delta <= 0)
            return false;
        nextEnd = m_last + m_delta - m_at - 1;
        length = m_delta;
        return true;
    }
    // count more lines of the run's length, the last of them starting at offset.
    inline void take(int count, int64_t offset)
    {
        m_count += uint64_t(count);
        m_last = m_at + offset;
    }
    // found: offsets from group; while eight lines in a row have the run's length, they are
    // counted eight at a time.
    template <class Masks>
    inline void batch(int64_t group, const uint32_t* found, int n)
    {
        const int64_t base = m_at + group;
        int64_t last = m_last;
        int64_t runDelta = m_delta;
        uint64_t count = m_count;
        for (int k = 0; k < n;) {
            if (k > 0 && k + 8 <= n && runDelta <= GroupBytes && Masks::repeats8(found + k, uint32_t(runDelta))) {
                count += 8;
                k += 8;
                last = base + found[k - 1];
                continue;
            }
            for (const int stop = std::min(n, k + 8); k < stop; ++k)
                record(m_writer, base + found[k], last, runDelta, count);
        }
        m_last = last;
        m_delta = runDelta;
        m_count = count;
    }

private:
    // One line start into the run state: the run grows, or is written and a new one begins.
    static inline void record(RunSink& writer, int64_t position, int64_t& last, int64_t& runDelta,
                              uint64_t& count)
    {
        const int64_t delta = position - last;
        last = position;
        if (delta == runDelta) {
            ++count;
            return;
        }
        writer.addRun(runDelta, count);
        runDelta = delta;
        count = 1;
    }

    RunSink m_writer;
    int64_t& m_lastRef;
    int64_t& m_deltaRef;
    uint64_t& m_countRef;
    int64_t m_at;
    int64_t m_last;
    int64_t m_delta;
    uint64_t m_count;
};

// The stream as handed over; spare: room kept after a compressed one for what follows it.
QByteArray finishStream(QByteArray stream, bool compress, int spare)
{
    if (compress && !stream.isEmpty())
        return ZstdStream::compressWhole(stream, spare);
    stream.squeeze();
    return stream;
}

} // namespace

QByteArray LineBreakScanner::Scan(int64_t base, const char* bytes, int64_t len)
{
    LineStartsInPieces starts(base, m_compress);
    starts.Add(bytes, len);
    return starts.Finish();
}

std::vector<QByteArray> LineBreakScanner::ScanInParallel(QThreadPool* pool, int64_t base, const char* bytes,
                                                         int64_t len, int64_t chunkBytes)
{
    std::vector<QByteArray> streams;
    if (!bytes || len <= 0)
        return streams;
    chunkBytes = std::max<int64_t>(chunkBytes, 64);
    const int64_t chunks = (len + chunkBytes - 1) / chunkBytes;
    streams.resize(size_t(chunks));
    const bool compress = m_compress;
    PoolWork::run(pool, chunks, [&](int64_t k) {
        const int64_t from = k * chunkBytes;
        const int64_t n = std::min(chunkBytes, len - from);
        LineStartsInPieces starts(base + from, compress);
        starts.Add(bytes + from, n);
        // A CR that ends a chunk pairs with an LF that starts the next one: the pair's line
        // starts after the LF, which the next chunk records.
        streams[size_t(k)] = starts.Finish(from + n < len && bytes[from + n] == '\n');
    });
    return streams;
}

void LineBreakScanner::AppendLineStarts(int64_t base, const char* bytes, int64_t len, std::vector<int64_t>& starts)
{
    if (bytes && len > 0)
        scanBreaks(bytes, len, false, eachEnd([&](int64_t offset) { starts.push_back(base + offset); }));
}

void LineBreakScanner::AppendLineStartsScalar(int64_t base, const char* bytes, int64_t len,
                                              std::vector<int64_t>& starts)
{
    if (bytes && len > 0)
        scanScalar(bytes, len, 0, false, [&](int64_t offset) { starts.push_back(base + offset); });
}

int64_t LineBreakScanner::CountLineEnds(const char* bytes, int64_t len)
{
    int64_t count = 0;
    if (bytes && len > 0)
        scanBreaks(bytes, len, false, eachEnd([&](int64_t) { ++count; }));
    return count;
}

LineStartsInPieces::LineStartsInPieces(int64_t base, bool compress, int64_t sampleBlockBytes)
    : m_base(base), m_compress(compress)
{
    if (compress && sampleBlockBytes > 0)
        m_sample = std::make_unique<LineStartSample>(sampleBlockBytes);
}

LineStartsInPieces::~LineStartsInPieces() = default;

RunSink LineStartsInPieces::sink()
{
    return RunSink{m_writer, m_sample.get(), m_runValue};
}

void LineStartsInPieces::Add(const char* bytes, int64_t len)
{
    if (!bytes || len <= 0)
        return;
    const int64_t at = m_base + m_added;
    // A CR that ended the previous piece is a line end of its own unless this piece's LF
    // completes the pair (the LF records the pair's line start).
    StreamRecorder record(sink(), m_last, m_delta, m_count, at);
    if (m_pendingCr && bytes[0] != '\n')
        record(0);
    scanBreaks(bytes, len, true, record);
    m_pendingCr = bytes[len - 1] == '\r';
    m_added += len;
}

QByteArray LineStartsInPieces::Finish(bool lfFollows)
{
    if (m_pendingCr && !lfFollows)
        StreamRecorder(sink(), m_last, m_delta, m_count)(m_base + m_added);
    m_pendingCr = false;
    sink().addRun(m_delta, m_count);
    m_delta = 0;
    m_count = 0;
    // The sample's frame takes a few bytes per kept start; room for it saves a copy of the stream.
    const int spare = m_sample ? int(16 + 20 * m_sample->start.size()) : 0;
    QByteArray stream = finishStream(m_writer.finish(), m_compress, spare);
    if (m_sample && !stream.isEmpty())
        m_sample->appendTo(stream);
    stream.squeeze();
    return stream;
}

int64_t LineStartsInPieces::AddRead(const ReadOnlyFile& file, int64_t offset, char* dst, int64_t len)
{
    int64_t done = 0;
    while (done < len) {
        const int64_t got = file.readAt(offset + done, dst + done, std::min(PieceBytes, len - done));
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        Add(dst + done, got);
        done += got;
    }
    return done;
}
