/*
 * Reads a fold definition from its JSON file and creates the analyzer that works with it. Rules
 * are loaded first because the region sequences refer to them by name; each region is then
 * resolved against them and appended. A language without a usable definition gets no analyzer.
 */
#include "lang/FoldRules.h"

#include "base/JsonFile.h"
#include "lang/BlockRuleTexts.h"
#include "lang/FoldAnalyzer.h"
#include "lang/Language.h"

#include <json/json.h>

namespace Lang {

Fold::Fold() : BlockRuleSet(FoldWord::Plain)
{
    levelValues.idOf(0);
}

Fold::~Fold() = default;

Fold::LoadResult Fold::load(const QString& path)
{
    Json::Value root;
    const LoadResult head = loadRules(path, root, false, PatternOptions);
    if (head != Loaded)
        return head;
    greedy = jsonFlag(root, "greedy", type != Paragraph);

    for (const Json::Value& object : root["regions"]) {
        if (regionCount() >= MaxRegions)
            break;
        if (!object.isObject())
            continue;
        auto region = std::make_unique<FoldRegion>();
        // A region whose sequence does not resolve is dropped and uses up no index.
        if (!resolveRegionSequence(object["sequence"], [this](const QByteArray& name) { return ruleNamed(name); },
                                   region->head, region->prefix, region->suffix))
            continue;
        // The index is the place the region is about to take: at place 3 with both flags set, the
        // word is 12 + 1 + 2 = 15.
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
    return loadBlockDefinition(path, caseSensitive, foldDefinition, fold);
}

std::unique_ptr<::FoldAnalyzer> Language::createFoldAnalyzer(Document& document, ::LanguageHost*) const
{
    if (!foldDefinition || !foldDefinition->isUsable())
        return nullptr;
    return std::make_unique<FoldAnalyzer>(document, *this);
}

} // namespace Lang
