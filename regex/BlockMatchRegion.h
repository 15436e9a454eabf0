#pragma once
// The callback matcher's region for a match PCRE2 found in a block search: PCRE2's groups stand
// for the callback matcher's one for one.

#include <cstddef>
#include <cstdint>

struct OnigRegion64;

// Writes the `pairs` groups of ovector, offsets into a subject that starts at text position
// subjectFrom, into region (nothing without one): a group that did not take part gets -1, a
// capture history left from before is released. Returns the match's start, or ONIGERR_MEMORY
// when the region cannot grow.
int64_t regionFromBlockMatch(OnigRegion64* region, const size_t* ovector, int pairs, int64_t subjectFrom);
