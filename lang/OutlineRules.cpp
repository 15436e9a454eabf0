#include "lang/OutlineRules.h"

#include "app/JsonFile.h"
#include "editor/SnippetTemplate.h"
#include "lang/Language.h"
#include "lang/OutlineAnalyzer.h"
#include "regex/OnigCompile.h"

#include <json/json.h>

#include <set>

namespace Lang {

namespace {

// An empty string counts as absent.
std::string textOf(const Json::Value& object, const char* key)
{
    const Json::Value& value = object[key];
    return value.isString() ? value.asString() : std::string();
}

bool flagOf(const Json::Value& object, const char* key, bool fallback)
{
    const Json::Value& value = object[key];
    return value.isBool() ? value.asBool() : fallback;
}

int typeNamed(const std::string& name)
{
    static const char* const names[] = {"syntax", "tag", "level", "indent", "paragraph"};
    for (int i = 0; i < 5; ++i)
        if (name == names[i])
            return i;
    return -1;
}

} // namespace

Outline::Outline()
{
    regions.emplace_back();
    tokenValues.idOf(0);
    plainTokenValue = uint32_t(tokenValues.idOf(OutlineWord::Plain)) << 2;
    itemValues.idOf(0);
}

Outline::~Outline() = default;

const OutlineRule* Outline::ruleNamed(const QByteArray& name) const
{
    for (const auto& rule : rules)
        if (rule->name == name)
            return rule.get();
    return nullptr;
}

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
    if (!readJsonFile(path, root) || !root.isObject())
        return Unreadable;
    const Json::Value& typeValue = root["type"];
    const int kind = typeValue.isString() ? typeNamed(typeValue.asString()) : -1;
    if (kind < 0)
        return BadType;
    type = uint8_t(kind);
    if (root["refs"].isArray())
        refs = readRefs(root["refs"]);

    const bool patternTypes = type == Syntax || type == TagType;
    auto readRule = [&](const Json::Value& object, bool isMask) {
        if (!object.isObject() || rules.size() >= size_t(MaxRules))
            return;
        auto rule = std::make_unique<OutlineRule>();
        const QByteArray selector = jsonTextList(object["scope"]);
        std::string texts[8];
        const std::string match = textOf(object, "match");
        texts[OutlineRule::Begin] = match.empty() ? textOf(object, "begin") : match;
        if (!isMask && match.empty()) {
            if (patternTypes) {
                texts[OutlineRule::Middle] = textOf(object, "middle");
                texts[OutlineRule::End] = textOf(object, "end");
            }
            if (type == TagType) {
                texts[OutlineRule::Keyword] = textOf(object, "keyword");
                texts[OutlineRule::Open] = textOf(object, "open");
                texts[OutlineRule::Self] = textOf(object, "self");
                texts[OutlineRule::Close] = textOf(object, "close");
            }
        }
        bool anyPattern = false;
        for (const std::string& text : texts)
            anyPattern = anyPattern || !text.empty();
        uint8_t ruleKind = 0;
        const bool hasBegin = !texts[OutlineRule::Begin].empty();
        const bool hasMiddle = !texts[OutlineRule::Middle].empty();
        const bool hasEnd = !texts[OutlineRule::End].empty();
        if (!anyPattern) {
            if (selector.isEmpty())
                return;
            ruleKind = OutlineRule::Scope;
        } else if (isMask) {
            if (!hasBegin)
                return;
            ruleKind = OutlineRule::Mask;
        } else if (type == Syntax && hasMiddle) {
            if (hasBegin != hasEnd)
                return;
            ruleKind = OutlineRule::BranchBlock;
        } else if (type == Syntax && hasEnd) {
            if (!hasBegin)
                return;
            ruleKind = OutlineRule::Block;
        } else if (type == TagType) {
            if (!hasBegin || !hasEnd)
                return;
            ruleKind = OutlineRule::Tag;
        } else {
            if (!hasBegin)
                return;
            ruleKind = OutlineRule::Single;
        }
        for (uint8_t index = 1; index < 8; ++index) {
            if (texts[index].empty())
                continue;
            DeluxeRegexHandle regex = makeRuleRegex(texts[index], refs, PatternOptions);
            if (!regex)
                return; // a pattern that does not compile drops the whole rule
            GroupNameList names;
            onigForeachName(regex->onigRegex(), &collectGroupNames, &names);
            if (!names.empty()) {
                rule->captures.clear();
                for (const auto& entry : names)
                    rule->captures.push_back({QByteArray::fromStdString(entry.first), entry.second});
            }
            rule->patterns.push_back({std::move(regex), index});
        }
        rule->mask = ruleKind == OutlineRule::Mask;
        rule->scopeOnly = ruleKind == OutlineRule::Scope;
        rule->ignoreComment = isMask || flagOf(object, "ignoreComment", true);
        rule->ignoreString = isMask || flagOf(object, "ignoreString", true);
        const bool isolable = !isMask && flagOf(object, "isolable", false);
        rule->word = uint32_t(rules.size()) | uint32_t(ruleKind) << OutlineRule::KindShift
            | (rule->ignoreComment ? OutlineRule::IgnoreCommentBit : 0)
            | (rule->ignoreString ? OutlineRule::IgnoreStringBit : 0) | (isolable ? OutlineRule::IsolableBit : 0)
            | (ruleKind == OutlineRule::Tag && !texts[OutlineRule::Open].empty() ? OutlineRule::HasOpenBit : 0);
        if (!isMask)
            rule->name = QByteArray::fromStdString(textOf(object, "name"));
        if (!selector.isEmpty())
            rule->selector = std::make_unique<ScopeSelector>(selector);
        rules.push_back(std::move(rule));
    };
    for (const Json::Value& object : root["masks"])
        readRule(object, true);
    for (const Json::Value& object : root["patterns"])
        readRule(object, false);

