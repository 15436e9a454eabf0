#pragma once

#include <cstdint>

// One change of a document's text, built by the document and handed to its buffer, its undo
// history and its watchers. Positions, lengths and lines are byte and line numbers of the text
// before the change.
struct ModificationRecord
{
    int64_t position = 0;
    // Virtual-space columns the editor fills at the position; the buffers do not read it.
    int64_t virtualSpace = 0;
    int64_t inserted = 0;
    int64_t deleted = 0;
    // Line of position (the last line when position is at or past the end).
    int64_t firstLine = 0;
    // Line of position + deleted; equal to firstLine when nothing is deleted.
    int64_t lastLine = 0;
    // The inserted text begins with LF, the byte before position is CR and the byte at position
    // is not LF: the insertion completes a CR LF pair.
    bool lfAfterCr = false;
    // The inserted bytes, not owned, valid during the call.
    const char* text = nullptr;
    // Line count after the change minus before, written once the buffer has applied it.
    int64_t linesAdded = 0;
};
