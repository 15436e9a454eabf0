// Counting every match of three patterns over generated source-like text (16 MiB, and
// VELM_REGEX_BENCH_MB, 1024, for the large figure), in US-ASCII and in UTF-8 with some non-ASCII
// words among the ASCII ones: the block search (PCRE2 JIT over the blocks, the callback matcher
// deciding each match), the callback matcher's own search, and, measured in the same binary on
// the same bytes, PCRE2 JIT (in UTF mode for UTF-8) and the system's Oniguruma searching the
// pattern itself in contiguous memory.
#include "regex/BlockRegexSearch.h"
#include "regex/CallbackEncoding.h"
#include "regex/MemorySubject.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternSearch.h"
#include "regex/RegexLibrary.h"

#include "bench/regex/Pcre2JitPeer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>

namespace {

const char* const Patterns[] = {
    "[A-Z][a-z]+Event",
    "\\b\\w+ing\\b",
    "\"(?:[^\"\\\\\\n]|\\\\.)*\"",
    "[A-Z][a-z]+Xyzzy", // found nowhere: a backward search reads the whole text
};

// The text: US-ASCII, or UTF-8 where about one word in six is one with letters beyond ASCII
// (accented Latin, Greek, CJK) or a string holding them.
const std::string& text(int64_t megabytes, bool utf8)
{
    static std::map<std::pair<int64_t, bool>, std::string> texts;
    std::string& s = texts[{megabytes, utf8}];
    if (s.empty()) {
        static const char* const words[] = {"void", "handleKeyEvent", "(", "int", "count", ")", "{", "}", "return",
                                            "\"a string\"", "\"esc\\\"aped\"", "loading", "MouseEvent", "string",
                                            "buffer", "=", "x", ";", "thing", "Event", "if", "while", "padding"};
        static const char* const wide[] = {"gr\xc3\xb6\xc3\x9f" "e", "na\xc3\xafve", "caf\xc3\xa9", "\xc3\x9c" "berlaufing",
                                           "\"\xc3\xb1" "and\xc3\xba\"", "\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82",
                                           "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "Stra\xc3\x9f" "eEvent",
                                           "\xc3\x89v\xc3\xa9nement"};
        std::mt19937 random(5);
        const size_t size = size_t(megabytes) << 20;
        s.reserve(size + 64);
        while (s.size() < size) {
            if (utf8 && random() % 6 == 0)
                s += wide[random() % (sizeof wide / sizeof *wide)];
            else
                s += words[random() % (sizeof words / sizeof *words)];
            s += random() % 9 == 0 ? "\n    " : " ";
        }
        // Cut at a character boundary.
        size_t cut = size;
        while (cut > 0 && (uint8_t(s[cut]) & 0xC0) == 0x80)
            --cut;
        s.resize(cut);
        s.resize(size, ' ');
    }
    return s;
}

// range(2): 0 for US-ASCII text searched as US-ASCII, 1 for UTF-8 text searched as UTF-8, 2 for
// US-ASCII text searched as UTF-8 (a document of plain source in the editor's default encoding).
bool utf8Of(benchmark::State& state)
{
    return state.range(2) != 0;
}

const CallbackEncoding* encodingOf(benchmark::State& state)
{
    return utf8Of(state) ? &CallbackEncodingUTF8 : &CallbackEncodingASCII;
}

int64_t bigMegabytes()
{
    const char* mb = std::getenv("VELM_REGEX_BENCH_MB");
    return mb && std::atoll(mb) > 0 ? std::atoll(mb) : 1024;
}

int64_t megabytesOf(benchmark::State& state)
{
    return state.range(1) == 0 ? 16 : bigMegabytes();
}

const std::string& textOf(benchmark::State& state)
{
    return text(megabytesOf(state), state.range(2) == 1);
}

// Blocks of 256 KiB, as the large-file store reads them.
class Blocks : public TextBlocks
{
public:
    explicit Blocks(const std::string& s) : bytes(s) {}
    const char* BlockAt(int64_t pos, int64_t& start, int64_t& end) override
    {
        static const char zero = 0;
        if (pos < 0 || pos >= int64_t(bytes.size())) {
            start = pos;
            end = pos + 1;
            return &zero;
        }
        start = pos & ~(BlockBytes - 1);
        end = std::min<int64_t>(start + BlockBytes, int64_t(bytes.size()));
        return bytes.data() + start;
    }
    const std::string& bytes;
    static constexpr int64_t BlockBytes = int64_t(256) << 10;
};

template <class Search>
int64_t countMatches(int64_t size, Search&& search)
{
    int64_t count = 0;
    for (int64_t from = 0; from <= size;) {
        int64_t matchEnd = 0;
        const int64_t at = search(from, matchEnd);
        if (at < 0)
            break;
        ++count;
        from = matchEnd > at ? matchEnd : at + 1;
    }
    return count;
}

void finish(benchmark::State& state, int64_t size, int64_t count)
{
    state.counters["matches"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    static const char* const kinds[] = {" US-ASCII", " UTF-8", " US-ASCII text as UTF-8"};
    state.SetLabel(std::string(Patterns[state.range(0)]) + kinds[state.range(2)]);
}

// The text of a run, the block search of its pattern, and what searching it needs; skips the run
// when a form is needed and the pattern has none.
struct BlockSearchRun {
    BlockSearchRun(benchmark::State& state, bool needsForm)
        : text(textOf(state)), subject(text.data(), int64_t(text.size())),
          blocks(text), size(int64_t(text.size()))
    {
        initializeRegexLibrary();
        std::string error;
        search = BlockRegexSearch::create(Patterns[state.range(0)], 0, encodingOf(state), error);
        ready = search && (!needsForm || search->hasPcre2());
        if (!ready)
            state.SkipWithError("no PCRE2 form");
    }

    const std::string& text;
    MemorySubject subject;
    Blocks blocks;
    const int64_t size;
    OnigRegion64* region = threadOnigRegion();
    BlockRegexSearchHandle search;
    bool ready = false;
};

void blockSearch(benchmark::State& state)
{
    BlockSearchRun run(state, true);
    if (!run.ready)
        return;
    int64_t count = 0;
    for (auto _ : state) {
        count = countMatches(run.size, [&](int64_t from, int64_t& matchEnd) {
            const int64_t at = run.search->search(run.subject, run.blocks, run.size, from, run.size, run.region);
            matchEnd = at >= 0 ? onigRegionEnd(run.region, 0) : 0;
            return at;
        });
    }
    finish(state, run.size, count);
}

void callbackSearch(benchmark::State& state)
{
    initializeRegexLibrary();
    const std::string& s = textOf(state);
    std::string error;
    const std::string pattern = Patterns[state.range(0)];
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    const OnigRegexHandle program = makeOnigRegex(begin, begin + pattern.size(), 0, encodingOf(state), &regexSyntax, error);
    MemorySubject subject(s.data(), int64_t(s.size()));
    OnigRegion64* region = threadOnigRegion();
    const int64_t size = int64_t(s.size());
    int64_t count = 0;
    for (auto _ : state) {
        count = countMatches(size, [&](int64_t from, int64_t& matchEnd) {
            const int64_t at = onigSearch(subject, program, size, from, size, region);
            matchEnd = at >= 0 ? onigRegionEnd(region, 0) : 0;
            return at;
        });
    }
    finish(state, size, count);
}

// unicodeWords: \w, \b and the POSIX classes mean the Unicode ones (UCP), as in the searches
// compiled for UTF-8.
void pcre2Peer(benchmark::State& state, bool unicodeWords)
{
    const std::string& s = textOf(state);
    // UTF mode for UTF-8 (JIT matching checks no subject; the text is well-formed).
    const uint32_t options = (utf8Of(state) ? PCRE2_UTF : 0u) | (unicodeWords ? PCRE2_UCP : 0u);
    const Pcre2JitPeer peer(Patterns[state.range(0)], options);
    if (!peer.ready()) {
        state.SkipWithError("PCRE2 refused the pattern");
        return;
    }
    int64_t count = 0;
    for (auto _ : state)
        count = peer.count(s);
    finish(state, int64_t(s.size()), count);
}

// PCRE2 as it is mostly used, with ASCII words also in UTF mode; on the UTF-8 text \w+ then finds
// other words than the searches compiled for UTF-8 (in "Überlaufing" it starts after the Ü).
void pcre2JitPeer(benchmark::State& state)
{
    pcre2Peer(state, false);
}

// PCRE2 finding the Unicode words the searches compiled for UTF-8 find.
void pcre2JitUnicodeWordsPeer(benchmark::State& state)
{
    pcre2Peer(state, true);
}

void onigurumaPeer(benchmark::State& state)
{
    initializeRegexLibrary();
    const std::string& s = textOf(state);
    const std::string pattern = Patterns[state.range(0)];
    OnigRegex regex = nullptr;
    OnigErrorInfo info{};
    const auto* p = reinterpret_cast<const OnigUChar*>(pattern.data());
    if (onig_new(&regex, p, p + pattern.size(), ONIG_OPTION_NONE, utf8Of(state) ? ONIG_ENCODING_UTF8 : ONIG_ENCODING_ASCII,
                 ONIG_SYNTAX_ONIGURUMA, &info)
        != ONIG_NORMAL) {
        state.SkipWithError("the library refused the pattern");
        return;
    }
    OnigRegion* region = onig_region_new();
    const auto* start = reinterpret_cast<const OnigUChar*>(s.data());
    const OnigUChar* end = start + s.size();
    const int64_t size = int64_t(s.size());
    int64_t count = 0;
    for (auto _ : state) {
        count = countMatches(size, [&](int64_t from, int64_t& matchEnd) -> int64_t {
            const int r = onig_search(regex, start, end, start + from, end, region, ONIG_OPTION_NONE);
            if (r < 0)
                return -1;
            matchEnd = region->end[0];
            return r;
        });
    }
    onig_region_free(region, 1);
    onig_free(regex);
    finish(state, size, count);
}

// ---- Backward search ----
// Every match start walked back from the end of the 16 MiB text, one backward search each, as
// find previous walks them (with the pattern found nowhere, one search over the whole text):
// the block search (PCRE2 JIT windows; in UTF-8 over checked well-formed stretches) against the
// callback matcher's own backward search, for each text and encoding (range(2), as above).
// pcre2JitPeer is the forward peer on the same bytes.
// throughBlocks: the block search; otherwise the callback matcher's search with its program.
void backwardSearch(benchmark::State& state, bool throughBlocks)
{
    BlockSearchRun run(state, throughBlocks);
    if (!run.ready)
        return;
    int64_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (int64_t from = run.size; from >= 0; ++count) {
            const int64_t at = throughBlocks
                ? run.search->search(run.subject, run.blocks, run.size, from, 0, run.region)
                : onigSearch(run.subject, run.search->program(), run.size, from, 0, run.region);
            if (at < 0)
                break;
            from = at - 1;
        }
    }
    finish(state, run.size, count);
}

} // namespace

// range(0): the pattern; range(1): 0 for 16 MiB, 1 for the large text; range(2): text and encoding
// (utf8Of).
BENCHMARK(blockSearch)->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(callbackSearch)->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pcre2JitPeer)->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pcre2JitUnicodeWordsPeer)->ArgsProduct({{1}, {0, 1}, {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(onigurumaPeer)->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();
// ---- Backward search ----
BENCHMARK_CAPTURE(backwardSearch, blocks, true)->ArgsProduct({{0, 1, 2, 3}, {0}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(backwardSearch, callback, false)->ArgsProduct({{0, 1, 2, 3}, {0}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pcre2JitPeer)->ArgsProduct({{3}, {0}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();
