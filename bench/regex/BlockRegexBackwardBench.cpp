// Backward searches over 16 MiB of generated source-like text held in 256 KiB blocks: every
// match start walked from the end as find previous walks them, and one search from the end for
// a pattern that matches nowhere (the whole text read backwards). The block search (PCRE2 JIT
// windows, the callback matcher confirming the answer) against the callback matcher's own
// backward search, and PCRE2 JIT searching the same bytes forwards as the peer, in this binary.
#include "regex/BlockRegexSearch.h"
#include "regex/CallbackEncoding.h"
#include "regex/MemorySubject.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternSearch.h"
#include "regex/RegexLibrary.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

const char* const Patterns[] = {
    "[A-Z][a-z]+Event",
    "\\b\\w+ing\\b",
    "\"(?:[^\"\\\\\\n]|\\\\.)*\"",
    "[A-Z][a-z]+Xyzzy", // matches nowhere
};
constexpr int NoMatch = 3;

const std::string& sourceText()
{
    static const std::string s = [] {
        static const char* const tokens[] = {"auto", "onKeyEvent", "(", "size_t", "n", ")", "{", "}", "break",
                                             "\"text\"", "\"q\\\"uote\"", "reading", "FocusEvent", "name",
                                             "value", "=", "y", ";", "nothing", "Event", "for", "switch", "spacing"};
        std::mt19937 random(11);
        std::string text;
        const size_t size = size_t(16) << 20;
        text.reserve(size + 64);
        while (text.size() < size) {
            text += tokens[random() % (sizeof tokens / sizeof *tokens)];
            text += random() % 7 == 0 ? "\n  " : " ";
        }
        text.resize(size);
        return text;
    }();
    return s;
}

// 256 KiB blocks, as the large-file store reads its file.
class FileBlocks : public TextBlocks
{
public:
    explicit FileBlocks(const std::string& s) : bytes(s) {}
    const char* BlockAt(int64_t pos, int64_t& start, int64_t& end) override
    {
        static const char zero = 0;
        if (pos < 0 || pos >= int64_t(bytes.size())) {
            start = pos;
            end = pos + 1;
            return &zero;
        }
        start = pos & ~(Size - 1);
        end = std::min<int64_t>(start + Size, int64_t(bytes.size()));
        return bytes.data() + start;
    }

private:
    const std::string& bytes;
    static constexpr int64_t Size = int64_t(256) << 10;
};

// Every match start from the end back to 0, one backward search each; a pattern without a match
// makes this one search over the whole text.
template <class Search>
int64_t walkBackwards(int64_t size, Search&& search)
{
    int64_t count = 0;
    for (int64_t from = size; from >= 0;) {
        const int64_t at = search(from);
        if (at < 0)
            break;
        ++count;
        from = at - 1;
    }
    return count;
}

void report(benchmark::State& state, int64_t count)
{
    state.counters["matches"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sourceText().size()));
    state.SetLabel(Patterns[state.range(0)]);
}

OnigRegexHandle callbackProgram(const std::string& pattern)
{
    std::string error;
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    return makeOnigRegex(begin, begin + pattern.size(), 0, &CallbackEncodingASCII, &regexSyntax, error);
}

void backwardBlockSearch(benchmark::State& state)
{
    initializeRegexLibrary();
    const std::string& s = sourceText();
    std::string error;
    const BlockRegexSearchHandle search =
        BlockRegexSearch::create(Patterns[state.range(0)], 0, &CallbackEncodingASCII, error);
    if (!search || !search->hasPcre2()) {
        state.SkipWithError("no PCRE2 form");
        return;
    }
    MemorySubject subject(s.data(), int64_t(s.size()));
    FileBlocks blocks(s);
    OnigRegion64* region = threadOnigRegion();
    const int64_t size = int64_t(s.size());
    int64_t count = 0;
    for (auto _ : state)
        count = walkBackwards(size, [&](int64_t from) { return search->search(subject, blocks, size, from, 0, region); });
    report(state, count);
}

void backwardCallbackSearch(benchmark::State& state)
{
    initializeRegexLibrary();
    const std::string& s = sourceText();
    const OnigRegexHandle program = callbackProgram(Patterns[state.range(0)]);
    MemorySubject subject(s.data(), int64_t(s.size()));
    OnigRegion64* region = threadOnigRegion();
    const int64_t size = int64_t(s.size());
    int64_t count = 0;
    for (auto _ : state)
        count = walkBackwards(size, [&](int64_t from) { return onigSearch(subject, program, size, from, 0, region); });
    report(state, count);
}

// PCRE2 JIT finding every match start forwards (a search again from each start + 1), the same
// starts the backward walk visits.
void forwardPcre2JitPeer(benchmark::State& state)
{
    const std::string& s = sourceText();
    const std::string pattern = Patterns[state.range(0)];
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0, &errorCode,
                                     &errorOffset, nullptr);
    if (!code || pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0) {
        state.SkipWithError("PCRE2 refused the pattern");
        pcre2_code_free(code);
        return;
    }
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(s.data());
    const PCRE2_SIZE size = s.size();
    int64_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (PCRE2_SIZE from = 0; from <= size; ++count) {
            if (pcre2_jit_match(code, subject, size, from, 0, data, nullptr) < 0)
                break;
            from = pcre2_get_ovector_pointer(data)[0] + 1;
        }
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    report(state, count);
}

} // namespace

// range(0): the pattern (3 matches nowhere).
BENCHMARK(backwardBlockSearch)->DenseRange(0, NoMatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(backwardCallbackSearch)->DenseRange(0, NoMatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(forwardPcre2JitPeer)->DenseRange(0, NoMatch)->Unit(benchmark::kMillisecond)->UseRealTime();
