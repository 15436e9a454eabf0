/*
 * Moves a position and its column along a line by whole chunks whose sums are kept as the values
 * of runs over the text. Both public skips go through one loop under the lock: the runs are first
 * matched to the current buffer, then each chunk is decoded from its run or counted and stored,
 * and its sum is applied to the column. TextChanged works on the same runs, clearing what an edit
 * touched and taking over the new text version.
 */
#include "document/ColumnChunks.h"

#include "document/CSuperBufferBase.h"
#include "document/Document.h"
#include "document/DocumentCharset.h"
#include "document/ModificationRecord.h"
#include "document/RunStyles.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Value bits of a counted chunk: never 0, which means "not counted".
constexpr uint64_t Counted = uint64_t(1) << 62;
constexpr uint64_t HasTab = uint64_t(1) << 61;
// Told apart from an equal neighbour, which the runs would otherwise merge into one.
constexpr uint64_t Parity = uint64_t(1) << 60;
// A character takes one column, so a chunk has far fewer than 2^24 columns before its first tab.
// The count after it fills bits 24 to 59, below the three flags.
constexpr int BeforeBits = 24;
constexpr uint64_t BeforeMask = (uint64_t(1) << BeforeBits) - 1;
constexpr uint64_t AfterMask = (uint64_t(1) << 36) - 1;
// How far past ChunkBytes a chunk of plain ASCII may reach for an ASCII byte to end before.
constexpr int64_t EdgeSearch = 64;

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

} // namespace

int64_t ColumnChunks::Sum::Apply(int64_t column, int64_t tabSize) const
{
    if (!tab)
        return column + before;
    // Past the first tab the column is a multiple of the tab size, so later tabs move it equally
    // wherever the chunk began. With tab size 4, the text ab, tab, cd, tab, e has before 2 and
    // after 9; from column 3 the first tab lands on 8 and the chunk ends at 8 + 9 - 4 = 13.
    return ((column + before) / tabSize + 1) * tabSize + (after - tabSize);
}

uint64_t ColumnChunks::Encode(const Sum& sum, bool parity)
{
    return Counted | (sum.tab ? HasTab : 0) | (parity ? Parity : 0) | (uint64_t(sum.after) & AfterMask) << BeforeBits
        | (uint64_t(sum.before) & BeforeMask);
}

ColumnChunks::Sum ColumnChunks::Decode(uint64_t value)
{
    Sum sum;
    sum.tab = value & HasTab;
    sum.before = int64_t(value & BeforeMask);
    sum.after = int64_t((value >> BeforeBits) & AfterMask);
    return sum;
}

ColumnChunks::ColumnChunks(const Document& document) : m_document(&document) {}

ColumnChunks::~ColumnChunks() = default;

bool ColumnChunks::Current()
{
    const Document& document = *m_document;
    // Wide units (UTF-16, UTF-32) are walked as they stand.
    if (!document.buffer || document.charset->MinCharLength() != 1) {
        m_runs.reset();
        return false;
    }
    const uint64_t version = document.buffer->TextVersion();
    const int64_t tabSize = document.TabWidth();
    // A stored after count depends on the tab size it was made with, so a new size discards the
    // sums just as another buffer or text version does.
    if (!m_runs || m_buffer != document.buffer.get() || m_version != version || m_tabSize != tabSize
        || m_runs->Length() != document.Length()) {
        m_runs = std::make_unique<Uint64RunStyles>(document.Length(), 0);
        m_buffer = document.buffer.get();
        m_version = version;
        m_tabSize = tabSize;
    }
    return true;
}

void ColumnChunks::TextChanged(const ModificationRecord& record)
{
    std::lock_guard<SpinLock> guard(m_lock);
    if (!m_runs || !m_document->buffer)
        return;
    const int64_t position = record.position;
    const int64_t oldLength = m_runs->Length();
    // A record that does not fit the old length cannot be mapped onto the runs; dropping them
    // makes the next skip build new ones.
    if (position < 0 || position > oldLength || record.deleted > oldLength - position) {
        m_runs.reset();
        return;
    }
    // The chunk before the change goes too: its last character may take marks typed after it,
    // or its end may no longer be a character edge.
    const int64_t from = m_runs->StartRun(std::max<int64_t>(0, position - 1));
    const int64_t to = std::min(oldLength, m_runs->EndRun(std::min(oldLength, position + record.deleted)));
    // The range is in positions of the old text, so it is cleared before the runs shrink or grow.
    // An insertion at 65536, where two chunks meet, clears both.
    if (to > from)
        m_runs->FillRange(from, 0, to - from);
    if (record.deleted > 0)
        m_runs->InsertOrDeleteSpace(position, -record.deleted);
    if (record.inserted > 0)
        m_runs->InsertOrDeleteSpace(position, record.inserted);
    // Without this, Current would see another version and discard the chunks that the edit left
    // alone.
    m_version = m_document->buffer->TextVersion();
}

