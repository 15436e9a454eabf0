/*
 * Turns a ".pair" JSON file into the rule list that pair matching runs on. load compiles each
 * entry's patterns and packs its type, index and options into one word; an entry that lacks a
 * required pattern is dropped while the rest still load. The language owns the finished
 * definition, and a failed load leaves it with none. An analyzer can be created only after a load
 * that yielded an active rule; otherwise the caller gets null.
 */
#include "lang/PairRules.h"

#include "base/JsonFile.h"
#include "lang/BlockRuleTexts.h"
#include "lang/Language.h"
#include "lang/PairAnalyzer.h"

#include <json/json.h>

#include <map>

namespace Lang {

Pair::Pair()
{
    tokenValues.idOf(0);
    plainTokenValue = uint32_t(tokenValues.idOf(PairWord::Plain)) << 2;
}

Pair::~Pair() = default;

bool Pair::load(const QString& path)
{
    Json::Value root;
    if (!readJsonFile(path, root) || !root.isObject())
        return false;
    std::map<QByteArray, int32_t> blocks;
    static const char* const patternKeys[] = {nullptr, "begin", "middle", "end", "keyword", "open", "self", "close"};
    auto readRule = [&](const Json::Value& object, uint8_t type) {
        if (!object.isObject() || rules.size() >= size_t(MaxRules))
            return;
        auto rule = std::make_unique<PairRule>();
        if (type == PairRule::Mask) {
            DeluxeRegexHandle regex = createRuleRegex(jsonText(object, "match"), PatternOptions);
            if (!regex)
                return;
            rule->patterns.push_back({std::move(regex), PairRule::Begin});
        } else {
            const uint8_t last = type == PairRule::Tag ? PairRule::Close : PairRule::End;
            // A chain that needs no end of its own ("endMustExist": false) may have no end pattern.
            const bool endOptional = type == PairRule::Branch && !jsonFlag(object, "endMustExist", true);
            // A skipped optional pattern leaves no gap in the list, so each pattern carries its
            // own number: a block with only begin and end stores two patterns, numbered 1 and 3.
            for (uint8_t index = PairRule::Begin; index <= last; ++index) {
                DeluxeRegexHandle regex = createRuleRegex(jsonText(object, patternKeys[index]), PatternOptions);
                if (!regex) {
                    if (index == PairRule::Begin || (index == PairRule::End && !endOptional))
                        return; // the begin and end patterns are required
                    continue;
                }
                if (index == PairRule::Open)
                    rule->word |= PairRule::HasOpenBit;
                rule->patterns.push_back({std::move(regex), index});
            }
        }
        rule->name = QByteArray::fromStdString(jsonText(object, "name"));
        rule->ignoreComment = jsonFlag(object, "ignoreComment", true);
        rule->ignoreString = jsonFlag(object, "ignoreString", true);
        rule->mask = type == PairRule::Mask;
        bool isolable = false;
        bool endMustExist = true;
        bool nested = true;
        if (type == PairRule::Branch) {
            endMustExist = jsonFlag(object, "endMustExist", true);
            isolable = jsonFlag(object, "isolable", false);
            nested = jsonFlag(object, "nested", true);
            const QByteArray endIn = QByteArray::fromStdString(jsonText(object, "endInBlock"));
            if (!endIn.isEmpty()) {
                const auto found = blocks.find(endIn);
                if (found == blocks.end())
                    return; // only a block read earlier can end a chain
                rule->blockIndex = found->second;
                // Ending in a block overrides "isolable", whatever the file says.
                isolable = false;
            }
        }
        // Every rejection has returned by now, so the index equals the rule's place in the list.
        // With default options a block at index 3 contributes 0xBA00003: type 2 at bit 20, plus
        // the end, comment, string and nested bits.
        const uint32_t index = uint32_t(rules.size());
        rule->word |= index | uint32_t(type) << PairRule::TypeShift | (endMustExist ? PairRule::EndMustExistBit : 0)
            | (rule->ignoreComment ? PairRule::IgnoreCommentBit : 0) | (rule->ignoreString ? PairRule::IgnoreStringBit : 0)
            | (isolable ? PairRule::IsolableBit : 0) | (nested ? PairRule::NestedBit : 0);
        // A later block of the same name replaces the earlier one for chains.
        if (type == PairRule::Block)
            blocks[rule->name] = int32_t(index);
        const QByteArray selector = jsonTextList(object["scope"]);
        if (!selector.isEmpty())
            rule->selector = std::make_unique<ScopeSelector>(selector);
        rules.push_back(std::move(rule));
    };
    static const char* const arrays[] = {"masks", "blocks", "branches", "tags"};
    // Blocks must be read before branches, since a branch looks up its end block by name. A
    // missing array reads as null and yields no rules.
    for (uint8_t type = PairRule::Mask; type <= PairRule::Tag; ++type)
        for (const Json::Value& object : root[arrays[type - 1]])
            readRule(object, type);
    for (const auto& rule : rules)
        hasTagRules = hasTagRules || rule->type() == PairRule::Tag;
    return true;
}

bool Language::loadPair(const QString& path)
{
    auto definition = std::make_unique<Pair>();
    if (!definition->load(path)) {
        // The raw pointer refers to the object pairDefinition owns, so both are cleared together.
        pair = nullptr;
        pairDefinition.reset();
        return false;
    }
    // Copied once, so the language's case setting has to be in place before this load.
    definition->caseSensitive = caseSensitive;
    pair = definition.get();
    pairDefinition = std::move(definition);
    return true;
}

std::unique_ptr<::PairAnalyzer> Language::createPairAnalyzer(Document& document, ::LanguageHost*) const
{
    if (!pairDefinition || !pairDefinition->hasActiveRule())
        return nullptr;
    return std::make_unique<PairAnalyzer>(document, *this);
}

} // namespace Lang