    std::set<std::string> fieldNames;
    for (const Json::Value& object : root["regions"]) {
        if (regionCount() >= MaxRegions)
            break;
        if (!object.isObject())
            continue;
        auto region = std::make_unique<OutlineRegion>();
        std::vector<const OutlineRule*> sequence;
        int head = -1;
        bool valid = true;
        for (const Json::Value& name : object["sequence"]) {
            const OutlineRule* rule =
                name.isString() ? ruleNamed(QByteArray::fromStdString(name.asString())) : nullptr;
            if (!rule) {
                valid = false;
                break;
            }
            const uint8_t ruleKind = rule->kind();
            if (ruleKind == OutlineRule::Block || ruleKind == OutlineRule::BranchBlock || ruleKind == OutlineRule::Tag) {
                if (head >= 0) {
                    valid = false;
                    break;
                }
                head = int(sequence.size());
            }
            sequence.push_back(rule);
        }
        if (!valid || sequence.empty())
            continue;
        if (head < 0)
            head = 0;
        region->head = sequence[size_t(head)];
        for (int i = head - 1; i >= 0; --i)
            region->prefix.push_back(sequence[size_t(i)]);
        for (size_t i = size_t(head) + 1; i < sequence.size(); ++i)
            region->suffix.push_back(sequence[i]);
        region->word = uint32_t(regions.size()) << 1 | (flagOf(object, "opaque", false) ? OutlineRegion::OpaqueBit : 0);
        region->name = QByteArray::fromStdString(textOf(object, "name"));
        region->icon = QByteArray::fromStdString(textOf(object, "icon"));
        region->title = QByteArray::fromStdString(textOf(object, "title"));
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
    auto definition = std::make_unique<Outline>();
    definition->caseSensitive = caseSensitive;
    const Outline::LoadResult result = definition->load(path);
    if (result == Outline::Unreadable) {
        outline = nullptr;
        outlineDefinition.reset();
        return false;
    }
    if (result == Outline::BadType)
        definition = std::make_unique<Outline>(); // an unknown type outlines nothing
    definition->caseSensitive = caseSensitive;
    outline = definition.get();
    outlineDefinition = std::move(definition);
    return result == Outline::Loaded;
}

std::unique_ptr<::OutlineAnalyzer> Language::createOutlineAnalyzer(Document& document, ::LanguageHost*) const
{
    if (!outlineDefinition || !outlineDefinition->isUsable())
        return nullptr;
    return std::make_unique<OutlineAnalyzer>(document, *this);
}

} // namespace Lang