bool ColumnChunks::Count(int64_t from, int64_t limit, Sum& sum, int64_t& end) const
{
    const Document& document = *m_document;
    const int64_t tabSize = m_tabSize;
    if (limit - from < ChunkBytes)
        return false;
    // Plain ASCII in UTF-8 or a single-byte encoding: one column a byte, and an ASCII byte after
    // the chunk starts a character of its own (no mark joins a character before it).
    const DocumentCharset& charset = *document.charset;
    if (charset.IsSingleByte() || charset.encoding == &CallbackEncodingUTF8) {
        const int64_t reach = std::min(limit, from + ChunkBytes + EdgeSearch);
        std::vector<char> bytes(size_t(reach - from + 1));
        // One byte beyond reach is read where the text has one, so that a chunk ending exactly at
        // limit can still have its edge tested.
        const int64_t read = document.GetCharRange(bytes.data(), from, reach - from + (reach < document.Length() ? 1 : 0));
        bool plain = true;
        int64_t edge = -1;
        for (int64_t i = 0; i < read && plain; ++i) {
            const uint8_t c = uint8_t(bytes[size_t(i)]);
            // The edge byte lies outside the chunk and is not counted, so a line break may stand
            // there.
            if (i >= ChunkBytes && c < 0x80 && from + i <= limit) {
                edge = i;
                break;
            }
            plain = c < 0x80 && !isLineBreak(char(c));
        }
        if (plain && edge > 0) {
            sum = Sum();
            int64_t column = 0;
            for (int64_t i = 0; i < edge; ++i) {
                if (bytes[size_t(i)] != '\t') {
                    ++column;
                } else if (!sum.tab) {
                    sum.tab = true;
                    sum.before = column;
                    // Counted as if this tab began at column 0; Apply later puts in the stop it
                    // really reaches.
                    column = tabSize;
                } else {
                    column = (column / tabSize + 1) * tabSize;
                }
            }
            (sum.tab ? sum.after : sum.before) = column;
            end = from + edge;
            return true;
        }
    }
    // Any other text: character by character, as the column walk itself steps.
    sum = Sum();
    int64_t column = 0;
    int64_t p = from;
    while (p - from < ChunkBytes) {
        if (p >= limit)
            return false;
        const char c = document.CharAt(p);
        if (isLineBreak(c))
            return false;
        if (c == '\t') {
            if (!sum.tab) {
                sum.tab = true;
                sum.before = column;
                column = tabSize;
            } else {
                column = (column / tabSize + 1) * tabSize;
            }
            ++p;
        } else {
            ++column;
            p += document.LenChar(p, false);
        }
    }
    if (p > limit)
        return false;
    (sum.tab ? sum.after : sum.before) = column;
    end = p;
    return true;
}

void ColumnChunks::Store(int64_t from, int64_t end, const Sum& sum)
{
    // A stored chunk that this one cuts no longer counts what it covers.
    const int cut = int(m_runs->RunFromPosition(end));
    if (m_runs->RunStart(cut) < end && m_runs->ValueOfRun(cut) != 0)
        m_runs->FillRange(end, 0, m_runs->RunEnd(cut) - end);
    for (bool parity : {false, true}) {
        m_runs->FillRange(from, Encode(sum, parity), end - from);
        const int stored = int(m_runs->RunFromPosition(from));
        if (m_runs->RunStart(stored) == from && m_runs->RunEnd(stored) == end)
            return;
    }
}

bool ColumnChunks::ChunkAt(int64_t from, int64_t limit, Sum& sum, int64_t& end)
{
    const int run = int(m_runs->RunFromPosition(from));
    const uint64_t value = m_runs->ValueOfRun(run);
    // A sum holds only from the chunk's own start, so a position inside a stored run is counted
    // afresh.
    if (value != 0 && m_runs->RunStart(run) == from) {
        end = m_runs->RunEnd(run);
        if (end > limit)
            return false;
        sum = Decode(value);
        return true;
    }
    if (!Count(from, limit, sum, end))
        return false;
    Store(from, end, sum);
    return true;
}

template <class Done>
void ColumnChunks::Skip(int64_t& position, int64_t& column, int64_t limit, Done done)
{
    std::lock_guard<SpinLock> guard(m_lock);
    if (limit - position <= ChunkBytes || !Current())
        return;
    limit = std::min(limit, m_document->Length());
    Sum sum;
    int64_t end = 0;
    while (ChunkAt(position, limit, sum, end)) {
        const int64_t after = sum.Apply(column, m_tabSize);
        // Asked before either value moves, so a refused chunk leaves position and column at its
        // start, still a matching pair.
        if (done(after))
            return;
        position = end;
        column = after;
    }
}

void ColumnChunks::SkipToPosition(int64_t& position, int64_t& column, int64_t limit)
{
    Skip(position, column, limit, [](int64_t) { return false; });
}

void ColumnChunks::SkipToColumn(int64_t& position, int64_t& column, int64_t limit, int64_t target)
{
    // For target 100000 and chunks of 65536 plain characters from column 0, the first is taken and
    // the second, ending at 131072, is refused.
    Skip(position, column, limit, [target](int64_t after) { return after > target; });
}
