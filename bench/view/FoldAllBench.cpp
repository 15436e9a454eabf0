// Folding and unfolding everything in a text of 20,000 blocks (10,000 functions, each with one
// nested block) through the engine's fold messages, with the display lines hiding the bodies.
//
// Peer, in the same binary: listing the same fold ranges from the analyzer alone, the least a
// fold-all must read.
#include "LayoutBenchSetup.h"
#include "document/FoldAnalyzerInterface.h"
#include "editor/EngineMessages.h"
#include "support/FixedAnalyzer.h"
#include "view/DisplayLines.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int Functions = 10000;

// The fold ranges of the generated text, sorted by body start.
class BlockFolds : public FixedAnalyzer<FoldAnalyzer>
{
public:
    // Binary search finds the first range whose body starts at or after start, and the walk stops
    // once a body starts past end, which is itself included. A range that opens before start is
    // left out even if it reaches into the span. Filter 0 takes every level; otherwise the low 14
    // bits of the level must equal the filter, so 0x20 matches a filter of 32.
    void foldRangesBetween(int64_t start, int64_t end, int32_t filter, std::vector<FoldRange>& out) override
    {
        out.clear();
        auto it = std::lower_bound(ranges.begin(), ranges.end(), start,
                                   [](const FoldRange& range, int64_t at) { return range.bodyStart < at; });
        for (; it != ranges.end() && it->bodyStart <= end; ++it)
            if (filter == 0 || (it->level & 0x3FFF) == uint32_t(filter))
                out.push_back(*it);
    }
    // Must be sorted by bodyStart before a lookup, since the binary search relies on it.
    std::vector<FoldRange> ranges;
};

struct FoldAllFixture
{
    FoldAllFixture() : engine(text())
    {
        auto folds = std::make_unique<BlockFolds>();
        const std::string& source = text();
        // Offsets of the braces still open; a closing brace pairs with the last one, which gives
        // the nesting.
        std::vector<size_t> opens;
        for (size_t at = 0; at < source.size(); ++at) {
            if (source[at] == '{') {
                opens.push_back(at);
            } else if (source[at] == '}') {
                FoldRange range;
                range.bodyStart = int64_t(opens.back());
                // The block starts at the beginning of the line that holds the brace. In the first
                // function the nested brace is at 35 and its line starts at 20, so blockStart is
                // 20 and bodyStart 35. With no line end before it, rfind gives npos and adding 1
                // wraps to 0.
                range.blockStart = int64_t(source.rfind('\n', opens.back()) + 1);
                range.bodyEnd = range.blockEnd = int64_t(at + 1);
                range.level = 0x20;
                folds->ranges.push_back(range);
                opens.pop_back();
            }
        }
        // Ranges were added as their blocks closed, inner before outer, so they need sorting by
        // start.
        std::sort(folds->ranges.begin(), folds->ranges.end(),
                  [](const FoldRange& a, const FoldRange& b) { return a.bodyStart < b.bodyStart; });
        // Counted before the move below gives the list away.
        blocks = folds->ranges.size();
        engine.engine->document()->folder = std::move(folds);
    }
    // Runs before the engine member is destroyed, so the analyzer goes first.
    ~FoldAllFixture() { engine.engine->document()->folder.reset(); }

    static const std::string& text()
    {
        static const std::string made = [] {
            std::string out;
            for (int n = 0; n < Functions; ++n) {
                const std::string id = std::to_string(n);
                out += "int step_" + id + "(int x)\n{\n    if (x > " + id + ") {\n        x -= " + id
                    + ";\n    }\n    return x;\n}\n";
            }
            return out;
        }();
        return made;
    }

    LayoutBenchEngine engine;
    size_t blocks = 0;
};

FoldAllFixture& foldAllFixture()
{
    // Built on first use and shared by the benchmarks here, so each must leave the text unfolded
    // for the next.
    static FoldAllFixture fixture;
    return fixture;
}

void foldAll(HeadlessEngine& engine, bool fold)
{
    engine.send(fold ? Message::foldRange : Message::unfoldRange, 0, qlonglong(engine.document()->Length()));
}

void FoldAll20000Blocks(benchmark::State& state)
{
    FoldAllFixture& fixture = foldAllFixture();
    HeadlessEngine& engine = *fixture.engine.engine;
    int64_t shown = 0;
    for (auto _ : state) {
        foldAll(engine, true);
        // The display lines are counted while all is folded, then the text is unfolded off the
        // clock so that the next iteration has folding to do.
        state.PauseTiming();
        shown = engine.displayLines().lineCount();
        foldAll(engine, false);
        state.ResumeTiming();
    }
    state.counters["blocks"] = double(fixture.blocks);
    state.counters["display_lines"] = double(shown);
}
BENCHMARK(FoldAll20000Blocks)->Unit(benchmark::kMillisecond);

void UnfoldAll20000Blocks(benchmark::State& state)
{
    HeadlessEngine& engine = *foldAllFixture().engine.engine;
    for (auto _ : state) {
        state.PauseTiming();
        // Untimed, so that only the unfolding is measured.
        foldAll(engine, true);
        state.ResumeTiming();
        foldAll(engine, false);
    }
}
BENCHMARK(UnfoldAll20000Blocks)->Unit(benchmark::kMillisecond);

void FoldRangesListingPeer(benchmark::State& state)
{
    Document& document = *foldAllFixture().engine.engine->document();
    std::vector<FoldRange> ranges;
    for (auto _ : state) {
        document.FoldRangesBetween(0, document.Length(), 0, ranges);
        benchmark::DoNotOptimize(ranges.data());
    }
    state.counters["blocks"] = double(ranges.size());
}
BENCHMARK(FoldRangesListingPeer)->Unit(benchmark::kMillisecond);

} // namespace
