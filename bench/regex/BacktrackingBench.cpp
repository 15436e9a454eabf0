// A failing match whose loop body has an empty alternative, a(b|)+d on "a", n "b" and "cd",
// searched through the subject callback beside the system's Oniguruma searching the same
// bytes, for n = 20, 22 and 24. A backtracker that retries the loop after each empty
// iteration doubles its time with every "b".

#include "regex/CallbackEncoding.h"
#include "regex/MemorySubject.h"
#include "regex/OnigCompile.h"
#include "regex/PatternSearch.h"
#include "regex/RegexLibrary.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char pattern[] = "a(b|)+d";

std::string subjectOf(int64_t count)
{
    return "a" + std::string(size_t(count), 'b') + "cd";
}

void backtrackThroughCallback(benchmark::State& state)
{
    initializeRegexLibrary();
    const std::string text = subjectOf(state.range(0));
    std::string error;
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern);
    OnigRegexHandle program = makeOnigRegex(begin, begin + sizeof pattern - 1, RegexOption::None,
                                            &CallbackEncodingUTF8, &regexSyntax, error);
    if (!program) {
        state.SkipWithError(error.c_str());
        return;
    }
    MemorySubject subject(text.data(), int64_t(text.size()));
    const int64_t end = int64_t(text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(onigSearch(subject, program, end, 0, end, nullptr));
}

void backtrackWithLibrary(benchmark::State& state)
{
    initializeRegexLibrary();
    const std::string text = subjectOf(state.range(0));
    const auto* begin = reinterpret_cast<const OnigUChar*>(pattern);
    OnigRegex regex = nullptr;
    OnigErrorInfo info{};
    if (onig_new(&regex, begin, begin + sizeof pattern - 1, ONIG_OPTION_NONE, ONIG_ENCODING_UTF8,
                 ONIG_SYNTAX_RUBY, &info) != ONIG_NORMAL) {
        state.SkipWithError("the library refused the pattern");
        return;
    }
    const auto* start = reinterpret_cast<const OnigUChar*>(text.data());
    const OnigUChar* end = start + text.size();
    for (auto _ : state)
        benchmark::DoNotOptimize(onig_search(regex, start, end, start, end, nullptr, ONIG_OPTION_NONE));
    onig_free(regex);
}

BENCHMARK(backtrackThroughCallback)->Arg(20)->Arg(22)->Arg(24)->Unit(benchmark::kMicrosecond);
BENCHMARK(backtrackWithLibrary)->Arg(20)->Arg(22)->Arg(24)->Unit(benchmark::kMicrosecond);

} // namespace
