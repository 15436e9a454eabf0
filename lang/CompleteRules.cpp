/*
 * Turns JSON files into the completion definition, mark rules and snippets of a language. Each of
 * the three loaders parses its file, skips entries it cannot use instead of failing the whole
 * file, and hands over its result at the end, so an unreadable file leaves the language as it was.
 * For a completion definition, the shared word lists are read before the regions, because regions
 * refer to them by name. Regions, triggers and their selectors go into parallel sequences, and the
 * packed words of regions and triggers carry positions in them, so the order of appending matters.
 */
#include "lang/CompleteRules.h"

#include "base/JsonFile.h"
#include "lang/Language.h"
#include "lang/Lexer.h"
#include "lang/RuleRegex.h"
#include "lang/ScopeSelector.h"

#include <json/json.h>

#include <atomic>
#include <map>

namespace Lang {

namespace {

// Region and trigger patterns: plain groups capture beside named ones, CR LF is one line end,
// and a match may not be empty.
constexpr RegexOptions CompletePatternOptions = 0x80A0;

// Shared by all loads in the process, so two definitions do not generate the same name; atomic so
// that concurrent loads still draw distinct numbers.
std::atomic<uint32_t> unnamedListCounter{0};

// Null stands for an absent or empty scope, which callers store or test as "no restriction given".
std::shared_ptr<ScopeSelector> selectorFor(const Json::Value& scope)
{
    const QByteArray text = jsonTextList(scope);
    return text.isEmpty() ? nullptr : std::make_shared<ScopeSelector>(text);
}

QByteArray textOf(const Json::Value& object, const char* key)
{
    const Json::Value& value = object[key];
    return value.isNull() ? QByteArray() : QByteArray::fromStdString(value.asString());
}

// Fills one definition. The name map holds plain pointers into lists the definition owns, so it is
// needed only while reading, while the pointers stored in regions stay good as long as the
// definition keeps its lists.
class Reader
{
public:
    explicit Reader(Complete& definition) : complete(definition) {}

    // One element of a "repository": a definition (registered by its name) or an include. The
    // list it stands for, or null when it counts for nothing.
    const WordList* readList(const Json::Value& element)
    {
        if (!element.isObject())
            return nullptr;
        if (element.isMember("include")) {
            const QByteArray include = textOf(element, "include");
            if (!include.startsWith('#'))
                return nullptr;
            // Only lists read so far can be found: an include placed before its definition yields
            // null. Lists defined inside one region stay visible to later regions.
            const auto found = byName.find(include.mid(1));
            return found == byName.end() ? nullptr : found->second;
        }
        auto list = std::make_unique<WordList>();
        const Json::Value& texts = element["texts"];
        if (texts.isArray())
            for (const Json::Value& text : texts) {
                const QByteArray bytes = QByteArray::fromStdString(text.asString());
                if (!bytes.isEmpty())
                    list->texts.push_back(bytes);
            }
        if (list->texts.empty())
            return nullptr;
        list->append = textOf(element, "append");
        list->prepend = textOf(element, "prepend");
        list->name = textOf(element, "name");
        if (list->name.isEmpty())
            list->name = "^" + QByteArray::number(++unnamedListCounter);
        // Registered before the move below; moving the owning pointer does not change the list's
        // address.
        byName.emplace(list->name, list.get()); // an earlier list keeps a taken name
        complete.wordLists.push_back(std::move(list));
        return complete.wordLists.back().get();
    }

