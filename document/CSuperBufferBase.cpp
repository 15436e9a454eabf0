#include "document/CSuperBufferBase.h"

#include "document/BufferHost.h"
#include "document/LineChangeStates.h"
#include "document/LinePartition.h"
#include "document/LineStartSample.h"
#include "document/PerLineData.h"
#include "document/Snapshot.h"
#include "document/Varint.h"
#include "document/WideLineEnds.h"
#include "document/ZstdStream.h"

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int64_t MaxLineBytes = 0x7FFFFFFF - 0x1000;

bool hasLineBreak(const char* text, int64_t len)
{
    return std::memchr(text, '\n', size_t(len)) || std::memchr(text, '\r', size_t(len));
}

} // namespace

namespace {

uint64_t newTextVersion()
{
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

CSuperBufferBase::CSuperBufferBase(BufferHost* host)
    : m_lines(std::make_unique<LinePartition>(this)), m_host(host), m_textVersion(newTextVersion())
{
}

CSuperBufferBase::~CSuperBufferBase() = default;

void CSuperBufferBase::ResetLineIndex()
{
    m_lines->Reset();
}

int64_t CSuperBufferBase::Lines() const
{
    return m_lines->Lines();
}

int64_t CSuperBufferBase::LineFromPosition(int64_t pos) const
{
    if (pos <= 0)
        return 0;
    return m_lines->LineFromPosition(pos);
}

int64_t CSuperBufferBase::LineStart(int64_t line) const
{
    if (line >= m_lines->Lines())
        return m_length;
    return m_lines->LineStart(line);
}

int64_t CSuperBufferBase::LineEnd(int64_t line) const
{
    if (line >= m_lines->Lines() - 1)
        return m_length;
    const int64_t next = m_lines->LineStart(line + 1);
    if (next <= 0)
        return m_length;
    if (const WideLineEnds* wide = WideEnds())
        return wide->EndBefore(*this, next);
    if (CharAt(next - 1) == '\n')
        return (next >= 2 && CharAt(next - 2) == '\r') ? next - 2 : next - 1;
    return next - 1;
}

QByteArray CSuperBufferBase::GetLine(int64_t line, bool withEol) const
{
    const int64_t start = LineStart(line);
    const int64_t end = withEol ? LineStart(line + 1) : LineEnd(line);
    QByteArray bytes;
    // A QByteArray counts in 32 bits; a longer line (huge files have them) cannot be returned.
    if (end - start > MaxLineBytes)
        throw std::length_error("The line is too long to be copied.");
    if (end > start) {
        bytes.resize(int(end - start));
        bytes.resize(int(GetRange(bytes.data(), start, end - start)));
    }
    return bytes;
}

const char* CSuperBufferBase::FillWindow(int64_t pos)
{
    std::memset(m_window, 0, sizeof m_window);
    GetRange(m_window, pos, sizeof m_window);
    return m_window;
}

uint8_t CSuperBufferBase::NewLineState() const
{
    return (m_host && m_host->IsCollectingUndo()) ? LineChangeStates::NeedsAnalysis | LineChangeStates::ChangedSinceLoad
                                                  : LineChangeStates::NeedsAnalysis | LineChangeStates::Saved;
}

void CSuperBufferBase::InsertText(int64_t line, int64_t delta)
{
    m_lines->InsertText(line, delta);
}

void CSuperBufferBase::InsertLineStart(int64_t line, int64_t pos)
{
    m_lines->InsertLineStart(line, pos);
    if (!m_host)
        return;
    if (PerLineData* perLine = m_host->PerLine())
        perLine->InsertLine(line);
    // The line needs its state byte like every other new line, or the states drift from the lines.
    if (LineChangeStates* states = m_host->LineStates())
        states->InsertLines(line, 1, NewLineState());
}

int64_t CSuperBufferBase::InsertLines(int64_t line, const QByteArray& stream, bool startsLine, int64_t base, int64_t skip)
{
    const int64_t count = m_lines->InsertLines(line, stream, base, skip);
    InsertLineData(line, count, startsLine);
    return count;
}

int64_t CSuperBufferBase::InsertLines(int64_t line, const std::vector<QByteArray>& streams, bool startsLine,
                                       int64_t skip)
{
    const int64_t count = m_lines->InsertLines(line, streams, skip);
    InsertLineData(line, count, startsLine);
    return count;
}

void CSuperBufferBase::InsertLineData(int64_t line, int64_t count, bool startsLine)
{
    if (count > 0 && m_host) {
        if (PerLineData* perLine = m_host->PerLine())
            perLine->InsertLines(line, count, startsLine);
        if (LineChangeStates* states = m_host->LineStates())
            states->InsertLines(line, count, NewLineState());
    }
}

void CSuperBufferBase::RemoveLines(int64_t line, int64_t count)
{
    if (count <= 0)
        return;
    m_lines->RemoveLines(line, count);
    if (!m_host)
        return;
    if (PerLineData* perLine = m_host->PerLine())
        perLine->RemoveLines(line, count);
    if (LineChangeStates* states = m_host->LineStates())
        states->RemoveLines(line, count);
}

void CSuperBufferBase::SetLineStart(int64_t line, int64_t pos)
{
    m_lines->SetLineStart(line, pos);
}

void CSuperBufferBase::ApplyModification(ModificationRecord& record)
{
    const int64_t p = record.position;
    const int64_t ins = record.inserted;
    const int64_t del = record.deleted;
    m_textVersion = newTextVersion();
    // Lines and bytes are taken before anything changes.
    const int64_t line = LineFromPosition(p);
    const int64_t endLine = del > 0 ? LineFromPosition(p + del) : line;
    if (ins - del != 0)
        InsertText(line, ins - del);
    if (m_trackLines) {
        if (const WideLineEnds* wide = WideEnds()) {
            // Streams found by the file reader count byte line ends: a wide text is scanned anew.
            ApplyWideLines(*wide, record, line, endLine);
        } else if (m_preScanned && ins > 0 && del == 0 && !m_preScanned->textStreams.empty() && record.text) {
            InsertScanned(record, line, CharAt(p - 1), &m_preScanned->textStreams);
        } else if (m_preScanned && ins > 0 && del == 0) {
            InsertPreScanned(record, line);
        } else {
            const char before = CharAt(p - 1);
            // The line that holds p once the deleted lines are gone.
            int64_t insertLine = line;
            if (del > 0)
                insertLine = RemoveDeletedLines(p, del, ins, line, endLine, before);
            if (ins > 0 && record.text
                && (ins > UnscannedInsert || before == '\r' || hasLineBreak(record.text, ins)))
                InsertScanned(record, insertLine, before);
        }
    }
    if (m_host) {
        if (LineChangeStates* states = m_host->LineStates()) {
            const int64_t changed = record.lfAfterCr && line > 0 ? line - 1 : line;
            if (m_host->IsCollectingUndo())
                states->SetStates(changed, LineChangeStates::NeedsAnalysis | LineChangeStates::ChangedSinceLoad,
                                  LineChangeStates::Saved, 1);
            else
                states->SetStates(changed, LineChangeStates::NeedsAnalysis, 0, 1);
        }
    }
    m_length += ins - del;
}

int64_t CSuperBufferBase::RemoveDeletedLines(int64_t p, int64_t del, int64_t ins, int64_t line, int64_t endLine,
                                              char before, const WideLineEnds* wide)
{
    const int64_t k = endLine - line;
    if (before == '\r') {
        const char c0 = LineEndAt(wide, p);
        const char c1 = LineEndAt(wide, p + del);
        if (c0 == '\n' && c1 != '\n') {
            // The CR of a CR LF pair loses its LF and ends a line of its own, which p now starts.
            RemoveLines(line + 2, k - 1);
            SetLineStart(line + 1, p);
            return line + 1;
        }
        if (c0 != '\n' && c1 == '\n') {
            // A lone CR meets an LF: the two become one break, and p falls inside it. Positions
            // are those after the whole change: the LF ends up after any inserted text.
            RemoveLines(line, k + 1);
            SetLineStart(line, p + ins + (wide ? wide->Width() : 1));
            return line - 1;
        }
    }
    RemoveLines(line + 1, k);
    return line;
}

void CSuperBufferBase::InsertScanned(const ModificationRecord& record, int64_t line, char before,
                                     const std::vector<QByteArray>* found, const WideLineEnds* wide)
{
    const int64_t p = record.position;
    const int64_t ins = record.inserted;
    const char* text = record.text;
    // The byte that will follow the inserted text.
    const char after = LineEndAt(wide, p + record.deleted);
    int64_t first = line + 1;
    const bool startsLine = p == 0 || before == '\r' || before == '\n';
    int64_t skip = 0;
    if (before == '\r') {
        if (after == '\n') {
            // The new text separates that CR from its LF.
            InsertLineStart(first, p);
            ++first;
        }
        if ((wide ? wide->First(text, ins) : text[0]) == '\n') {
            // The CR before and the new LF form a pair.
            skip = wide ? wide->Width() : 1;
            SetLineStart(first - 1, p + skip);
        }
    }
    int64_t n;
    QThreadPool* pool = m_host ? m_host->ScanPool() : nullptr;
    if (wide) {
        n = InsertLines(first, wide->Scan(p + skip, text + skip, ins - skip), startsLine);
    } else if (found) {
        // With skip, the first found start is the new LF's, which the pair above took.
        n = InsertLines(first, *found, startsLine, skip);
    } else if (pool && ins - skip >= ParallelScanBytes) {
        n = InsertLines(first, m_scanner.ScanInParallel(pool, p + skip, text + skip, ins - skip), startsLine);
    } else {
        const QByteArray stream = m_scanner.Scan(p + skip, text + skip, ins - skip);
        n = InsertLines(first, stream, startsLine);
    }
    if (n > 0 && after == '\n' && (wide ? wide->Last(text, ins) : text[ins - 1]) == '\r') {
        // The last inserted CR pairs with the LF that follows.
        RemoveLines(first + n - 1, 1);
    }
}

void CSuperBufferBase::InsertPreScanned(const ModificationRecord& record, int64_t line)
{
    if (m_preScanned->lineStarts.isEmpty())
        return;
    const int64_t p = record.position;
    // The chunk's leading LF completes the CR that ended the previous chunk.
    const bool joinsCr = m_preScanned->firstByte == '\n' && CharAt(p - 1) == '\r';
    if (m_preScanned->compressed && InsertSampled(p, line, joinsCr))
        return;
    QByteArray stream = m_preScanned->lineStarts;
    if (m_preScanned->compressed) {
        ZstdStream zstd(ZstdStream::Decompress);
        stream = zstd.decompress(stream);
    }
    int64_t skip = 0;
    if (joinsCr) {
        VarintRunReader reader(stream);
        const int64_t h = !reader.atEnd() ? reader.nextDelta() : 0;
        SetLineStart(line, p + h);
        skip = 1;
    }
    InsertLines(line + 1, stream, false, p, skip);
}

bool CSuperBufferBase::InsertSampled(int64_t p, int64_t line, bool joinsCr)
{
    LineStartSample sample;
    if (!m_lines->IsSparse() || !LineStartSample::readFrom(m_preScanned->lineStarts, sample))
        return false;
    // With joinsCr the first start is the LF's, which the CR's line takes; the sample keeps it.
    if (joinsCr && (sample.start.empty() || sample.lineOf.front() != 0))
        return false;
    const int64_t count = m_lines->InsertSampledLines(line + 1, sample, p, joinsCr ? 1 : 0);
    if (count < 0)
        return false;
    if (joinsCr)
        SetLineStart(line, p + sample.start.front());
    InsertLineData(line + 1, count, false);
    return true;
}
