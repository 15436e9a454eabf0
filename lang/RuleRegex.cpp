/*
 * Turns pattern text and JSON values into compiled matchers and plain settings, keeping no state
 * between calls. Fragments read by readRefs go to injectRefDefinitions, whose result
 * createRuleRegex compiles; makeRuleRegex chains these last two steps. makeDetectorRegex compiles
 * its pattern as given, without fragments, for detectorFinds to run over a whole text. Compile
 * errors are dropped and show only as a null handle, which callers have to check for.
 */
#include "lang/RuleRegex.h"

#include "regex/CallbackEncoding.h"
#include "regex/MemorySubject.h"
#include "regex/Pcre2JitContext.h"
#include "regex/PatternSearch.h"
#include "regex/RegexSyntax.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <json/value.h>

#include <set>

namespace Lang {

namespace {

bool isWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Calls found(name) for every "\g<name...>" and "\k<name...>" of text: the word characters
// after "<", when a ">" follows on the same line.
template <class Found>
void scanFragmentCalls(const std::string& text, Found found)
{
    const size_t size = text.size();
    for (size_t i = 0; i + 2 < size; ++i) {
        if (text[i] != '\\' || (text[i + 1] != 'g' && text[i + 1] != 'k') || text[i + 2] != '<')
            continue;
        size_t end = i + 3;
        while (end < size && isWordByte(text[end]))
            ++end;
        // Only the leading word characters form the name: "\k<tag+0>" reports "tag", while
        // "\g<-1>" has none and is skipped here.
        if (end == i + 3)
            continue;
        size_t close = end;
        while (close < size && text[close] != '>' && text[close] != '\n')
            ++close;
        if (close < size && text[close] == '>')
            found(text.substr(i + 3, end - i - 3));
    }
}

} // namespace

void limitRuleMatches(MatchSubject& subject)
{
    // Set before the early return, so that a subject without a match context still gets its step
    // budget.
    subject.stepBudget = RuleStepBudget;
    if (!subject.jit || !subject.jit->matchContext)
        return;
    pcre2_set_match_limit(subject.jit->matchContext, RulePcreMatchLimit);
    pcre2_set_depth_limit(subject.jit->matchContext, RulePcreDepthLimit);
}

RefMap readRefs(const Json::Value& refs)
{
    RefMap map;
    if (!refs.isArray())
        return map;
    for (const Json::Value& element : refs) {
        // JsonCpp allows a key lookup on a const value only if it is an object or null, so this
        // check must come first. An absent key yields null, which the isString test below rejects.
        if (!element.isObject())
            continue;
        const Json::Value& name = element["name"];
        const Json::Value& match = element["match"];
        // A name that occurs twice keeps its last definition.
        if (name.isString() && match.isString())
            map[name.asString()] = match.asString();
    }
    return map;
}

// With a = "\g<b>" and b = "x", the pattern "\g<a>" becomes "(?<a>\g<b>){0}(?<b>x){0}\g<a>": the
// first pass finds a, the second finds b inside a's definition, the third finds nothing new. The
// {0} defines a group without matching it at that place.
std::string injectRefDefinitions(const std::string& pattern, const RefMap& refs)
{
    if (refs.empty())
        return pattern;
    std::set<std::string> seen;
    std::string prefix;
    std::string scanned = pattern;
    for (;;) {
        bool metNew = false;
        scanFragmentCalls(scanned, [&](const std::string& name) {
            // Names without a definition are recorded too. As each name counts as new only once,
            // fragments that call each other in a circle still end the loop.
            if (!seen.insert(name).second)
                return;
            metNew = true;
            const auto definition = refs.find(name);
            if (definition != refs.end())
                prefix += "(?<" + name + ">" + definition->second + "){0}";
        });
        // Definitions may call further fragments: scan what was added until nothing is new.
        if (!metNew)
            break;
        // Scanning works on a copy because the callback appends to prefix during the scan.
        scanned = prefix;
    }
    return prefix + pattern;
}

DeluxeRegexHandle createRuleRegex(const std::string& pattern, RegexOptions options)
{
    if (pattern.empty())
        return nullptr;
    std::string error;
    DeluxeRegexHandle regex = DeluxeRegex::create(pattern, options, &CallbackEncodingASCII, error);
    // The second attempt overwrites the first one's error text; neither reaches the caller.
    if (!regex)
        regex = DeluxeRegex::create(pattern, options, &CallbackEncodingUTF8, error);
    return regex;
}

DeluxeRegexHandle makeRuleRegex(const std::string& pattern, const RefMap& refs, RegexOptions options)
{
    return createRuleRegex(injectRefDefinitions(pattern, refs), options);
}

OnigRegexHandle makeDetectorRegex(const std::string& pattern, RegexOptions options)
{
    if (pattern.empty())
        return nullptr;
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    std::string error;
    OnigRegexHandle regex =
        makeOnigRegex(begin, begin + pattern.size(), options, &CallbackEncodingASCII, &regexSyntax, error);
    if (!regex)
        regex = makeOnigRegex(begin, begin + pattern.size(), options, &CallbackEncodingUTF8, &regexSyntax, error);
    return regex;
}

bool detectorFinds(const OnigRegexHandle& detector, const std::string& text)
{
    // A pattern that was empty or failed to compile finds nothing.
    if (!detector)
        return false;
    MemorySubject subject(text.data(), int64_t(text.size()));
    const int64_t end = int64_t(text.size());
    return onigSearch(subject, detector, end, 0, end, nullptr) >= 0;
}

std::string jsonText(const Json::Value& object, const char* key)
{
    const Json::Value& value = object[key];
    return value.isString() ? value.asString() : std::string();
}

bool jsonFlag(const Json::Value& object, const char* key, bool fallback)
{
    const Json::Value& value = object[key];
    // Numbers are not taken as booleans: a JSON 1 gives the fallback.
    return value.isBool() ? value.asBool() : fallback;
}

QByteArray jsonTextList(const Json::Value& value)
{
    if (value.isString())
        return QByteArray::fromStdString(value.asString());
    if (!value.isArray())
        return QByteArray();
    QByteArray text;
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        // The comma is added before the element's type is checked, so an element without text
        // keeps its place: ["a", null, 3] gives "a,,3".
        if (i > 0)
            text += ',';
        const Json::Value& element = value[i];
        if (element.isString() || element.isNumeric() || element.isBool())
            text += QByteArray::fromStdString(element.asString());
    }
    return text;
}

} // namespace Lang
