// Folding the generated 10 MB C-like source with the shipped C/C++ fold rules: the token scan
// and build behind a finished tokenizer, the level rebuild after one keystroke, how soon a
// cancelled fold step stops, the fold flags of one screen and the fold ranges of the whole text
// (what folding everything hides). Peers in the same binary: the tokenizer's own full run and
// its text reads (TokenizerBench), and the style look-ups of the same screen.

#include "CSource.h"

#include "document/Document.h"
#include "document/FoldAnalyzerInterface.h"
#include "lang/FoldAnalyzer.h"

#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace BenchSource;

Document& foldedSource() { return analysedSource(); }

Lang::FoldAnalyzer& folderOf(Document& document) { return *static_cast<Lang::FoldAnalyzer*>(document.folder.get()); }

void BM_FoldScanAndBuild10MB(benchmark::State& state)
{
    Document& document = foldedSource();
    Lang::FoldAnalyzer& folder = folderOf(document);
    timeFullScans(state, document, folder);
    state.counters["levels"] = folder.levelCount();
}

// A keystroke reopens a few tokens; the step rescans them and rebuilds the levels between the
// cuts around them.
void BM_FoldRebuildAfterKeystroke(benchmark::State& state)
{
    Document& document = foldedSource();
    Lang::FoldAnalyzer& folder = folderOf(document);
    timeKeystrokeSteps(state, document, folder);
    state.SetBytesProcessed(state.iterations() * document.Length());
}

// From setting the cancel flag, delay ms into a step (0: a full scan and build, else a rebuild
// after a keystroke), until the step has returned.
void BM_FoldCancelLatency(benchmark::State& state)
{
    Document& document = foldedSource();
    Lang::FoldAnalyzer& folder = folderOf(document);
    const bool fullScan = state.range(0) == 0;
    std::vector<double> latencies;
    for (auto _ : state) {
        std::atomic<uint8_t> cancel{0};
        if (fullScan)
            folder.Invalidate(0, document.Length());
        else
            folder.Invalidate(document.Length() / 2, document.Length() / 2 + 1);
        std::thread step([&] { folder.run(cancel); });
        std::this_thread::sleep_for(std::chrono::milliseconds(fullScan ? 30 : state.range(0)));
        const auto start = std::chrono::steady_clock::now();
        cancel = 1;
        step.join();
        const auto stop = std::chrono::steady_clock::now();
        latencies.push_back(std::chrono::duration<double>(stop - start).count());
        state.SetIterationTime(latencies.back());
    }
    std::atomic<uint8_t> none{0};
    folder.run(none); // leave the levels complete for the others
    std::sort(latencies.begin(), latencies.end());
    state.counters["max_ms"] = latencies.back() * 1000;
}

void BM_LineFoldFlags60Lines(benchmark::State& state)
{
    Document& document = foldedSource();
    Lang::FoldAnalyzer& folder = folderOf(document);
    const int64_t first = document.Lines() / 2;
    const int64_t lines = document.Lines();
    for (auto _ : state) {
        unsigned sum = 0;
        for (int64_t line = first; line < first + 60; ++line)
            sum += folder.lineFoldFlags(line, document.LineStart(line), document.LineStart(line + 1), lines);
        benchmark::DoNotOptimize(sum);
    }
}

// Peer: the tokenizer's style at every line start of the same screen.
void BM_StyleAt60Lines(benchmark::State& state)
{
    Document& document = foldedSource();
    const int64_t first = document.Lines() / 2;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int64_t line = first; line < first + 60; ++line)
            sum += document.StyleAt(document.LineStart(line));
        benchmark::DoNotOptimize(sum);
    }
}

// Every fold range of the text: what folding everything hides.
void BM_FoldRangesOfTheWholeText(benchmark::State& state)
{
    Document& document = foldedSource();
    std::vector<FoldRange> ranges;
    for (auto _ : state)
        document.FoldRangesBetween(0, document.Length(), 0, ranges);
    state.counters["blocks"] = double(ranges.size());
}

} // namespace

BENCHMARK(BM_FoldScanAndBuild10MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FoldRebuildAfterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FoldCancelLatency)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_LineFoldFlags60Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StyleAt60Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FoldRangesOfTheWholeText)->Unit(benchmark::kMillisecond);
