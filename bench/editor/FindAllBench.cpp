// Find all through the engine's find (the request the search pane sends, every match selected)
// over 256 MiB of generated source-like UTF-8 text in memory, for three expressions with a
// PCRE2 form, and the same find on the callback matcher alone. Peers in the same binary on the
// same bytes held contiguously: PCRE2 JIT in UTF mode and the system's Oniguruma, each counting
// every match.
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "regex/Grep.h"
#include "regex/RegexLibrary.h"
#include "bench/regex/Pcre2JitPeer.h"
#include "support/HeadlessEngine.h"
#include "BenchApplication.h"

#include <oniguruma.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

constexpr int64_t TextSize = int64_t(256) << 20;

const char* const Patterns[] = {
    "[A-Z][a-z]+Event",
    "\\b\\w+ing\\b",
    "\"(?:[^\"\\\\\\n]|\\\\.)*\"",
};

// Lines of code-like words, some lines with an event name, a word in -ing or a string, about one
// word in twenty with letters beyond ASCII; lines of 1 to 16 words.
const std::string& text()
{
    static std::string s;
    if (!s.empty())
        return s;
    static const char* const words[] = {"void", "handle", "(", "int", "count", ")", "{", "}", "return", "buffer",
                                        "=", "x", ";", "if", "while", "value", "index", "next", "size", "data"};
    static const char* const rare[] = {"KeyEvent", "MouseEvent", "loading", "string", "\"a string\"",
                                       "\"esc\\\"aped\"", "padding"};
    static const char* const wide[] = {"gr\xc3\xb6\xc3\x9f" "e", "caf\xc3\xa9", "\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82",
                                       "\xe6\x97\xa5\xe6\x9c\xac", "Stra\xc3\x9f" "eEvent"};
    std::mt19937 random(11);
    s.reserve(size_t(TextSize) + 256);
    while (int64_t(s.size()) < TextSize) {
        const int count = 1 + int(random() % 16);
        s.append(size_t(random() % 3) * 4, ' ');
        for (int i = 0; i < count; ++i) {
            const uint32_t pick = random() % 100;
            s += pick < 5 ? wide[random() % std::size(wide)] : pick < 9 ? rare[random() % std::size(rare)]
                                                                        : words[random() % std::size(words)];
            s += ' ';
        }
        s += '\n';
    }
    s.resize(size_t(TextSize - 1));
    s += '\n';
    return s;
}

HeadlessEngine& engine()
{
    static std::unique_ptr<HeadlessEngine> made;
    if (!made) {
        ensureApplication();
        initializeRegexLibrary();
        made = std::make_unique<HeadlessEngine>();
        made->document()->SetCollectingUndo(false);
        const std::string& bytes = text();
        made->document()->InsertText(0, bytes.data(), int64_t(bytes.size()));
        made->document()->SetCollectingUndo(true);
    }
    return *made;
}

// range(0): the pattern; range(1): 1 with the block search (PCRE2 where there is a form), 0 on the
// callback matcher alone.
void editorFindAll(benchmark::State& state)
{
    HeadlessEngine& e = engine();
    e.SetBlockSearchAllowed(state.range(1) != 0);
    Grep grep;
    grep.text = QString::fromLatin1(Patterns[state.range(0)]);
    grep.options = Grep::Regex | Grep::CaseSensitive;
    grep.action = 2;
    int64_t matches = 0;
    for (auto _ : state) {
        e.send(Message::selectRange, 0, 0);
        grep.count = 0;
        matches = e.send(Message::replaceAll, QVariant::fromValue(SearchRequestRef{&grep})).toLongLong();
    }
    state.counters["matches"] = double(matches);
    state.counters["pcre2"] = e.LastFindUsedPcre2() ? 1 : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * TextSize);
    e.SetBlockSearchAllowed(true);
}

void pcre2JitPeer(benchmark::State& state)
{
    const std::string& s = text();
    const Pcre2JitPeer peer(Patterns[state.range(0)], PCRE2_UTF);
    if (!peer.ready()) {
        state.SkipWithError("PCRE2 refused the pattern");
        return;
    }
    int64_t matches = 0;
    for (auto _ : state)
        matches = peer.count(s);
    state.counters["matches"] = double(matches);
    state.SetBytesProcessed(int64_t(state.iterations()) * TextSize);
}

void onigurumaPeer(benchmark::State& state)
{
    const std::string& s = text();
    const std::string pattern = Patterns[state.range(0)];
    OnigRegex regex = nullptr;
    OnigErrorInfo info{};
    const auto* p = reinterpret_cast<const OnigUChar*>(pattern.data());
    if (onig_new(&regex, p, p + pattern.size(), ONIG_OPTION_NONE, ONIG_ENCODING_UTF8, ONIG_SYNTAX_ONIGURUMA, &info)
        != ONIG_NORMAL) {
        state.SkipWithError("Oniguruma refused the pattern");
        return;
    }
    OnigRegion* region = onig_region_new();
    const auto* start = reinterpret_cast<const OnigUChar*>(s.data());
    const OnigUChar* end = start + s.size();
    int64_t matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (size_t from = 0; from < s.size();) {
            const int r = onig_search(regex, start, end, start + from, end, region, ONIG_OPTION_NONE);
            if (r < 0)
                break;
            ++matches;
            from = size_t(region->end[0] > region->beg[0] ? region->end[0] : region->beg[0] + 1);
        }
    }
    state.counters["matches"] = double(matches);
    state.SetBytesProcessed(int64_t(state.iterations()) * TextSize);
    onig_region_free(region, 1);
    onig_free(regex);
}

} // namespace

BENCHMARK(editorFindAll)->ArgsProduct({{0, 1, 2}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(pcre2JitPeer)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(onigurumaPeer)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
