#pragma once
// The rule objects of the ".fold" and ".outline" files, which share their keys: the pattern
// texts an element gives for its file's type, the rule kind they make, and their compilation.

#include "lang/RuleRegex.h"
#include "lang/TokenRules.h"

#include <QByteArray>

#include <json/value.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Lang {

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

// A token rule of a ".fold" or ".outline" file, with the rule word both files share.
struct BlockRule : TokenRule
{
    enum Kind : uint8_t { Mask = 1, Single = 2, Block = 3, BranchBlock = 4, Tag = 5, Scope = 6 };
    // Rule word bits.
    static constexpr uint32_t IndexMask = 0x1FF;
    static constexpr int KindShift = 9;
    static constexpr uint32_t IgnoreCommentBit = 0x1000;
    static constexpr uint32_t IgnoreStringBit = 0x2000;
    static constexpr uint32_t IsolableBit = 0x4000;
    static constexpr uint32_t HasOpenBit = 0x8000;
    // Pattern indices.
    enum Pattern : uint8_t { Begin = 1, Middle = 2, End = 3, Keyword = 4, Open = 5, Self = 6, Close = 7 };

    int index() const { return int(word & IndexMask); }
    uint8_t kind() const { return uint8_t((word >> KindShift) & 7); }
    bool isolable() const { return word & IsolableBit; }

    QByteArray name;
};

// Reads one element of "masks" or "patterns" into rule, which takes the given index; false
// when the element is dropped (not an object, no usable texts, or a pattern that does not
// compile).
bool readBlockRule(const Json::Value& object, bool isMask, uint8_t type, bool middleAloneIsBranch, const RefMap& refs,
                   RegexOptions options, uint32_t index, BlockRule& rule);

// The rule of rules named name, or null.
template <class RuleT>
const RuleT* blockRuleNamed(const std::vector<std::unique_ptr<RuleT>>& rules, const QByteArray& name)
{
    for (const auto& rule : rules)
        if (rule->name == name)
            return rule.get();
    return nullptr;
}

// Resolves a region's "sequence" of rule names (ruleNamed maps a name to a rule or null): the one
// block, branch or tag rule is the head, else the first rule; the rules before the head become
// the prefix (nearest first), those after it the suffix. False for an unknown name, a second
// head rule or an empty sequence (the region is then dropped).
template <class RuleT, class Lookup>
bool resolveRegionSequence(const Json::Value& names, Lookup ruleNamed, const RuleT*& head,
                           std::vector<const RuleT*>& prefix, std::vector<const RuleT*>& suffix)
{
    std::vector<const RuleT*> sequence;
    int headIndex = -1;
    for (const Json::Value& name : names) {
        const RuleT* rule = name.isString() ? ruleNamed(QByteArray::fromStdString(name.asString())) : nullptr;
        if (!rule)
            return false;
        const uint8_t kind = rule->kind();
        if (kind == BlockRuleTexts::Block || kind == BlockRuleTexts::BranchBlock || kind == BlockRuleTexts::Tag) {
            if (headIndex >= 0)
                return false;
            headIndex = int(sequence.size());
        }
        sequence.push_back(rule);
    }
    if (sequence.empty())
        return false;
    headIndex = std::max(headIndex, 0);
    head = sequence[size_t(headIndex)];
    for (int i = headIndex - 1; i >= 0; --i)
        prefix.push_back(sequence[size_t(i)]);
    for (size_t i = size_t(headIndex) + 1; i < sequence.size(); ++i)
        suffix.push_back(sequence[i]);
    return true;
}

} // namespace Lang
