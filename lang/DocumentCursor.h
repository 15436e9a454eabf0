#pragma once
// Line and byte look-ups for an analyzer's build that reads a document many times near the same
// few places: the lines last found are remembered, and a new line is searched outward from the
// nearest of them instead of over the whole text; bytes are read from the buffer block last used.
// The document's own look-ups keep one remembered line per thread, which two alternating places
// (a block's start and its end) keep replacing.
//
// Valid while the document does not change; reset() before each build. One thread at a time.

#include <cstdint>

class Document;

namespace Lang {

class DocumentCursor
{
public:
    explicit DocumentCursor(const Document& document) : document(document) {}

    // Forgets everything remembered (the text may have changed since).
    void reset();

    // As the document's LineFromPosition, LineStart and LineEnd.
    int64_t lineOf(int64_t position);
    int64_t lineStart(int64_t line) const;
    int64_t lineEnd(int64_t line);
    int64_t lines() const { return lineCount; }
    // The byte at position (0 outside the text).
    char byteAt(int64_t position);

private:
    struct Slot
    {
        int64_t line = -1;
        int64_t start = 0;
        int64_t next = 0; // the next line's start
    };
    static constexpr int SlotCount = 4;

    const Document& document;
    int64_t lineCount = 0;
    int64_t length = 0;
    Slot remembered[SlotCount];
    int victim = 0;
    const char* block = nullptr;
    int64_t blockStart = 0;
    int64_t blockEnd = 0;
};

} // namespace Lang
