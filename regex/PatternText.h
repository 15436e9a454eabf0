#pragma once
// Small helpers over pattern text in a pattern's encoding.

#include <cstdint>
#include <string>

struct CallbackEncoding;

// The text case-folded character by character with the library's fold flags.
std::string foldPatternText(const CallbackEncoding& encoding, uint32_t caseFoldFlag,
                            const std::string& text);

// Number of characters in the text (a truncated last character counts as one).
int patternCharacterCount(const CallbackEncoding& encoding, const std::string& text);
