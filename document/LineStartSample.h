#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

// The line starts a sparse line index keeps of new lines appended at its end: the first
// KeptFirst of them, then each one at least blockBytes past the last kept one. Whoever scans
// a file's chunk on a worker thread gathers it from the chunk's runs of line starts, so that the
// thread that owns the index inserts a few hundred blocks per chunk instead of every line.
//
// It travels behind the chunk's zstd-compressed line-start stream as a skippable frame: a
// decompressor passes over it, so the payload still reads as the plain stream.
struct LineStartSample
{
    // Lines kept one by one at the front, so that lines close to an edit stay indexed singly.
    static constexpr int64_t KeptFirst = 100;

    explicit LineStartSample(int64_t blockBytes = 0) : blockBytes(blockBytes) {}

    // The lines before + delta * i for i = 1 ... count, after those added before.
    void addRun(int64_t before, int64_t delta, int64_t count)
    {
        // Most runs of a scan keep nothing: they end short of the next block.
        if (lines >= KeptFirst && !start.empty() && before + delta * count < start.back() + blockBytes)
            lines += count;
        else
            keepFrom(before, delta, count);
    }

    // Appends the sample to a compressed stream as a skippable frame.
    void appendTo(QByteArray& payload) const;
    // The sample behind the first frame of payload; false when there is none or it is malformed
    // (the caller then reads the stream).
    static bool readFrom(const QByteArray& payload, LineStartSample& sample);

    int64_t blockBytes;
    // Line starts added.
    int64_t lines = 0;
    // The kept ones: kept[k] is line start number lineOf[k] (from 0) at position start[k].
    std::vector<int64_t> lineOf;
    std::vector<int64_t> start;

private:
    void keepFrom(int64_t before, int64_t delta, int64_t count);
};
