#pragma once
// Columns of long lines without walking them from their start. A line longer than a few chunks
// is summed up in chunks of about ChunkBytes bytes, each ending at a character edge: how many
// columns its characters take before its first tab, and where the rest leaves the column after
// that tab has moved it to a tab stop. The column after a chunk then follows from the column
// before it in a few operations, so a column at the end of a line of hundreds of megabytes costs
// a step per chunk instead of a step per character. A chunk is counted again only when an edit
// touches it; the chunks after an edit keep their sums and move with the text.
//
// Threads: every member takes the lock; the document's readers may ask from its pool.

#include "base/SpinLock.h"

#include <cstdint>
#include <memory>

class Document;
class Uint64RunStyles;
struct ModificationRecord;

class ColumnChunks
{
public:
    static constexpr int64_t ChunkBytes = 64 * 1024;
    // Lines no longer than this are walked as they stand.
    static constexpr int64_t LongLineBytes = 2 * ChunkBytes;

    explicit ColumnChunks(const Document& document);
    ~ColumnChunks();
    ColumnChunks(const ColumnChunks&) = delete;
    ColumnChunks& operator=(const ColumnChunks&) = delete;

    // From a character edge `position` at `column` on a line, moves both over whole chunks that
    // end at or before limit (never past a line end). The caller walks on from there.
    void SkipToPosition(int64_t& position, int64_t& column, int64_t limit);
    // The same over chunks whose column at their end is at most target (and that end at or
    // before limit).
    void SkipToColumn(int64_t& position, int64_t& column, int64_t limit, int64_t target);

    // The document's text changed: the chunks the change touched are counted again.
    void TextChanged(const ModificationRecord& record);

private:
    struct Sum
    {
        bool tab = false;     // the chunk holds a tab
        int64_t before = 0;   // columns before its first tab (all of them without a tab)
        int64_t after = 0;    // columns after the first tab when that tab started at column 0
        int64_t Apply(int64_t column, int64_t tabSize) const;
    };
    static uint64_t Encode(const Sum& sum, bool parity);
    static Sum Decode(uint64_t value);
    // Brings the runs to the document's text and tab size; false when nothing can be kept.
    bool Current();
    // The chunk starting at `from` (a character edge), counted now when not stored; false when
    // no whole chunk ends at or before limit without a line end.
    bool ChunkAt(int64_t from, int64_t limit, Sum& sum, int64_t& end);
    bool Count(int64_t from, int64_t limit, Sum& sum, int64_t& end) const;
    void Store(int64_t from, int64_t end, const Sum& sum);
    template <class Done>
    void Skip(int64_t& position, int64_t& column, int64_t limit, Done done);

    const Document* m_document;
    SpinLock m_lock;
    // One run per counted chunk, 0 where nothing is counted; over the document's length.
    std::unique_ptr<Uint64RunStyles> m_runs;
    const void* m_buffer = nullptr; // the text the runs describe: buffer and its version
    uint64_t m_version = 0;
    int64_t m_tabSize = 0;
};
