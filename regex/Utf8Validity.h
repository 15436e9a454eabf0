#pragma once
// Well-formed UTF-8 as PCRE2's UTF mode requires it: no overlong forms, no surrogates, nothing
// above U+10FFFF, no stray continuation bytes. The callback matcher reads other byte sequences
// as characters too (five- and six-byte forms, a lead with whatever bytes follow it), so text
// goes to PCRE2 only where this check passes; there both read the same characters.

#include <cstddef>
#include <cstdint>

// The length of the longest prefix of [p, p + n) made of whole well-formed characters.
size_t validUtf8Prefix(const uint8_t* p, size_t n);
// The same without the vector instructions (the reference for them).
size_t validUtf8PrefixScalar(const uint8_t* p, size_t n);

// Length of the well-formed character at p (1 to 4) when it ends at or before limit; 0 when the
// bytes there are no whole well-formed character.
int validUtf8CharAt(const uint8_t* p, const uint8_t* limit);

inline bool isUtf8Continuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}
