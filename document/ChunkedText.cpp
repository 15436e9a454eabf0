/*
 * Stores text as a list of chunks beside a table of their start positions. A read finds its chunk
 * through ChunkAt, turns the position into an offset and walks on chunk by chunk. Insert, Delete
 * and AppendInPlace go through Mutable before writing to a stored chunk, so a snapshot sharing it
 * keeps its bytes. When the list itself changes, the table is stale until Restart, so offsets are
 * taken from it beforehand. Large insertions become views of one shared block, and a view is
 * copied into a gap array only when an edit inside it needs that.
 */
#include "document/ChunkedText.h"

#include "platform/HugePages.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Room an edited view gets beyond its bytes, so that typing into it does not grow it at once.
constexpr int64_t EditRoom = ChunkedText::MaxChunk / 8;

} // namespace

TextBlock AllocateTextBlock(int64_t n)
{
    if (n <= 0)
        return TextBlock();
    char* bytes = new (std::nothrow) char[size_t(n)];
    if (!bytes)
        return TextBlock();
    HugePages::advise(bytes, size_t(n));
    try {
        // The array deleter is needed because the bytes come from new[], while a plain
        // shared_ptr<char> would call delete.
        return TextBlock(bytes, std::default_delete<char[]>());
    } catch (const std::bad_alloc&) {
        // The constructor that failed has already handed the bytes to the deleter.
        return TextBlock();
    }
}

// ---- TextArena ----

bool TextArena::Reserve(int64_t n)
{
    if (m_block && m_size - m_used >= n)
        return true;
    int64_t size = std::max(n, BlockBytes);
    TextBlock block = AllocateTextBlock(size);
    // When a full 64 MB block is refused, a request for less, say 1 MB, is tried again at its
    // exact size.
    if (!block && size > n) {
        size = n;
        block = AllocateTextBlock(size);
    }
    if (!block)
        return false;
    // The members change only once the new block exists, so a refusal leaves the current one
    // usable. Chunks that view the old block keep it alive through their own references.
    m_block = std::move(block);
    m_used = 0;
    m_size = size;
    return true;
}

char* TextArena::Take(int64_t n, TextBlock& block)
{
    if (!Reserve(n))
        return nullptr;
    block = m_block;
    char* at = m_block.get() + m_used;
    m_used += n;
    return at;
}

// ---- TextChunk ----

SplitVector<char>& TextChunk::Owned(int64_t extra)
{
    if (m_slice) {
        SplitVector<char> owned;
        // Throws before anything of the view has changed. The block is released last, since the
        // bytes being copied lie in it and this chunk may be its last user.
        if (!owned.ReAllocate(int(m_sliceLength + std::max(extra, EditRoom))))
            throw std::bad_alloc();
        owned.InsertFromArray(0, m_slice, m_sliceLength);
        m_gap.swap(owned);
        m_slice = nullptr;
        m_sliceLength = 0;
        m_block.reset();
    }
    return m_gap;
}

void TextChunk::Insert(int64_t pos, const char* bytes, int64_t n)
{
    Owned(n).InsertFromArray(int(pos), bytes, int(n));
}

void TextChunk::Delete(int64_t pos, int64_t n)
{
    // Cutting at either end of a view only moves its bounds, without copying. A cut in the middle
    // would leave two pieces, which one view cannot describe, so it needs an owned array.
    if (m_slice && pos == 0) {
        m_slice += n;
        m_sliceLength -= int(n);
    } else if (m_slice && pos + n == m_sliceLength) {
        m_sliceLength -= int(n);
    } else {
        Owned(0).DeleteRange(int(pos), int(n));
    }
}

