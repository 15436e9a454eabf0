#pragma once
// The skip table of the backward search for an exact string, built on the first backward search
// that needs it and kept with the compiled program.

struct PatternProgram;

// 256 entries: for the byte at a failed window's start, how far the window moves back. Built at
// most once per program and published with a compare-exchange, so concurrent searches see either
// no table or a whole one. Null when the table could not be allocated.
const int* backwardSkipTable(const PatternProgram& program);
