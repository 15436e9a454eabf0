/*
 * Feeds a document's bytes to the regex matcher in two ways: one byte at a time through the read
 * functions, and as stretches of memory through the window loaders. The read functions keep their
 * last byte, block and style run in the DocumentReader behind userData, which has to be reset once
 * the text changes. The masked and screen-limited forms build on the plain one for single bytes,
 * while their loaders copy the text first and then overwrite the copy. A byte reader and the
 * loader of the same form have to show the same text, since a subject is given both.
 */
#include "document/DocumentReaders.h"

#include "document/Document.h"
#include "document/LanguageHostInterface.h"

#include <algorithm>
#include <cstring>

namespace {

inline DocumentReader& readerOf(void* userData) { return *static_cast<DocumentReader*>(userData); }

// Copies up to the window's capacity from position into its own buffer.
void copyWindow(SubjectWindow* window, const Document& document, int64_t position)
{
    const int64_t copied = window->storage ? document.GetCharRange(reinterpret_cast<char*>(window->storage),
                                                                     position, window->capacity)
                                           : 0;
    window->buffer = window->storage;
    window->start = position;
    window->length = copied;
}

void zeroScreen(SubjectWindow* window, const Document& document)
{
    // Turns screenStart into an offset in the window. With a window of 50 bytes from 100 and
    // screenStart at 120, bytes 20 to 49 are zeroed; a negative offset means the whole window lies
    // past screenStart.
    const int64_t from = document.screenStart - window->start;
    if (from < window->length)
        std::memset(window->storage + std::max<int64_t>(from, 0), 0, size_t(window->length - std::max<int64_t>(from, 0)));
}

constexpr uint8_t Space = 32;

bool isMasked(const DocumentReader& reader, uint8_t attribute)
{
    // Bits 5 and 6 hold the class: 0x45 gives 2 and 0x60 gives 3. Bit 7 masks whatever the two
    // flags say.
    const int kind = (attribute >> 5) & 3;
    return (reader.ignoreComments && kind == 2) || (reader.ignoreStrings && kind == 3) || (attribute & 0x80) != 0;
}

void maskWindow(SubjectWindow* window, const DocumentReader& reader)
{
    const int64_t end = window->start + window->length;
    for (int64_t p = window->start; p < end;) {
        const LanguageHost::Run run = reader.host->styleRunAt(p);
        // At least one byte is taken per turn, so a run that ends at or before p cannot stall the
        // loop.
        const int64_t runEnd = std::min(std::max(run.end, p + 1), end);
        if (isMasked(reader, run.style))
            std::memset(window->storage + (p - window->start), Space, size_t(runEnd - p));
        p = runEnd;
    }
}

} // namespace

uint8_t readDocumentByte(int64_t position, void* userData)
{
    DocumentReader& reader = readerOf(userData);
    // The masked reader stores its spaces in the same cache, so one DocumentReader must not serve
    // both forms without a reset in between.
    if (position == reader.lastPosition)
        return reader.lastByte;
    if (position < reader.chunkStart || position >= reader.chunkEnd)
        reader.chunk = reader.document->BufferBlockAt(position, &reader.chunkStart, &reader.chunkEnd);
    reader.lastByte = uint8_t(reader.chunk[position - reader.chunkStart]);
    reader.lastPosition = position;
    return reader.lastByte;
}

uint8_t readDocumentByteBeforeScreen(int64_t position, void* userData)
{
    if (position >= readerOf(userData).document->screenStart)
        return 0;
    return readDocumentByte(position, userData);
}

void loadDocumentWindow(SubjectWindow* window, void* userData, int64_t position)
{
    const Document& document = *readerOf(userData).document;
    int64_t start = 0;
    int64_t end = 0;
    const char* block = document.BufferBlockAt(position, &start, &end);
    if (position < 0 || position >= document.Length()) {
        // Past the text the buffer answers a single zero byte, which is no text.
        start = position;
        end = position;
    }
    window->buffer = reinterpret_cast<const uint8_t*>(block);
    window->start = start;
    window->length = end - start;
}

void loadDocumentWindowBeforeScreen(SubjectWindow* window, void* userData, int64_t position)
{
    const Document& document = *readerOf(userData).document;
    copyWindow(window, document, position);
    zeroScreen(window, document);
}

uint8_t readMaskedDocumentByte(int64_t position, void* userData)
{
    DocumentReader& reader = readerOf(userData);
    if (position == reader.lastPosition)
        return reader.lastByte;
    if (position < reader.runStart || position >= reader.runEnd) {
        const LanguageHost::Run run = reader.host->styleRunAt(position);
        reader.runStart = run.start;
        reader.runEnd = run.end;
        reader.runAttribute = run.style;
    }
    // The position is tested again in case the run the host returned does not hold it; the byte is
    // then read unmasked.
    if (position >= reader.runStart && position < reader.runEnd && isMasked(reader, reader.runAttribute)) {
        reader.lastByte = Space;
        reader.lastPosition = position;
        return Space;
    }
    return readDocumentByte(position, userData);
}

uint8_t readMaskedDocumentByteBeforeScreen(int64_t position, void* userData)
{
    if (position >= readerOf(userData).document->screenStart)
        return 0;
    return readMaskedDocumentByte(position, userData);
}

void loadMaskedDocumentWindow(SubjectWindow* window, void* userData, int64_t position)
{
    const DocumentReader& reader = readerOf(userData);
    copyWindow(window, *reader.document, position);
    maskWindow(window, reader);
}

void loadMaskedDocumentWindowBeforeScreen(SubjectWindow* window, void* userData, int64_t position)
{
    const DocumentReader& reader = readerOf(userData);
    copyWindow(window, *reader.document, position);
    maskWindow(window, reader);
    // Zeroing comes last, so that masked runs past screenStart end up as 0 and not as spaces.
    zeroScreen(window, *reader.document);
}
