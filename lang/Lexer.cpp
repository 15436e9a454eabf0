#include "lang/Lexer.h"

#include "document/TokenValue.h"
#include "document/Varint.h"
#include "lang/Language.h"
#include "lang/Rule.h"

#include <boost/algorithm/string/predicate.hpp>

#include <json/value.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace Lang {

namespace {

std::atomic<int64_t> g_anonymousCounter{0};

// Scalars as text (strings as they are, numbers and booleans as the library writes them);
// anything else, and absent keys, as the empty text.
std::string textOf(const Json::Value& value)
{
    if (value.isString() || value.isNumeric() || value.isBool())
        return value.asString();
    return std::string();
}

// A backslash and a digit after a whole run of escaped backslashes (none or more): the end
// pattern refers to a group of the begin match. The run is taken from its first backslash, so
// an even run before a digit ("\\\\2": two escaped backslashes, then "2") is no reference.
const OnigRegexHandle& groupReferenceDetector()
{
    static const OnigRegexHandle detector = makeDetectorRegex(R"((?<!\\)(?:\\\\)*\\\d)", 0);
    return detector;
}

// The same for \G.
const OnigRegexHandle& anchorDetector()
{
    static const OnigRegexHandle detector = makeDetectorRegex(R"((?<!\\)(?:\\\\)*\\G)", 0);
    return detector;
}

// A capture key: plain decimal digits, small enough for an int.
bool parseGroupNumber(const std::string& text, int32_t& number)
{
    if (text.empty() || text.size() > 9)
        return false;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    number = value;
    return true;
}

bool isCommentName(const std::string& name) { return boost::algorithm::istarts_with(name, "comment."); }
bool isStringName(const std::string& name) { return boost::algorithm::istarts_with(name, "string."); }

// Whether the contentName of rules[i] is part of the path of a value of the given kind: inside
// a following rule unless that one is a capture, for the innermost rule only in content.
bool contentNameCounts(const std::vector<const Rule*>& rules, size_t i, uint32_t value)
{
    if (i + 1 < rules.size())
        return !rules[i + 1]->isCapture();
    return TokenValue::isContent(value);
}

} // namespace

Lexer::Lexer(Language* ownerLanguage, const QString& path)
    : owner(ownerLanguage)
{
    // The file name after the last "/" and before the last ".".
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString file = path.mid(slash + 1);
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    baseName = dot >= 0 ? file.left(dot) : file;
    stacks.idOf(QByteArray());
}

// The rules stay in the registry: stacks that name them may outlive the grammar.
Lexer::~Lexer() = default;

std::string Lexer::nextAnonymousKey()
{
    return "^" + std::to_string(++g_anonymousCounter);
}

Rule* Lexer::rule(const std::string& key) const
{
    const auto found = rulesByName.find(key);
    return found == rulesByName.end() ? nullptr : found->second;
}

void Lexer::addAlias(const std::string& key, const std::string& include)
{
    if (!include.empty())
        aliases.emplace(key, include);
}

const std::string* Lexer::aliasOf(const std::string& key) const
{
    const auto found = aliases.find(key);
    return found == aliases.end() ? nullptr : &found->second;
}

