/*
 * Turns one JSON rule object into a token rule: its texts are read and classed by kind, the texts
 * present are compiled, and index, kind and flags are packed into one rule word. readBlockRule
 * drives these steps and gives the element up as soon as one of them fails. The functions keep no
 * state between calls. The rule word holds the index passed in, so the caller has to store the
 * rule at exactly that place.
 */
#include "lang/BlockRuleTexts.h"

#include <json/json.h>

namespace Lang {

int blockTypeNamed(const std::string& name)
{
    // The place in this array is the type number, so the order must agree with the Type enums.
    static const char* const names[] = {"syntax", "tag", "level", "indent", "paragraph"};
    for (int i = 0; i < 5; ++i)
        if (name == names[i])
            return i;
    return -1;
}

BlockRuleTexts readBlockRuleTexts(const Json::Value& object, bool isMask, uint8_t type, bool middleAloneIsBranch)
{
    enum : uint8_t { Begin = 1, Middle = 2, End = 3, Keyword = 4, Open = 5, Self = 6, Close = 7 };
    BlockRuleTexts rule;
    rule.selector = jsonTextList(object["scope"]);
    std::string* texts = rule.texts;
    const std::string match = jsonText(object, "match");
    // A non-empty "match" wins over "begin" and also keeps the other keys from being read below.
    texts[Begin] = match.empty() ? jsonText(object, "begin") : match;
    if (!isMask && match.empty()) {
        if (type == BlockRuleTexts::Syntax || type == BlockRuleTexts::TagType) {
            texts[Middle] = jsonText(object, "middle");
            texts[End] = jsonText(object, "end");
        }
        if (type == BlockRuleTexts::TagType) {
            texts[Keyword] = jsonText(object, "keyword");
            texts[Open] = jsonText(object, "open");
            texts[Self] = jsonText(object, "self");
            texts[Close] = jsonText(object, "close");
        }
    }
    bool anyPattern = false;
    for (int index = Begin; index <= Close; ++index)
        anyPattern = anyPattern || !texts[index].empty();
    const bool hasBegin = !texts[Begin].empty();
    const bool hasMiddle = !texts[Middle].empty();
    const bool hasEnd = !texts[End].empty();
    // The first fitting case wins. In a syntax file begin and end make a Block, begin, middle and
    // end a BranchBlock, begin alone a Single, while begin and middle without end are dropped. For
    // level, indent and paragraph files no middle or end was read above, so a begin makes a
    // Single.
    if (!anyPattern)
        rule.kind = rule.selector.isEmpty() ? BlockRuleTexts::Dropped : BlockRuleTexts::Scope;
    else if (isMask)
        rule.kind = hasBegin ? BlockRuleTexts::Mask : BlockRuleTexts::Dropped;
    else if (type == BlockRuleTexts::Syntax && hasMiddle && !hasBegin && !hasEnd)
        rule.kind = middleAloneIsBranch ? BlockRuleTexts::BranchBlock : BlockRuleTexts::Dropped;
    else if (!hasBegin)
        rule.kind = BlockRuleTexts::Dropped;
    else if (type == BlockRuleTexts::Syntax && hasEnd)
        rule.kind = hasMiddle ? BlockRuleTexts::BranchBlock : BlockRuleTexts::Block;
    else if (type == BlockRuleTexts::Syntax && hasMiddle)
        rule.kind = BlockRuleTexts::Dropped;
    else if (type == BlockRuleTexts::TagType)
        rule.kind = hasEnd ? BlockRuleTexts::Tag : BlockRuleTexts::Dropped;
    else
        rule.kind = BlockRuleTexts::Single;
    return rule;
}

bool compileBlockRulePatterns(const BlockRuleTexts& rule, const RefMap& refs, RegexOptions options,
                              std::vector<TokenPattern>& patterns)
{
    for (uint8_t index = 1; index < 8; ++index) {
        if (rule.texts[index].empty())
            continue;
        DeluxeRegexHandle regex = makeRuleRegex(rule.texts[index], refs, options);
        if (!regex)
            return false;
        // The index travels with the regex because absent texts leave gaps: a rule with begin and
        // end gives two patterns, numbered 1 and 3.
        patterns.push_back({std::move(regex), index});
    }
    return true;
}

bool readBlockRule(const Json::Value& object, bool isMask, uint8_t type, bool middleAloneIsBranch, const RefMap& refs,
                   RegexOptions options, uint32_t index, BlockRule& rule)
{
    if (!object.isObject())
        return false;
    const BlockRuleTexts texts = readBlockRuleTexts(object, isMask, type, middleAloneIsBranch);
    const uint8_t ruleKind = texts.kind;
    if (ruleKind == BlockRuleTexts::Dropped || !compileBlockRulePatterns(texts, refs, options, rule.patterns))
        return false; // a pattern that does not compile drops the whole rule
    // Both Kind enums use the same numbers, which lets the kind read from the texts be compared
    // with BlockRule's.
    rule.mask = ruleKind == BlockRule::Mask;
    rule.scopeOnly = ruleKind == BlockRule::Scope;
    rule.ignoreComment = isMask || jsonFlag(object, "ignoreComment", true);
    rule.ignoreString = isMask || jsonFlag(object, "ignoreString", true);
    const bool isolable = !isMask && jsonFlag(object, "isolable", false);
    // The index takes the low 9 bits and the kind the 3 bits above. Rule 3 of kind Block (3) with
    // both ignore flags gives 3 + 0x600 + 0x3000 = 0x3603.
    rule.word = index | uint32_t(ruleKind) << BlockRule::KindShift
        | (rule.ignoreComment ? BlockRule::IgnoreCommentBit : 0) | (rule.ignoreString ? BlockRule::IgnoreStringBit : 0)
        | (isolable ? BlockRule::IsolableBit : 0)
        | (ruleKind == BlockRule::Tag && !texts.texts[BlockRule::Open].empty() ? BlockRule::HasOpenBit : 0);
    if (!isMask)
        rule.name = QByteArray::fromStdString(jsonText(object, "name"));
    if (!texts.selector.isEmpty())
        rule.selector = std::make_unique<ScopeSelector>(texts.selector);
    return true;
}

} // namespace Lang
