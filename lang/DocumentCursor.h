#pragma once
// Line and byte look-ups for an analyzer's build that reads a document many times at scattered
// places: the line starts are copied once per build into one array, a page of lines at a time
// when first needed (so no copy holds up a cancelled build for long), which a search reads far
// faster than the document's partitions (whose one remembered line per thread two alternating
// places, a block's start and its end, keep replacing); the lines last found are tried first;
// bytes are read from the buffer block last used.
//
// Valid while the document does not change; reset() before each build. One thread at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

class Document;

namespace Lang {

class DocumentCursor
{
public:
    explicit DocumentCursor(const Document& document) : document(document) {}

    // Forgets everything copied and remembered (the text may have changed since); the storage
    // stays for the next build.
    void reset();

    // As the document's LineFromPosition, LineStart and LineEnd.
    int64_t lineOf(int64_t position);
    int64_t lineStart(int64_t line);
    int64_t lineEnd(int64_t line);
    int64_t lines() const { return lineCount; }
    // The byte at position (0 outside the text).
    char byteAt(int64_t position);

private:
    // The start of line (0 <= line <= lineCount), from the copy.
    int64_t startOf(int64_t line)
    {
        const size_t page = size_t(line) >> PageShift;
        if (!copied[page])
            copyPage(page);
        return starts[size_t(line)];
    }
    void copyPage(size_t page);

    static constexpr int Remembered = 4;
    static constexpr int PageShift = 12;

    const Document& document;
    int64_t lineCount = 0;
    int64_t length = 0;
    std::vector<int64_t> starts; // lineCount + 1 entries, the last one the length
    std::vector<uint8_t> copied; // per page of starts
    int64_t found[Remembered] = {-1, -1, -1, -1};
    int victim = 0;
    const char* block = nullptr;
    int64_t blockStart = 0;
    int64_t blockEnd = 0;
    bool wideLineEnds = false; // UTF-16 or UTF-32 text
};

} // namespace Lang
