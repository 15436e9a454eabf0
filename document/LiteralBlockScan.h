#pragma once
// Plain-text search inside one contiguous block of bytes, exact or ignoring case: a filter on
// two rare bytes of the needle, 32 (AVX2) or 16 (SSE2) candidate starts a step, each candidate
// verified in full.
// Which needle bytes are rare comes from a fixed table of byte frequencies in text and code.

#include <cstdint>

namespace LiteralSearch {

struct RareBytes
{
    // Offsets in the needle of the two filter bytes (equal for a one-byte needle).
    int first = 0;
    int second = 0;
};

// The two needle bytes least frequent in typical text, at different offsets when n > 1.
RareBytes chooseRareBytes(const char* needle, int n);

// The lowest start s in [from, limit) with bytes[s, s + n) equal to the needle, or -1. The
// needle must fit: limit <= len - n + 1.
int64_t findInBlock(const char* bytes, int64_t len, int64_t from, int64_t limit, const char* needle, int n,
                    RareBytes rare);

// The same for a needle that ignores case: each of its n bytes has two forms, lower[j] and
// upper[j] (equal where case does not apply), and either matches. The filter bytes are chosen
// by the more common form of each.
RareBytes chooseRareFoldedBytes(const char* lower, const char* upper, int n);
int64_t findFoldedInBlock(const char* bytes, int64_t len, int64_t from, int64_t limit, const char* lower,
                          const char* upper, int n, RareBytes rare);

} // namespace LiteralSearch
