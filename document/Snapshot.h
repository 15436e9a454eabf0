#pragma once

#include <QExplicitlySharedDataPointer>
#include <cstdint>
#include <memory>

#include "document/ChunkedText.h"

class QTextCodec;

// A read-only view of a document's text for one other thread (find in files). It holds its own
// reference to the text, so it keeps the text of the moment it was taken and may outlive the
// document. The range copy and window scratch are its own: one snapshot serves one thread.
class Snapshot
{
public:
    Snapshot() = default;
    virtual ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    // The byte at pos, 0 outside the text.
    virtual char CharAt(int64_t pos) const = 0;
    // end - start contiguous bytes equal to the text [start, end); a copy (zero-terminated) when
    // the range is not stored in one piece, valid until the next call.
    virtual const char* RangePointer(int64_t start, int64_t end) = 0;
    virtual int64_t Length() const = 0;
    // 16 bytes equal to the text at [pos, pos + 16), zeros past the end; valid until the next call.
    virtual const char* Window16(int64_t pos) = 0;
    // One contiguous stored block holding pos, with its text range [start, end); outside the
    // text a zero byte with the range [pos, pos + 1). Valid until the next call.
    virtual const char* BlockAt(int64_t pos, int64_t& start, int64_t& end) = 0;
    // The text is stored one byte per unit in both buffers.
    virtual bool IsWide() const { return false; }

    QTextCodec* Codec() const { return m_codec; }
    void SetCodec(QTextCodec* codec) { m_codec = codec; }

protected:
    // A zeroed copy of end - start + 1 bytes, replacing the previous one.
    char* NewRangeCopy(int64_t start, int64_t end);
    void FreeRangeCopy() { m_rangeCopy.reset(); }

    char m_window[16] = {};

private:
    QTextCodec* m_codec = nullptr;
    std::unique_ptr<char[]> m_rangeCopy;
};

// A snapshot of the in-memory buffer: shares its chunks, each of which the buffer copies before
// it changes it (copy on write), so a snapshot held across edits costs what those edits touch.
class Snapshot32 final : public Snapshot
{
public:
    explicit Snapshot32(SharedText text) : m_text(std::move(text)) {}

    char CharAt(int64_t pos) const override;
    const char* RangePointer(int64_t start, int64_t end) override;
    int64_t Length() const override;
    const char* Window16(int64_t pos) override;
    const char* BlockAt(int64_t pos, int64_t& start, int64_t& end) override;

private:
    SharedText m_text;
};
