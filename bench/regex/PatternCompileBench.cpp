// Compile time of a grammar-sized rule set: 1,000 rules of the kinds language grammars hold,
// compiled by the engine and, beside it, by the system's Oniguruma with its Ruby syntax.

#include "regex/CallbackEncoding.h"
#include "regex/PatternCompiler.h"
#include "regex/RegexLibrary.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Builds the same 1,000 rules on every call, with no randomness, so both benchmarks compile
// identical input. The sixteen templates are used in turn. Those without %w or %v recur verbatim,
// so the set holds duplicates.
std::vector<std::string> generatedRules()
{
    static const char* const words[] = {"if", "else", "while", "for", "return", "class", "struct",
                                        "namespace", "template", "typename", "const", "static"};
    static const char* const templates[] = {
        "\\b(?:%w|%v|%w_%v)\\b",
        "\"(?:[^\"\\\\]|\\\\.)*\"",
        "'(?:[^'\\\\]|\\\\.)*'",
        "\\b0[xX]\\h+(?:[uU]?[lL]{0,2})\\b",
        "\\b\\d+(?:\\.\\d*)?(?:[eE][-+]?\\d+)?[fF]?\\b",
        "//.*$",
        "/\\*.*?\\*/",
        "(?<=\\.)%w\\b",
        "^\\s*#\\s*(?<directive>%w|%v)\\b",
        "(?<name>[A-Za-z_]\\w*)\\s*(?=\\()",
        "(?i:\\b%w\\b)",
        "\\b(%w)\\s+([A-Z]\\w*)\\s*(?:<[^>]*>)?\\s*[:{]",
        "[\\p{L}_][\\p{L}\\p{Nd}_]*",
        "\\s*(?:&&|\\|\\||[-+*/%]=?|<<=?|>>=?|[<>]=?|==|!=)\\s*",
        "(?<open>\\{)|(?<close>\\})",
        "^(\\s*)(%w)(?:\\s+(%v))?\\s*$",
    };
    std::vector<std::string> rules;
    for (int i = 0; rules.size() < 1000; ++i) {
        // The divisor follows the array, but the 12 and 16 below are literals: words holds twelve
        // entries, and i / 16 moves to the next word for %v once per pass over the templates. For
        // i = 16, template 0 gets w = "return" and v = "else2", giving
        // \b(?:return|else2|return_else2)\b.
        std::string rule = templates[size_t(i) % (sizeof templates / sizeof templates[0])];
        const std::string w = words[size_t(i) % 12];
        const std::string v = std::string(words[size_t(i / 16) % 12]) + std::to_string(i % 7);
        // Replaces until no placeholder is left; this ends because no word contains a percent
        // sign.
        for (size_t at; (at = rule.find("%w")) != std::string::npos;)
            rule.replace(at, 2, w);
        for (size_t at; (at = rule.find("%v")) != std::string::npos;)
            rule.replace(at, 2, v);
        rules.push_back(rule);
    }
    return rules;
}

void EngineCompilesGrammar(benchmark::State& state)
{
    // Setup and rule generation stay outside the timed loop.
    initializeRegexLibrary();
    const std::vector<std::string> rules = generatedRules();
    for (auto _ : state) {
        for (const std::string& rule : rules) {
            PatternFailure failure;
            const auto* begin = reinterpret_cast<const uint8_t*>(rule.data());
            auto program = compilePatternProgram(begin, begin + rule.size(),
                                                 RegexOption::CaptureGroup | RegexOption::NewlineCrLf,
                                                 CallbackEncodingUTF8, regexSyntax, failure);
            // A refused rule marks the run as failed, with the rule's own text as the message.
            if (!program)
                state.SkipWithError(rule.c_str());
            benchmark::DoNotOptimize(program);
        }
    }
    // Items are rules, so the reported rate is rules compiled per second, not whole sets.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rules.size()));
}
BENCHMARK(EngineCompilesGrammar)->Unit(benchmark::kMillisecond);

void LibraryCompilesGrammar(benchmark::State& state)
{
    initializeRegexLibrary();
    const std::vector<std::string> rules = generatedRules();
    for (auto _ : state) {
        for (const std::string& rule : rules) {
            // Starts null, so the unconditional onig_free below is also valid after a failed
            // onig_new.
            OnigRegex regex = nullptr;
            OnigErrorInfo info{};
            const auto* begin = reinterpret_cast<const OnigUChar*>(rule.data());
            const int r = onig_new(&regex, begin, begin + rule.size(), ONIG_OPTION_CAPTURE_GROUP,
                                   ONIG_ENCODING_UTF8, ONIG_SYNTAX_RUBY, &info);
            if (r != ONIG_NORMAL)
                state.SkipWithError(rule.c_str());
            // Each regex is freed inside the timed loop, so the figure includes releasing it and
            // memory does not grow with the iterations.
            onig_free(regex);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rules.size()));
}
BENCHMARK(LibraryCompilesGrammar)->Unit(benchmark::kMillisecond);

} // namespace
