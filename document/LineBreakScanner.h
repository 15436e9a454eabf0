#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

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

    // The same starts appended to a vector, for callers that use them at once.
    static void AppendLineStarts(int64_t base, const char* bytes, int64_t len, std::vector<int64_t>& starts);
    // Byte-by-byte reference of AppendLineStarts (the scanner uses 16-byte vectors where it can).
    static void AppendLineStartsScalar(int64_t base, const char* bytes, int64_t len, std::vector<int64_t>& starts);

    bool Compresses() const { return m_compress; }

private:
    bool m_compress;
};