TextChunk* TextChunk::SplitOff(int64_t pos)
{
    const int64_t len = Length();
    if (m_slice) {
        auto* right = new TextChunk(m_block, m_slice + pos, len - pos);
        m_sliceLength = int(pos);
        return right;
    }
    auto* right = new TextChunk;
    // With the gap at pos, the bytes after it lie in one piece.
    m_gap.GapTo(int(pos));
    // Storage() + pos is where the gap now begins, so the tail starts GapLength() bytes later.
    right->m_gap.InsertFromArray(0, m_gap.Storage() + pos + m_gap.GapLength(), int(len - pos));
    m_gap.DeleteRange(int(pos), int(len - pos));
    return right;
}

// ---- ChunkedText ----

ChunkedText::ChunkedText(const ChunkedText& other)
    : QSharedData(), m_chunks(other.m_chunks), m_starts(other.m_starts)
{
}

int64_t ChunkedText::ChunkAt(int64_t pos) const
{
    const int64_t n = Chunks();
    if (n == 0)
        return -1;
    if (pos >= Length())
        return n - 1;
    if (pos <= 0)
        return 0;
    const int64_t hint = m_hint.load(std::memory_order_relaxed);
    // The hint is only a guess, checked against the table before use, so relaxed ordering is
    // enough: a stale value costs a binary search, not a wrong chunk. Testing hint < n first keeps
    // hint + 1 inside the table, which has n + 1 entries.
    if (hint < n && m_starts[size_t(hint)] <= pos && pos < m_starts[size_t(hint) + 1])
        return hint;
    // upper_bound finds the first start beyond pos, and the chunk before it holds pos. With starts
    // 0, 100, 250 and pos 100 it gives index 2, so chunk 1.
    const int64_t i = int64_t(std::upper_bound(m_starts.begin(), m_starts.end(), pos) - m_starts.begin()) - 1;
    m_hint.store(i, std::memory_order_relaxed);
    return i;
}

char ChunkedText::CharAt(int64_t pos) const
{
    if (pos < 0 || pos >= Length())
        return 0;
    const int64_t i = ChunkAt(pos);
    return m_chunks[size_t(i)]->Text().CharAt(pos - m_starts[size_t(i)]);
}

void ChunkedText::Copy(char* dst, int64_t pos, int64_t n) const
{
    for (int64_t i = ChunkAt(pos); n > 0; ++i) {
        const GapText text = m_chunks[size_t(i)]->Text();
        const int64_t off = pos - m_starts[size_t(i)];
        const int64_t k = std::min(n, text.length - off);
        text.Copy(dst, off, k);
        dst += k;
        pos += k;
        n -= k;
    }
}

bool ChunkedText::Equal(const char* bytes, int64_t pos, int64_t n) const
{
    for (int64_t i = ChunkAt(pos); n > 0; ++i) {
        const GapText text = m_chunks[size_t(i)]->Text();
        const int64_t off = pos - m_starts[size_t(i)];
        const int64_t k = std::min(n, text.length - off);
        if (!text.Equal(bytes, off, k))
            return false;
        bytes += k;
        pos += k;
        n -= k;
    }
    return true;
}

const char* ChunkedText::Block(int64_t pos, int64_t& start, int64_t& end) const
{
    static const char zero = 0;
    if (pos < 0 || pos >= Length()) {
        start = pos;
        end = pos + 1;
        return &zero;
    }
    const int64_t i = ChunkAt(pos);
    const int64_t base = m_starts[size_t(i)];
    const char* block = m_chunks[size_t(i)]->Text().Block(pos - base, start, end);
    start += base;
    end += base;
    return block;
}

const char* ChunkedText::Contiguous(int64_t start, int64_t end) const
{
    if (start < 0 || start >= end || end > Length())
        return nullptr;
    const int64_t i = ChunkAt(start);
    const GapText text = m_chunks[size_t(i)]->Text();
    const int64_t from = start - m_starts[size_t(i)];
    const int64_t to = end - m_starts[size_t(i)];
    if (to <= text.part1)
        return text.body + from;
    // Past the gap, storage lies gap bytes further on. With part1 10, gap 4 and length 20, [12,
    // 18) starts at body + 16, while [8, 12) straddles the gap and gives null, as does a range
    // running into the next chunk.
    if (from >= text.part1 && to <= text.length)
        return text.body + from + text.gap;
    return nullptr;
}

