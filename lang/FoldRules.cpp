#include "lang/FoldRules.h"

#include "app/JsonFile.h"
#include "lang/BlockRuleTexts.h"
#include "lang/FoldAnalyzer.h"
#include "lang/Language.h"

#include <json/json.h>

namespace Lang {

Fold::Fold()
{
    regions.emplace_back();
    tokenValues.idOf(0);
    plainTokenValue = uint32_t(tokenValues.idOf(FoldWord::Plain)) << 2;
    levelValues.idOf(0);
}

Fold::~Fold() = default;

const FoldRule* Fold::ruleNamed(const QByteArray& name) const
{
    return blockRuleNamed(rules, name);
}

Fold::LoadResult Fold::load(const QString& path)
{
    Json::Value root;
    if (!readJsonFile(path, root) || !root.isObject())
        return Unreadable;
    const Json::Value& typeValue = root["type"];
    const int kind = typeValue.isString() ? blockTypeNamed(typeValue.asString()) : -1;
    if (kind < 0)
        return BadType;
    type = uint8_t(kind);
    greedy = jsonFlag(root, "greedy", type != Paragraph);
    if (root["refs"].isArray())
        refs = readRefs(root["refs"]);

    auto readRule = [&](const Json::Value& object, bool isMask) {
        if (rules.size() >= size_t(MaxRules))
            return;
        auto rule = std::make_unique<FoldRule>();
        if (readBlockRule(object, isMask, type, false, refs, PatternOptions, uint32_t(rules.size()), *rule))
            rules.push_back(std::move(rule));
    };
    for (const Json::Value& object : root["masks"])
        readRule(object, true);
    for (const Json::Value& object : root["patterns"])
        readRule(object, false);

    for (const Json::Value& object : root["regions"]) {
        if (regionCount() >= MaxRegions)
            break;
        if (!object.isObject())
            continue;
        auto region = std::make_unique<FoldRegion>();
        if (!resolveRegionSequence(object["sequence"], [this](const QByteArray& name) { return ruleNamed(name); },
                                   region->head, region->prefix, region->suffix))
            continue;
        region->word = uint32_t(regions.size()) << 2 | (jsonFlag(object, "merge", false) ? FoldRegion::MergeBit : 0)
            | (jsonFlag(object, "opaque", false) ? FoldRegion::OpaqueBit : 0);
        region->name = QByteArray::fromStdString(jsonText(object, "name"));
        region->title = QByteArray::fromStdString(jsonText(object, "title"));
        regions.push_back(std::move(region));
    }
    return Loaded;
}

bool Language::loadFold(const QString& path)
{
    auto definition = std::make_unique<Fold>();
    definition->caseSensitive = caseSensitive;
    const Fold::LoadResult result = definition->load(path);
    if (result == Fold::Unreadable) {
        fold = nullptr;
        foldDefinition.reset();
        return false;
    }
    if (result == Fold::BadType)
        definition = std::make_unique<Fold>(); // an unknown type folds nothing
    definition->caseSensitive = caseSensitive;
    fold = definition.get();
    foldDefinition = std::move(definition);
    return result == Fold::Loaded;
}

std::unique_ptr<::FoldAnalyzer> Language::createFoldAnalyzer(Document& document, ::LanguageHost*) const
{
    if (!foldDefinition || !foldDefinition->isUsable())
        return nullptr;
    return std::make_unique<FoldAnalyzer>(document, *this);
}

} // namespace Lang
