#pragma once
// Compiling the patterns of grammars and companion rule files, and the small readers those
// files share.

#include "regex/DeluxeRegex.h"
#include "regex/OnigCompile.h"

#include <QByteArray>

#include <map>
#include <string>

struct MatchSubject;
namespace Json {
class Value;
}

namespace Lang {

// Named pattern fragments a pattern calls with \g<name> (or reads back with \k<name>).
using RefMap = std::map<std::string, std::string>;

// The options every grammar and companion-file pattern is compiled with: plain groups capture
// beside named ones, and CR LF is one line end.
constexpr RegexOptions RulePatternOptions = 0x8100;

// Bounds on one match of a grammar or companion-file pattern: installed patterns can backtrack
// without end, and a match that reaches a bound counts as no match.
constexpr uint32_t RulePcreMatchLimit = 1000000;
constexpr uint32_t RulePcreDepthLimit = 10000;
// The same bound for the callback matcher, in its steps.
constexpr int64_t RuleStepBudget = 100000;

// Puts the bounds on the matches made with subject: its JIT context's match context for PCRE2,
// its step budget for the callback matcher.
// Whoever matches rule patterns on a subject calls this once after creating it.
void limitRuleMatches(MatchSubject& subject);

// Reads a "refs" array of {"name", "match"} objects; other elements are skipped.
RefMap readRefs(const Json::Value& refs);

// The pattern preceded by "(?<name>definition){0}" for every fragment it calls, directly or
// through other fragments, each defined once.
std::string injectRefDefinitions(const std::string& pattern, const RefMap& refs);

// Null for an empty pattern; else the pattern compiled for US-ASCII text, or for UTF-8 when
// that fails; null when neither compiles.
DeluxeRegexHandle createRuleRegex(const std::string& pattern, RegexOptions options);
// createRuleRegex after the fragments the pattern calls were injected.
DeluxeRegexHandle makeRuleRegex(const std::string& pattern, const RefMap& refs, RegexOptions options);
// The same for a pattern run only on the callback matcher (searches of texts in memory).
OnigRegexHandle makeDetectorRegex(const std::string& pattern, RegexOptions options);

// Whether a detector finds a match anywhere in text.
bool detectorFinds(const OnigRegexHandle& detector, const std::string& text);

// The string under key of a JSON object; empty when it is no string.
std::string jsonText(const Json::Value& object, const char* key);
// The boolean under key of a JSON object; fallback when it is no boolean.
bool jsonFlag(const Json::Value& object, const char* key, bool fallback);

// A string gives its text, an array its elements' texts joined with ","; anything else is empty.
QByteArray jsonTextList(const Json::Value& value);

} // namespace Lang