std::string Lexer::compileRule(const Json::Value& object, const std::string& key)
{
    if (!object.isObject())
        return std::string();
    if (object.isMember("include")) {
        const std::string include = textOf(object["include"]);
        if (include == "$base")
            usesBaseFlag = true;
        return include;
    }
    auto rule = std::make_unique<Rule>();
    auto body = std::make_unique<RuleBody>();
    rule->lexer = this;
    uint32_t flags = Rule::InitialFlags;

    std::string beginText;
    std::string endText;
    if (object.isMember("match")) {
        beginText = textOf(object["match"]);
    } else {
        beginText = textOf(object["begin"]);
        endText = textOf(object["end"]);
    }
    if (!beginText.empty() && detectorFinds(anchorDetector(), beginText))
        flags |= Rule::BeginUsesAnchor;
    if (!endText.empty()) {
        if (detectorFinds(groupReferenceDetector(), endText))
            body->endTemplate = std::make_unique<std::string>(endText);
        if (detectorFinds(anchorDetector(), endText))
            flags |= Rule::EndUsesAnchor;
    }
    bool compiled = true;
    if (!beginText.empty()) {
        rule->beginPattern = makeRuleRegex(beginText, refMap, RulePatternOptions);
        compiled = rule->beginPattern != nullptr;
    }
    if (compiled && !body->endTemplate && !endText.empty()) {
        body->endPattern = makeRuleRegex(endText, refMap, RulePatternOptions);
        compiled = body->endPattern != nullptr;
    }
    // A pattern that does not compile drops the rule; the parent keeps the name, which then
    // resolves to nothing.
    if (!compiled)
        return key;

    rule->name = textOf(object["name"]);
    rule->contentName = textOf(object["contentName"]);
    if (rule->name.find('$') != std::string::npos || rule->contentName.find('$') != std::string::npos)
        flags |= Rule::NeedsSubstitution;

    const Json::Value& patterns = object["patterns"];
    if (patterns.isArray()) {
        for (const Json::Value& element : patterns) {
            const std::string childName = compileRule(element, nextAnonymousKey());
            if (!childName.empty()) {
                body->childNames.push_back(childName);
                flags &= ~uint32_t(Rule::IncludesResolved);
            }
        }
    }

    auto readCaptures = [&](const char* ownKey, std::vector<RuleBody::Capture>& captures) {
        const Json::Value* source = &object[ownKey];
        if (source->isNull())
            source = &object["captures"];
        if (!source->isObject())
            return;
        for (const std::string& member : source->getMemberNames()) {
            int32_t group = 0;
            if (!parseGroupNumber(member, group))
                continue;
            const std::string ruleName = compileRule((*source)[member], nextAnonymousKey());
            if (ruleName.empty())
                continue;
            captures.push_back({group, ruleName});
            flags &= ~uint32_t(Rule::IncludesResolved);
        }
        // Member names come sorted as text ("1", "10", "2"); groups are taken in number order.
        std::stable_sort(captures.begin(), captures.end(),
                         [](const RuleBody::Capture& a, const RuleBody::Capture& b) { return a.group < b.group; });
    };
    readCaptures("beginCaptures", body->beginCaptures);
    if (!endText.empty())
        readCaptures("endCaptures", body->endCaptures);

    if (body->endTemplate || !body->beginCaptures.empty())
        flags |= Rule::BeginNeedsGroups;
    if (!body->endCaptures.empty())
        flags |= Rule::EndNeedsGroups;
    if (body->endPattern || body->endTemplate || !body->childNames.empty() || !body->beginCaptures.empty()
        || !body->endCaptures.empty())
        rule->body = body.release();
    rule->flags.store(flags, std::memory_order_release);

    RuleRegistry* registry = RuleRegistry::instance();
    if (!registry)
        return key;
    Rule* registered = rule.release();
    rulesByName.emplace(key, registered);
    registry->add(registered);
    return key;
}

std::vector<const Rule*> Lexer::stackRules(uint32_t value) const
{
    std::vector<const Rule*> rules;
    const RuleRegistry* registry = RuleRegistry::instance();
    if (!TokenValue::hasStack(value) || !registry)
        return rules;
    const QByteArray stack = stacks.value(int(TokenValue::stackId(value)));
    int offset = 0;
    while (offset < stack.size()) {
        const Rule* rule = registry->rule(readPrefixVarint(stack, offset));
        if (!rule)
            break;
        rules.push_back(rule);
    }
    return rules;
}

QByteArray Lexer::scopePath(uint32_t value) const
{
    QByteArray path;
    const std::vector<const Rule*> rules = stackRules(value);
    auto append = [&path](const std::string& name) {
        if (name.empty())
            return;
        if (!path.isEmpty())
            path += ' ';
        path.append(name.data(), int(name.size()));
    };
    for (size_t i = 0; i < rules.size(); ++i) {
        append(rules[i]->name);
        if (contentNameCounts(rules, i, value))
            append(rules[i]->contentName);
    }
    return path;
}

uint8_t Lexer::scopeKind(uint32_t value) const
{
    if (!TokenValue::hasStack(value))
        return TokenValue::NoScope;
    const uint32_t id = TokenValue::stackId(value);
    {
        std::lock_guard<SpinLock> guard(kindLock);
        if (id < kinds.size() && kinds[id] != 0)
            return kinds[id];
    }
    uint8_t result = TokenValue::NoScope;
    const std::vector<const Rule*> rules = stackRules(value);
    const ::Language* previous = nullptr;
    auto classify = [&result](const std::string& name) {
        if (isCommentName(name))
            result = TokenValue::Comment;
        else if (isStringName(name))
            result = TokenValue::String;
        else if (result == TokenValue::NoScope)
            result = TokenValue::Code;
    };
    for (size_t i = 0; i < rules.size(); ++i) {
        // Only the innermost language counts.
        const ::Language* language = rules[i]->lexer ? rules[i]->lexer->ruleLanguage() : nullptr;
        if (i > 0 && language != previous)
            result = TokenValue::NoScope;
        previous = language;
        classify(rules[i]->name);
        if (contentNameCounts(rules, i, value))
            classify(rules[i]->contentName);
    }
    std::lock_guard<SpinLock> guard(kindLock);
    if (id >= kinds.size())
        kinds.resize(size_t(id) + 1, 0);
    kinds[id] = result;
    return result;
}

const ::Language* Lexer::languageOf(uint32_t value) const
{
    const std::vector<const Rule*> rules = stackRules(value);
    if (!rules.empty() && rules.back()->lexer)
        return rules.back()->lexer->ruleLanguage();
    return ruleLanguage();
}

} // namespace Lang
