#pragma once
// The semantic pass between parsing and code generation: capture numbering when named groups
// switch plain captures off, reference and call resolution, recursion checks, look-behind
// rules, and case-fold expansion of bracket classes.

#include "regex/PatternError.h"
#include "regex/PatternTree.h"
#include "regex/RegexSyntax.h"

#include <cstdint>

struct CallbackEncoding;

constexpr uint64_t PatternLengthInfinite = UINT64_MAX;

// Byte lengths of what a node can match (min, max; max PatternLengthInfinite when unbounded).
struct PatternLength {
    uint64_t min = 0;
    uint64_t max = 0;
};

class PatternLengths {
public:
    explicit PatternLengths(const CallbackEncoding& encoding) : enc_(encoding) {}
    uint64_t min(const PatternNode* node);
    uint64_t max(const PatternNode* node);

private:
    uint64_t minOf(const PatternNode* node, int depth);
    uint64_t maxOf(const PatternNode* node, int depth);
    const CallbackEncoding& enc_;
};

// Rewrites `pattern` in place. On failure returns false with the error in `failure`.
bool analyzePattern(ParsedPattern& pattern, const RegexSyntax& syntax,
                    const CallbackEncoding& encoding, PatternFailure& failure);
