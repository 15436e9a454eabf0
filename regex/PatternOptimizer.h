#pragma once
// The optimisation record of a compiled pattern: head and end anchors, an exact string that
// every match holds at a known distance from its start, or the set of bytes a match can begin
// with. The search uses it to try only starts where a match is possible, so everything here
// errs on the side of allowing a start.

struct CallbackEncoding;
struct ParsedPattern;
struct PatternProgram;

void computePatternOptimization(const ParsedPattern& pattern, const CallbackEncoding& encoding,
                                PatternProgram& program);
