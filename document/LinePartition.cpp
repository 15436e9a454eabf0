#include "document/LinePartition.h"

#include "document/CSuperBufferBase.h"
#include "document/LineBreakScanner.h"
#include "document/LineStartSample.h"
#include "document/Partitioning.h"
#include "document/Varint.h"
#include "document/WideLineEnds.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

namespace {

// Blocks are read in bounded chunks when split: a block that ends in one very long line can be
// gigabytes long.
constexpr int64_t SplitChunk = 1 << 20;

// Lines made into blocks of their own at the front of an insertion into a sparse index, so that
// lines close to an edit stay individually indexed; a sample gathered off this thread keeps the
// same ones.
constexpr int64_t SeparateInsertedLines = LineStartSample::KeptFirst;

} // namespace

LinePartition::LinePartition(CSuperBufferBase* owner) : m_owner(owner)
{
    Reset();
}

LinePartition::~LinePartition() = default;

void LinePartition::Reset()
{
    SpinLockGuard guard(m_lock);
    m_lineToBlock.reset();
    m_starts = std::make_unique<Partitioning>(0);
    m_sparseThreshold = SparseThreshold;
    m_blockSize = BlockSize;
    m_lines.store(1, std::memory_order_relaxed);
}

int64_t LinePartition::Lines() const
{
    SpinLockGuard guard(m_lock, IsSparse());
    return m_lines.load(std::memory_order_relaxed);
}

int64_t LinePartition::Length() const
{
    SpinLockGuard guard(m_lock, IsSparse());
    return m_starts->PositionFromPartition(m_starts->Partitions());
}

int64_t LinePartition::Entries() const
{
    SpinLockGuard guard(m_lock, IsSparse());
    return m_starts->Partitions();
}

int64_t LinePartition::BlockFirstLine(int64_t block) const
{
    return m_lineToBlock->PositionFromPartition(block);
}

int64_t LinePartition::BlockOfLine(int64_t line) const
{
    return m_lineToBlock->PartitionFromPosition(line);
}

int64_t LinePartition::LineFromPosition(int64_t pos)
{
    if (!IsSparse())
        return m_starts->PartitionFromPosition(pos);
    if (pos <= 0)
        return 0;
    SpinLockGuard guard(m_lock);
    // The end of the text is on the last line: appending there (a load, chunk after chunk)
    // splits no block.
    if (pos >= m_starts->Length())
        return m_lines.load(std::memory_order_relaxed) - 1;
    int64_t block = m_starts->PartitionFromPosition(pos);
    if (BlockFirstLine(block + 1) - BlockFirstLine(block) == 1)
        return BlockFirstLine(block);
    if (SparsifyLocked())
        block = m_starts->PartitionFromPosition(pos);
    if (SplitBlock(block))
        block = m_starts->PartitionFromPosition(pos);
    return BlockFirstLine(block);
}

int64_t LinePartition::LineStart(int64_t line)
{
    if (line <= 0)
        return 0;
    if (!IsSparse())
        return m_starts->PositionFromPartition(line);
    SpinLockGuard guard(m_lock);
    if (line >= m_lines.load(std::memory_order_relaxed))
        return m_starts->PositionFromPartition(m_starts->Partitions());
    int64_t block = BlockOfLine(line);
    if (BlockFirstLine(block) != line) {
        SparsifyLocked();
        block = BlockOfLine(line);
        SplitBlock(block);
        block = BlockOfLine(line);
    }
    return m_starts->PositionFromPartition(block);
}

void LinePartition::InsertText(int64_t line, int64_t delta)
{
    if (delta == 0)
        return;
    if (!IsSparse()) {
        m_starts->InsertText(line, delta);
        return;
    }
    SpinLockGuard guard(m_lock);
    m_starts->InsertText(BlockOfLine(line), delta);
}

void LinePartition::InsertLineStart(int64_t line, int64_t pos)
{
    if (!IsSparse()) {
        m_starts->InsertPartition(line, pos);
        if (m_lines.fetch_add(1, std::memory_order_relaxed) + 1 >= SparseThreshold)
            Sparsify();
        return;
    }
    SpinLockGuard guard(m_lock);
    const int64_t block = BlockOfLine(line - 1);
    m_lineToBlock->InsertText(block, 1);
    m_lines.fetch_add(1, std::memory_order_relaxed);
    if (pos >= m_starts->PositionFromPartition(block) + m_blockSize) {
        m_lineToBlock->InsertPartition(block + 1, line);
        m_starts->InsertPartition(block + 1, pos);
        SparsifyLocked();
    }
}

