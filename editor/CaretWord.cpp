/*
 * Grows a word outward from the caret, first left and then right, and accepts it only if both ends
 * are word boundaries.
 */
#include "editor/CaretWord.h"

#include "document/Document.h"

bool caretWordAt(const Document& document, int64_t caret, int64_t reach, int64_t& start, int64_t& end)
{
    const int64_t length = document.Length();
    // Walks over single-byte word characters only: a multi-byte character ends the word.
    start = caret;
    while (start > 0 && caret - start < reach) {
        const int64_t previous = document.MoveByCharacters(start, -1);
        if (previous != start - 1 || !document.IsWordCharAt(previous))
            break;
        start = previous;
    }
    // A walk stopped by reach can leave start inside a longer word; this check then refuses it
    // rather than return a cut-off piece.
    if (!document.IsWordStartAt(start, false))
        return false;
    end = caret;
    while (end < length && end - start < reach) {
        const int64_t next = document.MoveByCharacters(end, 1);
        if (next != end + 1 || !document.IsWordCharAt(end))
            break;
        end = next;
    }
    return end != start && (end == length || document.IsWordEndAt(end, false));
}
