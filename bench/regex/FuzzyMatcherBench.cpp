// Ranking a command palette: every command name is scored again on each keystroke, so one
// pass over 10,000 names must stay well inside a frame (goal: under 5 ms).
#include "regex/FuzzyMatcher.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int commandCount = 10000;

// Command names shaped like a palette's: "Area: Verb Object Detail" titles and "velm::camelCase"
// identifiers, from a fixed seed so that runs compare.
const std::vector<std::string>& commandNames()
{
    static const std::vector<std::string> names = [] {
        const char* areas[] = {"File", "Edit", "View", "Search", "Selection", "Go", "Terminal", "Git", "Window", "Help"};
        const char* verbs[] = {"Toggle", "Open", "Close", "Find", "Replace", "Go To", "Fold", "Unfold", "Copy", "Paste",
                               "Duplicate", "Delete", "Insert", "Sort", "Reveal", "Split", "Focus", "Run", "Show", "Hide"};
        const char* objects[] = {"Line", "Comment", "Block", "Word", "Selection", "Editor", "Group", "Panel", "Terminal",
                                 "Bookmark", "Cursor", "Tab", "File", "Symbol", "Definition", "Reference", "Output"};
        const char* details[] = {"", "", " Above", " Below", " in Files", " to Clipboard", " Next", " Previous",
                                 " All", " (Regex)", " and Save", " in Side Group"};
        std::mt19937 random(12345);
        auto pick = [&random](const auto& list) {
            return std::string(list[random() % (sizeof(list) / sizeof(list[0]))]);
        };
        std::vector<std::string> result;
        result.reserve(commandCount);
        while (result.size() < size_t(commandCount)) {
            const std::string verb = pick(verbs);
            const std::string object = pick(objects);
            if (random() % 3 == 0) {
                std::string id = "velm::" + verb + object + pick(details);
                id[6] = char(std::tolower(static_cast<unsigned char>(id[6])));
                id.erase(std::remove_if(id.begin() + 6, id.end(),
                                        [](char c) { return c == ' ' || c == '(' || c == ')'; }),
                         id.end());
                result.push_back(id);
            } else {
                result.push_back(pick(areas) + ": " + verb + " " + object + pick(details));
            }
        }
        return result;
    }();
    return names;
}

// What the user has typed after each keystroke.
const char* const typed[] = {"t", "tg", "tgl", "tglc", "tglcom", "togglecomment"};

// The palette's path: names held as QString, ranked by score().
void scorePaletteNames(benchmark::State& state)
{
    QStringList names;
    for (const std::string& name : commandNames())
        names.append(QString::fromStdString(name));
    FuzzyMatcher matcher(typed[state.range(0)], FuzzyMatcher::Palette);
    int64_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const QString& name : names) {
            const double score = matcher.score(name);
            matched += score > 0;
            benchmark::DoNotOptimize(score);
        }
    }
    state.counters["matched"] = double(matched);
    state.SetLabel(typed[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * commandCount);
}
BENCHMARK(scorePaletteNames)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// The byte-wise path: 7-bit names matched without conversion.
void matchNamesByteWise(benchmark::State& state)
{
    const std::vector<std::string>& names = commandNames();
    FuzzyMatcher matcher(typed[state.range(0)], FuzzyMatcher::Palette);
    for (auto _ : state) {
        for (const std::string& name : names)
            benchmark::DoNotOptimize(matcher.match(name));
    }
    state.SetLabel(typed[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * commandCount);
}
BENCHMARK(matchNamesByteWise)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// One very long candidate full of the pattern's letters (a minified file's single line): the
// placement search is bounded, so the cost should stay near one linear pass over the text.
const std::string& longCandidate()
{
    static const std::string text = [] {
        std::string t;
        t.reserve(size_t(1) << 20);
        while (t.size() < (size_t(1) << 20))
            t += "aXbYcZ_";
        return t;
    }();
    return text;
}

void matchLongCandidate(benchmark::State& state)
{
    const char* patterns[] = {"abc", "abcabcabcabcabcabc"};
    FuzzyMatcher matcher(patterns[state.range(0)], FuzzyMatcher::Lists);
    for (auto _ : state)
        benchmark::DoNotOptimize(matcher.match(longCandidate()));
    state.SetLabel(patterns[state.range(0)]);
    state.SetBytesProcessed(state.iterations() * int64_t(longCandidate().size()));
}
BENCHMARK(matchLongCandidate)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// The peer: one case-folding pass over the same text, the least any matcher must do.
void lowerCasePassPeer(benchmark::State& state)
{
    const std::string& text = longCandidate();
    for (auto _ : state) {
        unsigned sum = 0;
        for (const char c : text)
            sum += unsigned(std::tolower(static_cast<unsigned char>(c)));
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(lowerCasePassPeer)->Unit(benchmark::kMicrosecond);

} // namespace
