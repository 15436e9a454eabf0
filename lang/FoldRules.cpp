#include "lang/FoldRules.h"

#include "app/JsonFile.h"
#include "lang/FoldAnalyzer.h"
#include "lang/Language.h"

#include <json/json.h>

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
    for (const auto& rule : rules)
        if (rule->name == name)
            return rule.get();
    return nullptr;
}

Fold::LoadResult Fold::load(const QString& path)
{
    Json::Value root;
    if (!readJsonFile(path, root) || !root.isObject())
        return Unreadable;
    const Json::Value& typeValue = root["type"];
    const int kind = typeValue.isString() ? typeNamed(typeValue.asString()) : -1;
    if (kind < 0)
        return BadType;
    type = uint8_t(kind);
    greedy = flagOf(root, "greedy", type != Paragraph);
    if (root["refs"].isArray())
        refs = readRefs(root["refs"]);

    const bool patternTypes = type == Syntax || type == TagType;
    auto readRule = [&](const Json::Value& object, bool isMask) {
        if (!object.isObject() || rules.size() >= size_t(MaxRules))
            return;
        auto rule = std::make_unique<FoldRule>();
        const QByteArray selector = jsonTextList(object["scope"]);
        std::string texts[8];
        const std::string match = textOf(object, "match");
        texts[FoldRule::Begin] = match.empty() ? textOf(object, "begin") : match;
        if (!isMask && match.empty()) {
            if (patternTypes) {
                texts[FoldRule::Middle] = textOf(object, "middle");
                texts[FoldRule::End] = textOf(object, "end");
            }
            if (type == TagType) {
                texts[FoldRule::Keyword] = textOf(object, "keyword");
                texts[FoldRule::Open] = textOf(object, "open");
                texts[FoldRule::Self] = textOf(object, "self");
                texts[FoldRule::Close] = textOf(object, "close");
            }
        }
        bool anyPattern = false;
        for (const std::string& text : texts)
            anyPattern = anyPattern || !text.empty();
        uint8_t ruleKind = 0;
        if (!anyPattern) {
            if (selector.isEmpty())
                return;
            ruleKind = FoldRule::Scope;
        } else if (texts[FoldRule::Begin].empty()) {
            return;
        } else if (isMask) {
            ruleKind = FoldRule::Mask;
        } else if (type == Syntax && !texts[FoldRule::End].empty()) {
            ruleKind = texts[FoldRule::Middle].empty() ? FoldRule::Block : FoldRule::BranchBlock;
        } else if (type == Syntax && !texts[FoldRule::Middle].empty()) {
            return;
        } else if (type == TagType) {
            if (texts[FoldRule::End].empty())
                return;
            ruleKind = FoldRule::Tag;
        } else {
            ruleKind = FoldRule::Single;
        }
        for (uint8_t index = 1; index < 8; ++index) {
            if (texts[index].empty())
                continue;
            DeluxeRegexHandle regex = makeRuleRegex(texts[index], refs, PatternOptions);
            if (!regex)
                return; // a pattern that does not compile drops the whole rule
            rule->patterns.push_back({std::move(regex), index});
        }
        rule->mask = ruleKind == FoldRule::Mask;
        rule->scopeOnly = ruleKind == FoldRule::Scope;
        rule->ignoreComment = isMask || flagOf(object, "ignoreComment", true);
        rule->ignoreString = isMask || flagOf(object, "ignoreString", true);
        const bool isolable = !isMask && flagOf(object, "isolable", false);
        rule->word = uint32_t(rules.size()) | uint32_t(ruleKind) << FoldRule::KindShift
            | (rule->ignoreComment ? FoldRule::IgnoreCommentBit : 0) | (rule->ignoreString ? FoldRule::IgnoreStringBit : 0)
            | (isolable ? FoldRule::IsolableBit : 0)
            | (ruleKind == FoldRule::Tag && !texts[FoldRule::Open].empty() ? FoldRule::HasOpenBit : 0);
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

    for (const Json::Value& object : root["regions"]) {
        if (regionCount() >= MaxRegions)
            break;
        if (!object.isObject())
            continue;
        auto region = std::make_unique<FoldRegion>();
        std::vector<const FoldRule*> sequence;
        int head = -1;
        bool valid = true;
        for (const Json::Value& name : object["sequence"]) {
            const FoldRule* rule = name.isString() ? ruleNamed(QByteArray::fromStdString(name.asString())) : nullptr;
            if (!rule) {
                valid = false;
                break;
            }
            const uint8_t ruleKind = rule->kind();
            if (ruleKind == FoldRule::Block || ruleKind == FoldRule::BranchBlock || ruleKind == FoldRule::Tag) {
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
        region->word = uint32_t(regions.size()) << 2 | (flagOf(object, "merge", false) ? FoldRegion::MergeBit : 0)
            | (flagOf(object, "opaque", false) ? FoldRegion::OpaqueBit : 0);
        region->name = QByteArray::fromStdString(textOf(object, "name"));
        region->title = QByteArray::fromStdString(textOf(object, "title"));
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