    void readRegion(const Json::Value& element)
    {
        if (!element.isObject())
            return;
        auto region = std::make_unique<CompleteRegion>();
        const std::string match = element["match"].asString();
        if (!match.empty()) {
            // A pattern that fails to compile drops the region before anything is registered, so
            // no index is used up and no trigger points to a missing region. An empty match keeps
            // the region, without a pattern.
            region->pattern = createRuleRegex(match, CompletePatternOptions);
            if (!region->pattern)
                return;
        }
        // The position this region will take when it is appended at the end; its triggers need it
        // earlier.
        const uint32_t index = uint32_t(complete.regions.size());
        for (const Json::Value& entry : element["repository"])
            if (const WordList* list = readList(entry))
                region->lists.push_back(list);
        for (const Json::Value& trigger : element["triggers"]) {
            // The limit counts the triggers of the whole definition, not of this region; once it
            // is reached the region is still added, with fewer triggers.
            if (complete.triggers.size() >= size_t(Complete::MaxTriggers))
                break;
            if (!trigger.isObject())
                continue;
            const std::string pattern = trigger["match"].asString();
            if (pattern.empty())
                continue;
            auto made = std::make_unique<CompleteTrigger>();
            made->pattern = makeDetectorRegex(pattern, CompletePatternOptions);
            if (!made->pattern)
                continue;
            // Trigger number in the low nine bits, region index above: trigger 5 of region 3 gives
            // 5 | 1536 = 1541.
            made->word = uint32_t(complete.triggers.size()) | (index << 9);
            complete.triggers.push_back(std::move(made));
            // Pushed even when null, so that a trigger and its selector share an index.
            complete.triggerSelectors.push_back(selectorFor(trigger["scope"]));
        }
        // The index sits above two low bits left for the flags: region 3 starts as 12. Pull and
        // push are both on unless the file turns them off.
        region->word = index << 2;
        if (element.get("pull", true).asBool())
            region->word |= CompleteRegion::Pull;
        if (element.get("push", true).asBool())
            region->word |= CompleteRegion::Push;
        region->icon = textOf(element, "icon");
        complete.regions.push_back(std::move(region));
        complete.regionSelectors.push_back(selectorFor(element["scope"]));
    }

private:
    Complete& complete;
    std::map<QByteArray, const WordList*> byName;
};

} // namespace

std::unique_ptr<Complete> Complete::load(const QString& path)
{
    Json::Value root;
    if (!readJsonFile(path, root) || !root.isObject())
        return nullptr;
    auto definition = std::make_unique<Complete>();
    Reader reader(*definition);
    for (const Json::Value& element : root["repository"])
        reader.readList(element);
    for (const Json::Value& element : root["regions"]) {
        if (definition->regions.size() >= size_t(MaxRegions))
            break;
        // A skipped region does not count towards the limit, which tests the regions kept.
        reader.readRegion(element);
    }
    return definition;
}

bool loadMarkRules(::Language& language, const Lexer* lexer, const QString& path)
{
    Json::Value root;
    if (!readJsonFile(path, root) || !root.isObject())
        return false;
    std::vector<::Language::WordHighlightRule> rules;
    for (const Json::Value& mark : root["marks"]) {
        if (!mark.isObject())
            continue;
        const std::string match = mark["match"].asString();
        if (match.empty())
            continue;
        OnigRegexHandle pattern = makeDetectorRegex(match, CompletePatternOptions);
        if (!pattern)
            continue;
        ::Language::WordHighlightRule rule;
        rule.regex = std::move(pattern);
        std::shared_ptr<ScopeSelector> selector = selectorFor(mark["scope"]);
        // Without a scope, or without a lexer to resolve styles, the rule applies to every style.
        if (!selector || !lexer) {
            rule.selects = [](uint32_t) { return true; };
        } else {
            // The style's stack belongs to the grammar of the language the marks were read for.
            rule.selects = [selector, lexer](uint32_t style) {
                // The closure shares ownership of the selector but holds the lexer as a plain
                // pointer, so the lexer must outlive the rule.
                return matchScopeSelector(selector.get(), lexer->scopePath(style)) >= 0;
            };
        }
        rules.push_back(std::move(rule));
    }
    // Replaces all earlier rules, so a valid file without marks clears them.
    language.wordHighlightRules = std::move(rules);
    // A missing key counts as true. The atomic operations change this one bit and leave the other
    // flags alone.
    if (root.get("autoMark", true).asBool())
        language.flags.fetch_or(Language::AutoMark);
    else
        language.flags.fetch_and(~uint32_t(Language::AutoMark));
    return true;
}

bool loadSnippetList(::Language& language, const QString& path)
{
    Json::Value root;
    if (!readJsonFile(path, root))
        return false;
    SnippetList list;
    // Any other root leaves the list empty, and that still replaces the language's snippets and
    // reports success.
    if (root.isArray())
        for (const Json::Value& element : root) {
            if (!element.isObject())
                continue;
            LanguageSnippet snippet;
            snippet.trigger = textOf(element, "trigger");
            if (snippet.trigger.isEmpty())
                continue;
            const Json::Value& body = element["template"];
            if (body.isArray()) {
                // Parts are joined with nothing between them: "a" and "b" give "ab", so line ends
                // must be in the parts themselves.
                for (const Json::Value& part : body)
                    if (!part.isNull())
                        snippet.snippetTemplate += QByteArray::fromStdString(part.asString());
            } else if (!body.isNull()) {
                snippet.snippetTemplate = QByteArray::fromStdString(body.asString());
            }
            if (snippet.snippetTemplate.isEmpty())
                continue;
            snippet.name = textOf(element, "name");
            if (std::shared_ptr<ScopeSelector> selector = selectorFor(element["scope"])) {
                // Taken before the push, so it is the index of the selector added next. Snippets
                // without a scope use no slot: if only the first and third have one, they get 0
                // and 1.
                snippet.selector = int32_t(list.selectors.size());
                list.selectors.push_back(std::move(selector));
            }
            list.snippets.push_back(std::move(snippet));
        }
    language.snippets = std::move(list);
    return true;
}

} // namespace Lang
