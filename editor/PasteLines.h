#pragma once
// How pasted text splits into lines for several carets or rectangle rows.

#include <cstdint>
#include <vector>

class TextLineEnds;

// The start offset of every line of text: the first at 0, each further one after a CR LF, CR
// or LF; a line end at the very end starts no further line, and an empty text is one line. With
// a limit above 0, a text of more lines than the limit gives no line at all.
std::vector<int64_t> splitPasteLines(const char* text, int64_t length, int64_t limit);
// The same with the line ends of the document's encoding (whole units in UTF-16 and UTF-32).
std::vector<int64_t> splitPasteLines(const TextLineEnds& ends, const char* text, int64_t length, int64_t limit);
