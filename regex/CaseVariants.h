#pragma once
// The single-character case variants the matcher gives a character of a case-insensitive
// literal where every character must keep its length (inside a look-behind).

#include "regex/CodeSet.h"
#include "regex/OnigurumaApi.h"

struct CallbackEncoding;

// The library's case variants of the character of `length` bytes at p that are one character
// of the same length, with the character itself; empty when it has none.
CodeSet singleCaseVariants(const CallbackEncoding& encoding, const OnigUChar* p, const OnigUChar* end, int length);
