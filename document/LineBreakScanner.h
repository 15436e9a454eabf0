#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

class QThreadPool;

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
