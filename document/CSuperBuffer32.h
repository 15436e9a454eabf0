#pragma once

#include "document/CSuperBufferBase.h"
#include "document/Snapshot.h"

// The in-memory text buffer: the whole text in one byte gap array, shared with snapshots and
// copied before the next change while one is alive. Holds less than 2 GiB (the gap array counts
// in 32 bits); larger texts belong in the large-file store.
class CSuperBuffer32 final : public CSuperBufferBase
{
public:
    // Bytes the gap array can hold.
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
    // does not fit. Valid until the next change.
    char* AppendRoom(int64_t len);

private:
    void Detach();

    SharedText m_text;
};
