#pragma once
// The word at a caret that the caret-word highlight marks and that a find takes from the caret.

#include <cstdint>

class Document;

// How far the word is looked for on each side of the caret, in bytes.
constexpr int64_t CaretWordReach = 128;

// The word of single-byte word characters around caret, reaching at most reach bytes each way:
// false when the caret stands in or right after no word.
bool caretWordAt(const Document& document, int64_t caret, int64_t reach, int64_t& start, int64_t& end);
