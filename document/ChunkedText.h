#pragma once

#include "document/GapText.h"
#include "document/SplitVector.h"

#include <QExplicitlySharedDataPointer>
#include <QSharedData>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// A block of bytes shared by the chunks that view parts of it (a file read straight into
// memory, a large insertion copied once).
using TextBlock = std::shared_ptr<char>;

// A block of n uninitialised bytes; null when the system refuses the memory.
TextBlock AllocateTextBlock(int64_t n);

// Bytes for large insertions, carved from blocks big enough for huge pages, so that a file
// inserted in parts fills few fresh blocks instead of faulting in one small block per part.
// Untouched room costs address space only.
class TextArena
{
public:
    static constexpr int64_t BlockBytes = int64_t(64) << 20;

    // Room for n more bytes in the current block, taking a new one if needed; false when the
    // system refuses the memory.
    bool Reserve(int64_t n);
    // n bytes of room (Reserve first) and the block that holds them; null when refused.
    char* Take(int64_t n, TextBlock& block);

private:
    TextBlock m_block;
    int64_t m_used = 0;
    int64_t m_size = 0;
};

// One piece of the text: either a read-only view of part of a shared block, or a small gap
// array of its own once it is edited. Shared copy-on-write between the buffer and its snapshots.
class TextChunk : public QSharedData
{
public:
    TextChunk() = default;
    TextChunk(TextBlock block, const char* bytes, int64_t len)
        : m_block(std::move(block)), m_slice(bytes), m_sliceLength(int(len))
    {
    }
    // A copy that shares a view's block, or copies an owned gap array.
    TextChunk(const TextChunk& other) = default;
    TextChunk& operator=(const TextChunk&) = delete;

    int64_t Length() const { return m_slice ? m_sliceLength : m_gap.Length(); }
    GapText Text() const
    {
        return m_slice ? GapText{m_slice, m_sliceLength, 0, m_sliceLength} : GapText::Of(m_gap);
    }
    // The block a view shares and the address of its last byte plus one; null for an owned array.
    const TextBlock& Block() const { return m_block; }
    const char* SliceEnd() const { return m_slice ? m_slice + m_sliceLength : nullptr; }

    void Insert(int64_t pos, const char* bytes, int64_t n);
    void Delete(int64_t pos, int64_t n);
    // A view grows over the bytes that follow it in its block.
    void ExtendSlice(int64_t n) { m_sliceLength += int(n); }
    // The bytes [pos, Length()) as a chunk of their own (a view of the same block stays a view);
    // this chunk keeps [0, pos).
    TextChunk* SplitOff(int64_t pos);

private:
    // Turns a view into an owned array with room for extra more bytes.
    SplitVector<char>& Owned(int64_t extra);

    TextBlock m_block;
    const char* m_slice = nullptr;
    int m_sliceLength = 0;
    SplitVector<char> m_gap;
};

using SharedChunk = QExplicitlySharedDataPointer<TextChunk>;

// The text of the in-memory buffer as a sequence of chunks of at most MaxChunk bytes, each
// shared copy-on-write. A snapshot shares the whole sequence; the next change then copies the
// list of chunk pointers and the chunks it touches, never the whole text. An edit moves bytes
// within one chunk only, so its cost does not grow with the text.
//
// Reading is safe from any thread while no one changes this object; a buffer changes only a
// sequence no snapshot shares (it detaches first).
class ChunkedText : public QSharedData
{
public:
    static constexpr int64_t MaxChunk = int64_t(256) << 10;

    ChunkedText() = default;
    ChunkedText(const ChunkedText& other);
    ChunkedText& operator=(const ChunkedText&) = delete;

    int64_t Length() const { return m_starts.back(); }
    int64_t Chunks() const { return int64_t(m_chunks.size()); }

    char CharAt(int64_t pos) const;
    // Copies [pos, pos + n) (inside the text) into dst.
    void Copy(char* dst, int64_t pos, int64_t n) const;
    bool Equal(const char* bytes, int64_t pos, int64_t n) const;
    // One contiguous stored block holding pos with its text range [start, end); outside the
    // text a zero byte with the range [pos, pos + 1).
    const char* Block(int64_t pos, int64_t& start, int64_t& end) const;
    // A pointer into storage when [pos, pos + 16) lies in one stored block; otherwise fills
    // scratch (zeros past the end) and returns it.
    const char* Window16(int64_t pos, char* scratch) const;
    // [start, end) as one pointer into storage when stored contiguously; null otherwise.
    const char* Contiguous(int64_t start, int64_t end) const;

    // Inserts n bytes at pos. Texts longer than a chunk are copied once into the arena (or a
    // block of their own without one), which their chunks then view.
    void Insert(int64_t pos, const char* bytes, int64_t n, TextArena* arena = nullptr);
    void Delete(int64_t pos, int64_t n);
    // Appends n bytes already written in block at bytes, viewing them where they lie.
    void AppendInPlace(const TextBlock& block, const char* bytes, int64_t n);

private:
    // The chunk holding pos (the last one for pos == Length()), -1 for an empty text.
    int64_t ChunkAt(int64_t pos) const;
    TextChunk& Mutable(int64_t i);
    // Joins neighbours in [first, last] that together fill at most half a chunk and drops empty
    // ones, so the number of chunks stays near the length over a quarter chunk.
    void Tidy(int64_t first, int64_t last);
    void Restart(int64_t from);
    void AppendViews(const TextBlock& block, const char* bytes, int64_t n, std::vector<SharedChunk>& out) const;

    std::vector<SharedChunk> m_chunks;
    // m_starts[i] is the text position of chunk i; one more entry holds the length.
    std::vector<int64_t> m_starts{0};
    // The chunk the last lookup found: edits and reads mostly stay near one place.
    mutable std::atomic<int64_t> m_hint{0};
};

using SharedText = QExplicitlySharedDataPointer<ChunkedText>;
