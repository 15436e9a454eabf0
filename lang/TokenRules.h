#pragma once
// The rules of the companion files whose analyzers keep a token layer (fold, indent, outline,
// pair): a rule is a list of patterns tried at one position, or a scope selector whose style
// runs form the token. The token scanner (lang/TokenScanner.h) tries them; each analyzer reads
// its own fields from its files.

#include "lang/ScopeSelector.h"
#include "regex/DeluxeRegex.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Lang {

struct TokenPattern
{
    DeluxeRegexHandle regex; // null only for a scope rule
    uint8_t index = 0;       // the analyzer's pattern index, stored in the token word
};

struct TokenRule
{
    // The analyzer's rule word; the scanner hands it back to the analyzer's policy.
    uint32_t word = 0;
    bool mask = false;      // matched text makes no token
    bool scopeOnly = false; // no pattern: the token is the run of text the selector matches
    bool ignoreComment = true;
    bool ignoreString = true;
    // Null: the rule applies everywhere.
    std::unique_ptr<ScopeSelector> selector;
    std::vector<TokenPattern> patterns; // in pattern-index order
};

} // namespace Lang
