#pragma once
// The rule objects of the ".fold" and ".outline" files, which share their keys: the pattern
// texts an element gives for its file's type, the rule kind they make, and their compilation.
// Also the small JSON readers every companion file uses.

#include "lang/RuleRegex.h"
#include "lang/TokenRules.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace Lang {

// A string value, or empty: an empty string counts as absent.
std::string jsonText(const Json::Value& object, const char* key);
bool jsonFlag(const Json::Value& object, const char* key, bool fallback);
// "syntax", "tag", "level", "indent", "paragraph" as 0..4; -1 for anything else.
int blockTypeNamed(const std::string& name);

struct BlockRuleTexts
{
    // Rule kinds (the same numbers in both files).
    enum Kind : uint8_t { Dropped = 0, Mask = 1, Single = 2, Block = 3, BranchBlock = 4, Tag = 5, Scope = 6 };
    enum Type : uint8_t { Syntax = 0, TagType = 1 };

    QByteArray selector;  // "scope", an array joined with ","
    std::string texts[8]; // by pattern index 1..7; "match" stands as index 1
    uint8_t kind = Dropped;
};

// Reads one element of "masks" or "patterns" of a file of the given type. middleAloneIsBranch:
// a "middle" without "begin" and "end" makes a branch rule (else it drops the element).
BlockRuleTexts readBlockRuleTexts(const Json::Value& object, bool isMask, uint8_t type, bool middleAloneIsBranch);

// Compiles the present texts in index order, expanded with refs; false when one fails to
// compile (the element is then dropped).
bool compileBlockRulePatterns(const BlockRuleTexts& rule, const RefMap& refs, RegexOptions options,
                              std::vector<TokenPattern>& patterns);

} // namespace Lang
