#pragma once
// The PCRE2 code a block search runs (regex/BlockRegexSearch.h): the exact rendering of a
// pattern (regex/Pcre2Emitter.h) compiled for partial-hard JIT matching, for US-ASCII over
// bytes and for UTF-8 in PCRE2's UTF mode (whose subjects the search checks itself), with a
// second code for UTF-8 over stretches of plain ASCII.

#include "regex/RegexSyntax.h"

#include <cstdint>

struct CallbackEncoding;
struct pcre2_real_code_8;

struct BlockRegexForm {
    pcre2_real_code_8* code = nullptr; // owned by the caller; null: no exact form
    uint32_t lookBehindReach = 0;      // bytes before a match position the form may read
    // UTF-8 patterns: the form for subjects of bytes below 0x80 only, without UTF mode (owned
    // by the caller); null for other encodings and where `code` is null.
    pcre2_real_code_8* asciiCode = nullptr;
    // Bytes a match attempt reads from its start on, look-aheads included (for UTF-8 four a
    // character); NoReadBound where the pattern sets none. A start at least this far before a
    // window's end needs no partial matching.
    uint32_t readAhead = NoReadBound;
    static constexpr uint32_t NoReadBound = UINT32_MAX;
};

// The form of the pattern [begin, end) compiled with `options` and `syntax`, for JIT matching
// with an offset limit. No code where the pattern has no exact rendering, holds \G or \K (they
// tie a match to where the callback matcher started), or PCRE2 refuses the rendering.
BlockRegexForm compileBlockRegexForm(const uint8_t* begin, const uint8_t* end, RegexOptions options,
                                     const CallbackEncoding& encoding, const RegexSyntax& syntax);