namespace {

// The values of one unsigned delta stream, base added, the first `skip` dropped.
class StreamValues
{
public:
    StreamValues(const QByteArray& stream, int64_t base, int64_t skip) : m_reader(stream), m_base(base)
    {
        for (; skip > 0 && !m_reader.atEnd(); --skip)
            m_value += m_reader.nextDelta();
    }
    bool Next(int64_t& value)
    {
        if (m_reader.atEnd())
            return false;
        m_value += m_reader.nextDelta();
        value = m_base + m_value;
        return true;
    }
    // The values before + delta * i for i = 1 ... count; false at the end.
    bool NextRun(int64_t& before, int64_t& delta, int64_t& count)
    {
        delta = m_reader.nextRun(count);
        if (count == 0)
            return false;
        before = m_base + m_value;
        m_value += delta * count;
        return true;
    }

private:
    VarintRunReader m_reader;
    int64_t m_base;
    int64_t m_value = 0;
};

// The values of several streams of absolute positions, one after the other.
class ChainedValues
{
public:
    ChainedValues(const std::vector<QByteArray>& streams, int64_t skip) : m_streams(streams)
    {
        int64_t value;
        for (; skip > 0 && Next(value); --skip) {
        }
    }
    bool Next(int64_t& value)
    {
        while (!m_current || m_current->atEnd()) {
            if (m_next >= m_streams.size())
                return false;
            m_current.emplace(m_streams[m_next++]);
            m_value = 0;
        }
        m_value += m_current->nextDelta();
        value = m_value;
        return true;
    }
    bool NextRun(int64_t& before, int64_t& delta, int64_t& count)
    {
        for (;;) {
            if (m_current) {
                delta = m_current->nextRun(count);
                if (count > 0) {
                    before = m_value;
                    m_value += delta * count;
                    return true;
                }
            }
            if (m_next >= m_streams.size())
                return false;
            m_current.emplace(m_streams[m_next++]);
            m_value = 0;
        }
    }

private:
    const std::vector<QByteArray>& m_streams;
    size_t m_next = 0;
    std::optional<VarintRunReader> m_current;
    int64_t m_value = 0;
};

} // namespace

int64_t LinePartition::InsertLines(int64_t line, const QByteArray& stream, int64_t base, int64_t skip)
{
    SpinLockGuard guard(m_lock, IsSparse());
    StreamValues values(stream, base, skip);
    const int64_t count = InsertLinesLocked(line, values);
    if (count > 0 && m_lines.load(std::memory_order_relaxed) >= SparseThreshold)
        SparsifyLocked();
    return count;
}

int64_t LinePartition::InsertLines(int64_t line, const std::vector<QByteArray>& streams, int64_t skip)
{
    SpinLockGuard guard(m_lock, IsSparse());
    ChainedValues values(streams, skip);
    const int64_t count = InsertLinesLocked(line, values);
    if (count > 0 && m_lines.load(std::memory_order_relaxed) >= SparseThreshold)
        SparsifyLocked();
    return count;
}

int64_t LinePartition::InsertSampledLines(int64_t line, const LineStartSample& sample, int64_t base, int64_t skip)
{
    SpinLockGuard guard(m_lock, IsSparse());
    // A dense index needs every start, and blocks of another size would not be the ones this
    // index keeps: the caller reads the stream instead.
    if (!IsSparse() || sample.blockBytes != m_blockSize)
        return -1;
    const int64_t count = sample.lines - skip;
    if (count <= 0)
        return 0;
    std::vector<int64_t> firstLines;
    std::vector<int64_t> starts;
    firstLines.reserve(sample.start.size());
    starts.reserve(sample.start.size());
    for (size_t k = 0; k < sample.start.size(); ++k) {
        if (sample.lineOf[k] < skip)
            continue;
        firstLines.push_back(line + sample.lineOf[k] - skip);
        starts.push_back(base + sample.start[k]);
    }
    // The new lines join the block that holds line - 1, and the kept ones start blocks of their
    // own after it, as InsertSparseLines would make them.
    const int64_t block = BlockOfLine(line - 1);
    m_lineToBlock->InsertText(block, count);
    m_starts->InsertPartitions(block + 1, starts.data(), int64_t(starts.size()));
    m_lineToBlock->InsertPartitions(block + 1, firstLines.data(), int64_t(firstLines.size()));
    m_lines.fetch_add(count, std::memory_order_relaxed);
    SparsifyLocked();
    return count;
}

