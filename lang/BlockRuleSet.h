#pragma once
// What a ".fold" and an ".outline" definition share: the file type, the token rules (masks
// first, then patterns), the regions built from them (entry 0 null) and the table interning the
// token words of every document that uses the definition.

#include "base/JsonFile.h"
#include "document/Bimap.h"
#include "document/LanguageInterface.h"
#include "lang/BlockRuleTexts.h"

#include <json/value.h>

#include <memory>
#include <vector>

namespace Lang {

template <class RuleT, class RegionT>
class BlockRuleSet : public BlockDefinition
{
public:
    enum Type : uint8_t { Syntax = 0, TagType = 1, Level = 2, Indent = 3, Paragraph = 4 };
    static constexpr int MaxRules = 512;

    // A file's reading: 0 read, 1 unreadable or no JSON object, 2 bad "type" (the definition
    // then stays empty).
    enum LoadResult { Loaded = 0, Unreadable = 1, BadType = 2 };

    BlockRuleSet(const BlockRuleSet&) = delete;
    BlockRuleSet& operator=(const BlockRuleSet&) = delete;

    uint8_t mode() const override { return type; }
    int ruleCount() const override { return int(rules.size()); }
    int regionCount() const override { return int(regions.size()) - 1; }

    const RuleT* ruleAt(uint32_t index) const { return index < rules.size() ? rules[index].get() : nullptr; }
    const RegionT* regionAt(uint32_t index) const
    {
        return index > 0 && index < regions.size() ? regions[index].get() : nullptr;
    }
    const RuleT* ruleNamed(const QByteArray& name) const { return blockRuleNamed(rules, name); }

    uint8_t type = Syntax;
    bool caseSensitive = true; // the language's "CaseSensitive", for tag names
    std::vector<std::unique_ptr<RuleT>> rules;
    std::vector<std::unique_ptr<RegionT>> regions; // entry 0 is null
    RefMap refs;
    // Mutable: documents intern into it while the definition itself stays unchanged.
    mutable Uint32Bimap tokenValues;
    uint32_t plainTokenValue = 0;

protected:
    // plainWord: the token word of plain text.
    explicit BlockRuleSet(uint32_t plainWord)
    {
        regions.emplace_back();
        tokenValues.idOf(0);
        plainTokenValue = uint32_t(tokenValues.idOf(plainWord)) << 2;
    }
    ~BlockRuleSet() override = default;

    // Reads the file at path into root, then its "type", "refs", "masks" and "patterns"; the
    // regions are the caller's.
    LoadResult loadRules(const QString& path, Json::Value& root, bool middleAloneIsBranch, RegexOptions options)
    {
        if (!readJsonFile(path, root) || !root.isObject())
            return Unreadable;
        const Json::Value& typeValue = root["type"];
        const int kind = typeValue.isString() ? blockTypeNamed(typeValue.asString()) : -1;
        if (kind < 0)
            return BadType;
        type = uint8_t(kind);
        if (root["refs"].isArray())
            refs = readRefs(root["refs"]);
        auto readRule = [&](const Json::Value& object, bool isMask) {
            if (rules.size() >= size_t(MaxRules))
                return;
            auto rule = std::make_unique<RuleT>();
            if (readBlockRule(object, isMask, type, middleAloneIsBranch, refs, options, uint32_t(rules.size()), *rule))
                rules.push_back(std::move(rule));
        };
        for (const Json::Value& object : root["masks"])
            readRule(object, true);
        for (const Json::Value& object : root["patterns"])
            readRule(object, false);
        return Loaded;
    }
};

// Loads the definition file at path into owned, with shown (the language's generic view of it)
// pointing at it: an unreadable file leaves both null, an unknown type an empty definition.
// True when the file was read.
template <class Definition>
bool loadBlockDefinition(const QString& path, bool caseSensitive, std::unique_ptr<Definition>& owned,
                         const BlockDefinition*& shown)
{
    auto definition = std::make_unique<Definition>();
    definition->caseSensitive = caseSensitive;
    const typename Definition::LoadResult result = definition->load(path);
    if (result == Definition::Unreadable) {
        shown = nullptr;
        owned.reset();
        return false;
    }
    if (result == Definition::BadType)
        definition = std::make_unique<Definition>(); // an unknown type makes nothing
    definition->caseSensitive = caseSensitive;
    shown = definition.get();
    owned = std::move(definition);
    return result == Definition::Loaded;
}

} // namespace Lang
