#pragma once

#include <cstdint>

struct CallbackEncoding;

// Length of the character at bytes when only `available` bytes exist: the length function never
// sees what lies beyond them. Where the data ends for good (a line's or a text's end), the
// bytes that are missing count as zero bytes, so a character cut short is its lead alone, as
// in the text. Where more may follow in a later read (a host's data), they count as bytes that
// go on with the character, so that it is stepped over as far as it goes. At least 1 and at
// most available (for available >= 1).
int boundedCharLength(const CallbackEncoding& encoding, const char* bytes, int64_t available,
                      bool moreMayFollow = false);