template <class Values>
int64_t LinePartition::InsertLinesLocked(int64_t line, Values& values)
{
    int64_t count = 0;
    int64_t pos = 0;
    if (!IsSparse()) {
        // Starts go in by batches; a batch divides the 65,536 lines between threshold checks.
        constexpr int Batch = 1024;
        int64_t batch[Batch];
        int n = 0;
        while (values.Next(pos)) {
            batch[n++] = pos;
            if (n < Batch)
                continue;
            m_starts->InsertPartitions(line + count, batch, n);
            count += n;
            n = 0;
            // A load of millions of lines turns sparse as it goes rather than first building a
            // dense index of every line.
            if ((count & 0xFFFF) == 0 && m_lines.load(std::memory_order_relaxed) + count >= m_sparseThreshold) {
                m_lines.fetch_add(count, std::memory_order_relaxed);
                if (SparsifyLocked())
                    return count + InsertSparseLines(line + count, values);
                m_lines.fetch_sub(count, std::memory_order_relaxed);
            }
        }
        m_starts->InsertPartitions(line + count, batch, n);
        count += n;
        m_lines.fetch_add(count, std::memory_order_relaxed);
        return count;
    }
    return InsertSparseLines(line, values);
}

template <class Values>
int64_t LinePartition::InsertSparseLines(int64_t line, Values& values)
{
    int64_t count = 0;
    int64_t pos = 0;
    // The new lines first join the block that holds line - 1; the first ones and those a block
    // size past the last block start get blocks of their own.
    const int64_t block = BlockOfLine(line - 1);
    int64_t blockStart = m_starts->PositionFromPartition(block);
    std::vector<int64_t> newFirstLines;
    std::vector<int64_t> newStarts;
    // Runs of lines of one length are passed over a block at a time.
    int64_t before = 0;
    int64_t delta = 0;
    int64_t run = 0;
    while (values.NextRun(before, delta, run)) {
        for (int64_t i = 1; i <= run;) {
            pos = before + delta * i;
            if (count < SeparateInsertedLines || pos >= blockStart + m_blockSize) {
                newFirstLines.push_back(line + count);
                newStarts.push_back(pos);
                blockStart = pos;
                ++count;
                ++i;
                continue;
            }
            // The first later line of the run that starts a block size past the block's start.
            const int64_t next =
                delta > 0 ? std::min(run + 1, (blockStart + m_blockSize - before + delta - 1) / delta) : run + 1;
            count += next - i;
            i = next;
        }
    }
    if (count == 0)
        return 0;
    m_lineToBlock->InsertText(block, count);
    m_starts->InsertPartitions(block + 1, newStarts.data(), int64_t(newStarts.size()));
    m_lineToBlock->InsertPartitions(block + 1, newFirstLines.data(), int64_t(newFirstLines.size()));
    m_lines.fetch_add(count, std::memory_order_relaxed);
    return count;
}

void LinePartition::RemoveLines(int64_t line, int64_t count)
{
    if (count <= 0 || line <= 0)
        return;
    if (!IsSparse()) {
        m_starts->RemovePartitions(line, count);
        m_lines.fetch_sub(count, std::memory_order_relaxed);
        return;
    }
    SpinLockGuard guard(m_lock);
    const int64_t lines = m_lines.load(std::memory_order_relaxed);
    const int64_t blocks = m_starts->Partitions();
    auto firstBlockFrom = [&](int64_t l) {
        if (l >= lines)
            return blocks;
        const int64_t b = BlockOfLine(l);
        return BlockFirstLine(b) == l ? b : b + 1;
    };
    const int64_t from = firstBlockFrom(line);
    const int64_t to = firstBlockFrom(line + count);
    if (to > from) {
        m_starts->RemovePartitions(from, to - from);
        m_lineToBlock->RemovePartitions(from, to - from);
    }
    m_lineToBlock->InsertText(from - 1, -count);
    m_lines.fetch_sub(count, std::memory_order_relaxed);
}

