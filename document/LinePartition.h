#pragma once

#include "base/SpinLock.h"
#include "document/SparsePartition.h"

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CSuperBufferBase;
class Partitioning;
struct LineStartSample;

// The line index of a text buffer: maps positions to lines and lines to their starts.
//
// Dense below SparseThreshold lines: one partition per line. Sparse above: one indexed line
// start (a block) in about every BlockSize bytes, a block being split into its lines the first
// time a query needs a line inside it. Because a sparse query changes the index, sparse queries
// and changes take `m_lock`; the dense index relies on the partitioning's per-thread caches and
// on changes never overlapping reads (the document stops its workers while it edits).
class LinePartition final : public SparsePartition
{
public:
    static constexpr int64_t SparseThreshold = 1024000;
    static constexpr int64_t BlockSize = 10240;

    explicit LinePartition(CSuperBufferBase* owner);
    ~LinePartition() override;

    // A dense index of one empty line.
    void Reset();

    int64_t Lines() const;
    int64_t LineFromPosition(int64_t pos);
    // Start of line; the text length for lines at or past the end, 0 for negative lines.
    int64_t LineStart(int64_t line);
    int64_t Length() const;
    bool IsSparse() const { return m_lineToBlock != nullptr; }
    // Indexed entries: lines when dense, blocks when sparse.
    int64_t Entries() const;

    // The length of line (sparse: of the block holding it) changes by delta.
    void InsertText(int64_t line, int64_t delta);
    void InsertLineStart(int64_t line, int64_t pos);
    // Inserts the line starts of an unsigned delta stream as lines line, line + 1, ...: the
    // first `skip` values are dropped and base is added to the others. Returns the count.
    int64_t InsertLines(int64_t line, const QByteArray& stream, int64_t base = 0, int64_t skip = 0);
    // The same for streams of absolute line starts read one after the other, as if they were
    // one stream (the chunks of a parallel scan); the first `skip` values are dropped.
    int64_t InsertLines(int64_t line, const std::vector<QByteArray>& streams, int64_t skip = 0);
    // Appends the lines of a sample (its starts plus base, the first `skip` dropped) as lines
    // line, line + 1, ... at the end of a sparse index, its kept starts becoming blocks. Returns
    // the count, or -1 with nothing changed when the index is dense or keeps other blocks.
    int64_t InsertSampledLines(int64_t line, const LineStartSample& sample, int64_t base, int64_t skip);
    void RemoveLines(int64_t line, int64_t count);
    void SetLineStart(int64_t line, int64_t pos);

    // Rebuilds the index sparse when it has reached the threshold; true when it did.
    bool Sparsify();
    bool SplitBlock(int64_t block) override;

private:
    bool SparsifyLocked();
    int64_t BlockFirstLine(int64_t block) const;
    int64_t BlockOfLine(int64_t line) const;
    template <class Values>
    int64_t InsertLinesLocked(int64_t line, Values& values);
    template <class Values>
    int64_t InsertSparseLines(int64_t line, Values& values);

    // The line count, also read by worker threads.
    std::atomic<int64_t> m_lines{1};
    // Sparse only: partition b covers the line numbers of block b.
    std::unique_ptr<Partitioning> m_lineToBlock;
    // Byte positions: partition i is line i (dense) or block i (sparse).
    std::unique_ptr<Partitioning> m_starts;
    int64_t m_sparseThreshold = SparseThreshold;
    int64_t m_blockSize = BlockSize;
    // Guards both partitionings and the thresholds while the index is sparse.
    mutable SpinLock m_lock;
    CSuperBufferBase* m_owner;
};
