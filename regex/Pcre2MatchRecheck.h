#pragma once
// The backward block walk finds its last match start by stepping, and needs the match data of
// a search that began at that start. It also guards against PCRE2's JIT (10.42) reporting a
// match at a start it reached after failing at earlier ones where none begins: for
// "(?>1*?(?<!a)|a)-" over "a1a-" from offset 0 it reports "a-" at 2, which the atomic group
// forbids. Block forms leave atomic groups to the callback matcher; a search that begins at the
// reported start gives the true answer either way.

#include <cstddef>
#include <cstdint>

struct pcre2_real_code_8;
namespace Pcre2 {
struct JitContext;
}

// Whether a whole, non-empty match of `code` begins at `at` (offsets into the first `length`
// bytes of `block`, searched with `options`): the match in the context's match data when it
// holds one at `at` that a search from `searchedFrom` = `at` found, otherwise that of a search
// from `at`. On true the match data holds the match; on false its first offset is `at` and its
// other offsets are undefined.
bool pcre2MatchHoldsFromItsStart(const pcre2_real_code_8* code, const char* block, size_t length, size_t at,
                                 size_t searchedFrom, uint32_t options, const Pcre2::JitContext& context);