const char* ChunkedText::Window16(int64_t pos, char* scratch) const
{
    if (const char* stored = Contiguous(pos, pos + 16))
        return stored;
    std::memset(scratch, 0, 16);
    const int64_t from = std::max<int64_t>(pos, 0);
    const int64_t to = std::min(pos + 16, Length());
    // A window starting before the text keeps leading zeros: for pos -2 the first text byte lands
    // at scratch + 2.
    if (to > from)
        Copy(scratch + (from - pos), from, to - from);
    return scratch;
}

TextChunk& ChunkedText::Mutable(int64_t i)
{
    m_chunks[size_t(i)].detach();
    return *m_chunks[size_t(i)];
}

void ChunkedText::AppendViews(const TextBlock& block, const char* bytes, int64_t n, std::vector<SharedChunk>& out) const
{
    for (int64_t off = 0; off < n; off += MaxChunk)
        out.emplace_back(new TextChunk(block, bytes + off, std::min(MaxChunk, n - off)));
}

void ChunkedText::Insert(int64_t pos, const char* bytes, int64_t n, TextArena* arena)
{
    if (n <= 0)
        return;
    int64_t i = ChunkAt(pos);
    int64_t off = i < 0 ? 0 : pos - m_starts[size_t(i)];
    // At a chunk boundary the text goes to the end of the chunk before: typing at the end of
    // a chunk then fills it.
    if (i > 0 && off == 0) {
        --i;
        off = m_chunks[size_t(i)]->Length();
    }
    if (i >= 0 && m_chunks[size_t(i)]->Length() + n <= MaxChunk) {
        Mutable(i).Insert(off, bytes, n);
        // The number of chunks is unchanged here, so shifting the later starts replaces Tidy and
        // Restart.
        for (size_t k = size_t(i) + 1; k < m_starts.size(); ++k)
            m_starts[k] += n;
        return;
    }

    std::vector<SharedChunk> pieces;
    if (n <= MaxChunk) {
        auto* chunk = new TextChunk;
        pieces.emplace_back(chunk);
        chunk->Insert(0, bytes, n);
    } else {
        // Copied once into a block, which the new chunks view.
        TextBlock block;
        char* at = arena ? arena->Take(n, block) : nullptr;
        if (!at) {
            block = AllocateTextBlock(n);
            at = block.get();
        }
        // The chunk list is still untouched at this point, so running out of memory here leaves
        // the text as it was.
        if (!at)
            throw std::bad_alloc();
        std::memcpy(at, bytes, size_t(n));
        AppendViews(block, at, n, pieces);
    }
    int64_t at = 0;
    if (i >= 0) {
        const int64_t len = m_chunks[size_t(i)]->Length();
        // Offset 0 remains only at the very front of the text, where the pieces go before chunk 0.
        // Otherwise they follow chunk i, and if pos falls inside it, its split-off tail comes
        // after them as the last piece.
        if (off == 0) {
            at = i;
        } else {
            at = i + 1;
            if (off < len)
                pieces.emplace_back(Mutable(i).SplitOff(off));
        }
    }
    const int64_t count = int64_t(pieces.size());
    m_chunks.insert(m_chunks.begin() + at, pieces.begin(), pieces.end());
    const int64_t first = std::max<int64_t>(at - 1, 0);
    Tidy(first, at + count);
    Restart(first);
}

