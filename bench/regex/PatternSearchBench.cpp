// Searching a large text through the subject callback, beside the system's Oniguruma searching
// the same bytes in contiguous memory, for three kinds of pattern: one that begins with a
// literal (skip-table search), one without any literal (first-byte map), a word ignoring case
// (folded comparison) and a word ending (attempts at every start). The only match lies at the
// very end, so every search crosses the whole text. VELM_SEARCH_BENCH_MB sets the text size (default 1024).

#include "regex/CallbackEncoding.h"
#include "regex/MemorySubject.h"
#include "regex/OnigCompile.h"
#include "regex/PatternSearch.h"
#include "regex/RegexLibrary.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace {

const std::string& searchedText()
{
    static const std::string bytes = [] {
        const char* megabytes = std::getenv("VELM_SEARCH_BENCH_MB");
        const size_t size = size_t(megabytes && std::atoi(megabytes) > 0 ? std::atoi(megabytes) : 1024) << 20;
        static const char* const words[] = {"the", "search", "of", "a", "pattern", "needs", "every", "byte",
                                            "once", "line", "editor", "text", "Buffer", "position", "2048",
                                            "17", "value", "nee", "dle", "caf\xC3\xA9"};
        std::mt19937 random(42);
        std::string block;
        while (block.size() < (1u << 20)) {
            block += words[random() % 20];
            block += random() % 12 == 0 ? '\n' : ' ';
        }
        std::string all;
        all.reserve(size + 64);
        while (all.size() + block.size() <= size)
            all += block;
        all += "needle42 3.5e7 NeEdLe ending";
        return all;
    }();
    return bytes;
}

struct PatternCase {
    const char* pattern;
    RegexOptions options;
};

const PatternCase cases[] = {
    {"needle\\d+", 0},               // (a) literal prefix
    {"[0-9]+[.][0-9]+e[0-9]", 0},    // (b) no literal: first-byte map
    {"needle", RegexOption::IgnoreCase}, // (c) a word ignoring case
    {"\\b\\w+ing\\b", 0},              // (d) a word ending: an attempt at every word start
};

// Searches case state.range(0) through the callback; a non-zero budget is set on the subject
// and never exhausted, so only the counting of steps costs.
void searchWithBudget(benchmark::State& state, int64_t stepBudget)
{
    initializeRegexLibrary();
    const PatternCase& c = cases[state.range(0)];
    const std::string& bytes = searchedText();
    std::string error;
    const std::string pattern = c.pattern;
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    OnigRegexHandle program = makeOnigRegex(begin, begin + pattern.size(), c.options, &CallbackEncodingUTF8,
                                            &regexSyntax, error);
    MemorySubject subject(bytes.data(), int64_t(bytes.size()));
    subject.stepBudget = stepBudget;
    const int64_t end = int64_t(bytes.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(onigSearch(subject, program, end, 0, end, nullptr));
    state.SetBytesProcessed(int64_t(state.iterations()) * end);
    state.SetLabel(c.pattern);
}

void searchThroughCallback(benchmark::State& state)
{
    searchWithBudget(state, 0);
}

// The same searches with a step budget: the price of counting the steps.
void searchWithStepBudget(benchmark::State& state)
{
    searchWithBudget(state, INT64_MAX / 2);
}

void searchWithLibrary(benchmark::State& state)
{
    initializeRegexLibrary();
    const PatternCase& c = cases[state.range(0)];
    const std::string& bytes = searchedText();
    const std::string pattern = c.pattern;
    const auto* begin = reinterpret_cast<const OnigUChar*>(pattern.data());
    OnigRegex regex = nullptr;
    OnigErrorInfo info{};
    const OnigOptionType options = (c.options & RegexOption::IgnoreCase) != 0 ? ONIG_OPTION_IGNORECASE : ONIG_OPTION_NONE;
    if (onig_new(&regex, begin, begin + pattern.size(), options, ONIG_ENCODING_UTF8, ONIG_SYNTAX_ONIGURUMA, &info) != ONIG_NORMAL) {
        state.SkipWithError("the library refused the pattern");
        return;
    }
    const auto* start = reinterpret_cast<const OnigUChar*>(bytes.data());
    const OnigUChar* end = start + bytes.size();
    for (auto _ : state)
        benchmark::DoNotOptimize(onig_search(regex, start, end, start, end, nullptr, ONIG_OPTION_NONE));
    onig_free(regex);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.SetLabel(c.pattern);
}

BENCHMARK(searchThroughCallback)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(searchWithStepBudget)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(searchWithLibrary)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
