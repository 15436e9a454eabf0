#pragma once

#include "document/CSuperBufferBase.h"
#include "document/Snapshot.h"

// The in-memory text buffer: the whole text in chunks of bounded size, shared with snapshots
// chunk by chunk, so an edit costs what it changes whatever the text holds and whatever
// snapshots are alive. Holds less than 2 GiB; larger texts belong in the large-file store.
class CSuperBuffer32 final : public CSuperBufferBase
{
public:
    // Bytes the buffer holds at most.
    static constexpr int64_t MaxLength = 0x7FFFFFFF - 0x100000;

    explicit CSuperBuffer32(BufferHost* host = nullptr);
    ~CSuperBuffer32() override;

    void ApplyModification(ModificationRecord& record) override;
    bool ReserveGrowth(int64_t growth) override;
    char CharAt(int64_t pos) const override;
    int64_t GetRange(char* dst, int64_t pos, int64_t len) const override;
    bool EqualRange(const char* bytes, int64_t start, int64_t end) const override;
    const char* BlockAt(int64_t pos, int64_t& start, int64_t& end) const override;
    const char* Window16(int64_t pos) override;
    std::unique_ptr<Snapshot> TakeSnapshot() override;

    // Room for len more bytes after the text, for a load to read a file straight into: fill it
    // (from any threads), then append those bytes with a modification at Length() whose text is
    // this pointer, and they are taken where they lie instead of being copied. Null when len
    // does not fit or the memory is refused. Stays allocated until the next AppendRoom or the
    // buffer's end, so its fillers never write into freed memory.
    char* AppendRoom(int64_t len);
    // True when an append of the bytes at next, made at the end of the text, is taken where it
    // lies: next is the room's first byte not yet part of the text.
    bool AppendsInPlace(const char* next) const { return m_room && next == m_roomNext; }

private:
    SharedText m_text;
    // Where large insertions are copied to.
    TextArena m_arena;
    // The room of AppendRoom and its next byte not yet part of the text.
    TextBlock m_room;
    char* m_roomNext = nullptr;
    const char* m_roomEnd = nullptr;
};
