// Plain-text search through the literal kernels over 1 GiB of prose-like text, for needles
// whose first byte is rare and common, case-sensitive and not, beside memmem on the same
// buffer. The needle sits at the very end, so every search scans the whole buffer.
#include "document/LiteralSearch.h"

#include <QTextCodec>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

namespace {

constexpr size_t TextSize = size_t(1) << 30;

const std::string& text()
{
    static const std::string bytes = [] {
        static const char* const words[] = {"the", "of", "and", "to", "in", "is", "that", "for",
                                            "it", "as", "was", "with", "be", "by", "on", "not",
                                            "he", "this", "are", "or", "his", "from", "at",
                                            "which", "but", "have", "an", "had", "they", "you",
                                            "were", "their", "one", "all", "we", "can", "her",
                                            "has", "there", "been", "if", "more", "when", "will",
                                            "would", "who", "so", "no", "Search", "Buffer"};
        std::string s;
        s.reserve(TextSize + 64);
        std::mt19937 random(7);
        while (s.size() < TextSize - 64) {
            s += words[random() % (sizeof words / sizeof *words)];
            s += random() % 12 == 0 ? ".\n" : " ";
        }
        s.resize(TextSize - 32, ' ');
        return s;
    }();
    return bytes;
}

// The text with `needle` appended, built once per needle.
const std::string& textEndingWith(const std::string& needle)
{
    static std::string last;
    static std::string current;
    if (needle != last) {
        current = text();
        current.resize(TextSize - 32);
        current += needle;
        current.resize(TextSize, ' ');
        last = needle;
    }
    return current;
}

const char* needleOf(int kind)
{
    switch (kind) {
    case 0: return "Qzxv";             // rare first byte, short
    case 1: return "e wombat";         // common first byte, short
    case 2: return "Quixotic wombats"; // rare first byte, 16 bytes: the skipping kernel
    default: return "the wombat tree";  // common first byte, 15 bytes
    }
}

void literalKernels(benchmark::State& state)
{
    const std::string needle = needleOf(int(state.range(0)));
    const bool caseSensitive = state.range(1) != 0;
    const std::string& bytes = textEndingWith(needle);
    const AsisPatternHandle pattern = AsisPattern::create(
        QTextCodec::codecForName("UTF-8"), QByteArray::fromStdString(needle), caseSensitive);
    LiteralSearch::ByteRangeSource source(bytes.data(), int64_t(bytes.size()));
    int64_t found = -1;
    for (auto _ : state) {
        found = LiteralSearch::findLiteral(source, *pattern, 0, int64_t(bytes.size()));
        benchmark::DoNotOptimize(found);
    }
    if (found != int64_t(TextSize - 32))
        state.SkipWithError("needle not found at the end");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.SetLabel(needle + (caseSensitive ? "" : " (ignoring case)"));
}
BENCHMARK(literalKernels)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void memmemPeer(benchmark::State& state)
{
    const std::string needle = needleOf(int(state.range(0)));
    const std::string& bytes = textEndingWith(needle);
    const void* found = nullptr;
    for (auto _ : state) {
        found = memmem(bytes.data(), bytes.size(), needle.data(), needle.size());
        benchmark::DoNotOptimize(found);
    }
    if (found != bytes.data() + (TextSize - 32))
        state.SkipWithError("needle not found at the end");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.SetLabel(needle);
}
BENCHMARK(memmemPeer)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
