/*
 * Loads an outline definition from JSON and hands out analyzers that work by it. The token rules
 * come first, then the named groups of their compiled patterns, then the regions, whose sequences
 * refer to rules by name. Last, the captures are cut down to the groups that region titles use, so
 * this order has to be kept. Afterwards captureName turns a rule and group number back into the
 * name a title refers to.
 */
#include "lang/OutlineRules.h"

#include "base/JsonFile.h"
#include "lang/BlockRuleTexts.h"
#include "lang/SnippetTemplate.h"
#include "lang/Language.h"
#include "lang/OutlineAnalyzer.h"
#include "regex/OnigCompile.h"

#include <json/json.h>

#include <set>

namespace Lang {

Outline::Outline() : BlockRuleSet(OutlineWord::Plain)
{
    itemValues.idOf(0);
}

Outline::~Outline() = default;

// Gives an empty name for an unknown rule, and also for a group that load dropped because no title
// uses it.
QByteArray Outline::captureName(uint32_t rule, int group) const
{
    if (const OutlineRule* found = ruleAt(rule))
        for (const OutlineRule::Capture& capture : found->captures)
            if (capture.group == group)
                return capture.name;
    return QByteArray();
}

Outline::LoadResult Outline::load(const QString& path)
{
    Json::Value root;
    const LoadResult head = loadRules(path, root, true, PatternOptions);
    if (head != Loaded)
        return head;
    for (auto& rule : rules)
        for (const TokenPattern& pattern : rule->patterns) {
            GroupNameList names;
            onigForeachName(pattern.regex->onigRegex(), &collectGroupNames, &names);
            if (names.empty())
                continue;
            // A later pattern with named groups replaces the list.
            rule->captures.clear();
            for (const auto& entry : names)
                rule->captures.push_back({QByteArray::fromStdString(entry.first), entry.second});
        }

    std::set<std::string> fieldNames;
    for (const Json::Value& object : root["regions"]) {
        if (regionCount() >= MaxRegions)
            break;
        if (!object.isObject())
            continue;
        auto region = std::make_unique<OutlineRegion>();
        // A region whose sequence cannot be resolved is skipped and takes no number.
        if (!resolveRegionSequence(object["sequence"], [this](const QByteArray& name) { return ruleNamed(name); },
                                   region->head, region->prefix, region->suffix))
            continue;
        // The region's number is its position in the vector, kept above the opaque flag in bit 0.
        // Region 3 gives 6, or 7 if bit 0 is the opaque flag and it is set.
        region->word = uint32_t(regions.size()) << 1 | (jsonFlag(object, "opaque", false) ? OutlineRegion::OpaqueBit : 0);
        region->name = QByteArray::fromStdString(jsonText(object, "name"));
        region->icon = QByteArray::fromStdString(jsonText(object, "icon"));
        region->title = QByteArray::fromStdString(jsonText(object, "title"));
        if (!region->title.isEmpty()) {
            SnippetTemplate title(region->title.toStdString());
            title.Parse();
            title.IndexFields();
            for (const SnippetField& field : title.fields)
                fieldNames.insert(field.key);
        }
        regions.push_back(std::move(region));
    }
    // Only the groups a title names become tokens; the token word holds group numbers below 32.
    for (auto& rule : rules) {
        std::vector<OutlineRule::Capture> kept;
        for (const OutlineRule::Capture& capture : rule->captures)
            if (capture.group > 0 && capture.group <= 31 && fieldNames.count(capture.name.toStdString()))
                kept.push_back(capture);
        rule->captures = std::move(kept);
        rule->captureGroups.clear();
        for (const OutlineRule::Capture& capture : rule->captures)
            rule->captureGroups.push_back(capture.group);
    }
    return Loaded;
}

bool Language::loadOutline(const QString& path)
{
    return loadBlockDefinition(path, caseSensitive, outlineDefinition, outline);
}

std::unique_ptr<::OutlineAnalyzer> Language::createOutlineAnalyzer(Document& document, ::LanguageHost*) const
{
    // Callers get a null pointer when there is no usable definition and must allow for it.
    if (!outlineDefinition || !outlineDefinition->isUsable())
        return nullptr;
    return std::make_unique<OutlineAnalyzer>(document, *this);
}

} // namespace Lang