void LinePartition::SetLineStart(int64_t line, int64_t pos)
{
    if (!IsSparse()) {
        m_starts->SetPartitionStartPosition(line, pos);
        return;
    }
    SpinLockGuard guard(m_lock);
    const int64_t block = BlockOfLine(line);
    if (BlockFirstLine(block) == line)
        m_starts->SetPartitionStartPosition(block, pos);
}

bool LinePartition::Sparsify()
{
    SpinLockGuard guard(m_lock, IsSparse());
    return SparsifyLocked();
}

bool LinePartition::SparsifyLocked()
{
    const int64_t n = m_starts->Partitions();
    if (n < m_sparseThreshold)
        return false;
    const int64_t lines = m_lines.load(std::memory_order_relaxed);
    const int64_t length = m_starts->PositionFromPartition(n);
    auto starts = std::make_unique<Partitioning>(length);
    auto lineToBlock = std::make_unique<Partitioning>(lines);
    int64_t blocks = 1;
    int64_t blockStart = 0;
    for (int64_t i = 1; i < n; ++i) {
        const int64_t pos = m_starts->PositionFromPartition(i);
        if (pos >= blockStart + m_blockSize || i == n - 1) {
            starts->InsertPartition(blocks, pos);
            lineToBlock->InsertPartition(blocks, m_lineToBlock ? BlockFirstLine(i) : i);
            blockStart = pos;
            ++blocks;
        }
    }
    m_starts = std::move(starts);
    m_lineToBlock = std::move(lineToBlock);
    m_sparseThreshold = std::max<int64_t>(blocks + blocks / 2, SparseThreshold);
    const int log2Lines = lines > 0 ? 63 - __builtin_clzll(uint64_t(lines)) : 0;
    m_blockSize = BlockSize * std::max(1, log2Lines - 30);
    return true;
}

bool LinePartition::SplitBlock(int64_t block)
{
    const int64_t firstLine = BlockFirstLine(block);
    const int64_t blockLines = BlockFirstLine(block + 1) - firstLine;
    if (blockLines <= 1)
        return false;
    const int64_t start = m_starts->PositionFromPartition(block);
    int64_t end = m_starts->PositionFromPartition(block + 1);
    if (const WideLineEnds* wide = m_owner->WideEnds()) {
        // Line ends of whole UTF-16 or UTF-32 units.
        const bool followed = block + 1 < m_starts->Partitions();
        const QByteArray stream = wide->ScanRange(*m_owner, start, end, followed, blockLines - 1);
        VarintRunReader starts(stream);
        int64_t lineStart = 0;
        for (int64_t inserted = 1; inserted < blockLines && !starts.atEnd(); ++inserted) {
            lineStart += starts.nextDelta();
            m_starts->InsertPartition(block + inserted, lineStart);
            m_lineToBlock->InsertPartition(block + inserted, firstLine + inserted);
        }
        return true;
    }
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[SplitChunk]);
    if (!chunk)
        return true;
    // The next block's start already records this block's final line break.
    if (block + 1 < m_starts->Partitions() && end > start) {
        char tail[2] = {0, 0};
        const int64_t tailStart = std::max(start, end - 2);
        m_owner->GetRange(tail + 2 - (end - tailStart), tailStart, end - tailStart);
        if (tail[1] == '\n')
            end -= (tail[0] == '\r' && end - 2 >= start) ? 2 : 1;
        else if (tail[1] == '\r')
            end -= 1;
    }
    std::vector<int64_t> found;
    int64_t inserted = 0;
    for (int64_t pos = start; pos < end && inserted < blockLines - 1;) {
        int64_t n = std::min(SplitChunk, end - pos);
        n = m_owner->GetRange(chunk.get(), pos, n);
        if (n <= 0)
            break;
        // A CR that ends a chunk may pair with an LF at the start of the next one.
        if (pos + n < end && n > 1 && chunk[n - 1] == '\r')
            --n;
        found.clear();
        LineBreakScanner::AppendLineStarts(pos, chunk.get(), n, found);
        for (const int64_t lineStart : found) {
            // A text that no longer matches its index (an unreadable file) must not push block
            // starts past the next block.
            if (inserted == blockLines - 1)
                break;
            ++inserted;
            m_starts->InsertPartition(block + inserted, lineStart);
            m_lineToBlock->InsertPartition(block + inserted, firstLine + inserted);
        }
        pos += n;
    }
    return true;
}
