#pragma once
// The search of a compiled pattern over a range of start positions of a callback subject,
// forwards or backwards, with attempts of the matcher only where the program's optimisation
// record allows a match. Any number of threads may search one program at once.

#include "regex/OnigCompile.h"

#include <cstdint>

struct MatchSubject;
struct OnigRegion64;

// range > start: the first match starting in [start, range) (or at range itself when stepping
// by characters lands there); range < start: the match with the greatest start in
// [range, start]; range == start: start alone. \G matches at gpos. Returns the match start,
// ONIG_MISMATCH (also for a start outside [0, end]) or an error code. The region, when given,
// holds the groups of the match; it is cleared after a failed search of a pattern compiled with
// FindNotEmpty.
int64_t onig_search_cb(const MatchSubject* subject, const PatternProgram* reg, int64_t end,
                       int64_t gpos, int64_t start, int64_t range, OnigRegion64* region);

// onig_search_cb with \G at start; ONIG_MISMATCH for a null handle.
int64_t onigSearch(MatchSubject& subject, const OnigRegexHandle& handle, int64_t end, int64_t start,
                   int64_t range, OnigRegion64* region);