void ChunkedText::Delete(int64_t pos, int64_t n)
{
    if (n <= 0 || pos < 0 || pos + n > Length())
        return;
    const int64_t i = ChunkAt(pos);
    // Looks up the last deleted byte, not the one after it, so a range ending on a boundary leaves
    // the next chunk alone. With two chunks of 100 bytes, deleting [50, 200) gives j = 1 and
    // offEnd = 100, and chunk 1 is dropped whole.
    const int64_t j = ChunkAt(pos + n - 1);
    const int64_t off = pos - m_starts[size_t(i)];
    const int64_t offEnd = pos + n - m_starts[size_t(j)];
    if (i == j) {
        if (off == 0 && offEnd == m_chunks[size_t(i)]->Length())
            m_chunks.erase(m_chunks.begin() + i);
        else
            Mutable(i).Delete(off, n);
    } else {
        int64_t eraseFrom = i + 1;
        int64_t eraseTo = j;
        if (off == 0)
            eraseFrom = i;
        else
            Mutable(i).Delete(off, m_chunks[size_t(i)]->Length() - off);
        if (offEnd == m_chunks[size_t(j)]->Length())
            eraseTo = j + 1;
        else
            Mutable(j).Delete(0, offEnd);
        // Both end chunks are trimmed before this erase, while i and j still index them.
        m_chunks.erase(m_chunks.begin() + eraseFrom, m_chunks.begin() + eraseTo);
    }
    const int64_t first = std::max<int64_t>(i - 1, 0);
    Tidy(first, i + 1);
    Restart(first);
}

void ChunkedText::AppendInPlace(const TextBlock& block, const char* bytes, int64_t n)
{
    if (n <= 0)
        return;
    const int64_t first = std::max<int64_t>(Chunks() - 1, 0);
    if (!m_chunks.empty()) {
        const TextChunk& last = *m_chunks.back();
        const int64_t room = MaxChunk - last.Length();
        if (last.Block() == block && last.SliceEnd() == bytes && room > 0) {
            // The reader's parts continue the view that ends the text.
            const int64_t k = std::min(n, room);
            // Detaching first leaves a snapshot's copy of this view at its old length. With 200 KB
            // in the last chunk, appending 100 KB extends it by 56 KB and puts 44 KB in a new
            // view.
            Mutable(Chunks() - 1).ExtendSlice(k);
            bytes += k;
            n -= k;
        }
    }
    AppendViews(block, bytes, n, m_chunks);
    Restart(first);
}

void ChunkedText::Tidy(int64_t first, int64_t last)
{
    int64_t k = std::max<int64_t>(first, 0);
    last = std::min(last, Chunks() - 1);
    while (k <= last && k < Chunks()) {
        const int64_t len = m_chunks[size_t(k)]->Length();
        if (len == 0) {
            // The chunks on both sides become neighbours: look at the pair they form.
            m_chunks.erase(m_chunks.begin() + k);
            --last;
            k = std::max<int64_t>(k - 1, 0);
            continue;
        }
        // Two chunks of 60 KB join, as 120 KB is within the 128 KB limit, but 60 and 70 KB stay
        // apart. After a join k does not advance, so the result is tried against its next
        // neighbour too.
        if (k + 1 < Chunks() && len + m_chunks[size_t(k) + 1]->Length() <= MaxChunk / 2) {
            const GapText next = m_chunks[size_t(k) + 1]->Text();
            TextChunk& joined = Mutable(k);
            joined.Insert(len, next.body, next.part1);
            joined.Insert(len + next.part1, next.body + next.part1 + next.gap, next.length - next.part1);
            m_chunks.erase(m_chunks.begin() + k + 1);
            --last;
            continue;
        }
        ++k;
    }
}

void ChunkedText::Restart(int64_t from)
{
    // The entry at from must already be right, because the later starts are summed up from it.
    // Callers therefore pass a chunk no later than the first one whose length or place changed.
    m_starts.resize(m_chunks.size() + 1);
    m_starts[0] = 0;
    for (size_t k = size_t(std::max<int64_t>(from, 0)); k < m_chunks.size(); ++k)
        m_starts[k + 1] = m_starts[k] + m_chunks[k]->Length();
    m_hint.store(0, std::memory_order_relaxed);
}
