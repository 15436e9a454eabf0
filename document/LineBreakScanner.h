#pragma once

#include "document/LineStartSample.h"
#include "document/Varint.h"

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

class QThreadPool;
class ReadOnlyFile;
struct RunSink;

// Finds the starts of lines in bytes: the position after every LF, after every CR that is not
// followed by LF, and after the LF of every CR LF pair (a pair is one break). The buffers use it
// uncompressed for their line index; the file reader uses it compressed for each loaded chunk.
class LineBreakScanner
{
public:
    explicit LineBreakScanner(bool compress = false) : m_compress(compress) {}

    // The line starts of bytes as if they stood at position base, as an unsigned run-length
    // delta stream (the first delta relative to 0); zstd-compressed at level 1 when the scanner
    // compresses.
    QByteArray Scan(int64_t base, const char* bytes, int64_t len);

    // The same line starts as Scan, found in chunks of chunkBytes on the pool (and the calling
    // thread): one stream per chunk, in order, each of absolute positions (its first delta
    // relative to 0). Reading them one after the other gives Scan's values; a CR LF pair split
    // by a chunk edge stays one line end, recorded by the chunk that holds the LF.
    std::vector<QByteArray> ScanInParallel(QThreadPool* pool, int64_t base, const char* bytes, int64_t len,
                                           int64_t chunkBytes = DefaultChunkBytes);
    static constexpr int64_t DefaultChunkBytes = int64_t(4) << 20;

    // The number of line ends in the bytes (a CR LF pair counts once).
    static int64_t CountLineEnds(const char* bytes, int64_t len);

    // The same starts appended to a vector, for callers that use them at once.
    static void AppendLineStarts(int64_t base, const char* bytes, int64_t len, std::vector<int64_t>& starts);
    // Byte-by-byte reference of AppendLineStarts (the scanner compares 64 bytes a step, with
    // AVX2 when the processor has it).
    static void AppendLineStartsScalar(int64_t base, const char* bytes, int64_t len, std::vector<int64_t>& starts);

    bool Compresses() const { return m_compress; }

private:
    bool m_compress;
};

// The line starts of bytes that arrive in pieces, each scanned while it is still in the cache
// (a file read piece by piece): the stream LineBreakScanner::Scan gives for all the pieces at
// once. A CR that ends a piece waits for the first byte of the next one.
class LineStartsInPieces
{
public:
    // Positions from base on (the first delta relative to 0); the stream zstd-compressed at
    // level 1 when compress is set. A compressed stream carries the sample of its starts that a
    // sparse line index of blocks of sampleBlockBytes keeps, when that is above 0.
    explicit LineStartsInPieces(int64_t base = 0, bool compress = false, int64_t sampleBlockBytes = 0);
    ~LineStartsInPieces();
    LineStartsInPieces(LineStartsInPieces&&) = default;

    // The next piece, right after the previous ones.
    void Add(const char* bytes, int64_t len);
    // The stream of every piece added. With lfFollows the byte after the last piece is an LF: a
    // CR that ends the pieces pairs with it, and whoever scans that LF records the line start.
    QByteArray Finish(bool lfFollows = false);

    int64_t Added() const { return m_added; }

    // Reads len bytes of file at offset into dst piece by piece, adding each piece right after
    // reading it. Returns the bytes read (fewer at the end of the file) or -1 on a read error.
    int64_t AddRead(const ReadOnlyFile& file, int64_t offset, char* dst, int64_t len);
    // Small enough that a piece just read is still in the core's cache.
    static constexpr int64_t PieceBytes = int64_t(256) << 10;

    // The unsigned run-length delta stream VarintRunWriter writes, through a cursor into room
    // reserved ahead, its calls inline: a line start of varied text costs a few instructions.
    class StreamWriter
    {
    public:
        inline void addRun(int64_t delta, uint64_t count);
        // Writes the pending run and returns the stream.
        QByteArray finish();

    private:
        inline void flush();
        inline void put(uint64_t value);

        QByteArray m_bytes; // its size is the room; m_used bytes of it are written
        int m_used = 0;
        int64_t m_delta = 0;
        uint64_t m_count = 0;
    };

private:
    RunSink sink();

    StreamWriter m_writer;
    std::unique_ptr<LineStartSample> m_sample;
    // The line start the runs given to the sink so far end at.
    int64_t m_runValue = 0;
    int64_t m_base;
    int64_t m_added = 0;
    int64_t m_last = 0;
    int64_t m_delta = 0;
    uint64_t m_count = 0;
    bool m_pendingCr = false;
    bool m_compress;
};
