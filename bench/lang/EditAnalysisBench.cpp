// What one keystroke costs the language job on the generated 10 MB C-like source with every
// analyzer of the C/C++ scheme on: a character typed in the middle line, and deleted again, with
// the CPU time the pool spends until it is idle. Peers in the same run: the tokenizer's own step
// after the same keystroke, and each analyzer's step on this thread after its tokens there were
// reopened. Every figure is the median of five edits.

#include "CSource.h"
#include "Keystroke.h"

#include "document/Document.h"
#include "lang/CompleteAnalyzer.h"
#include "lang/FoldAnalyzer.h"
#include "lang/IndentAnalyzer.h"
#include "lang/LexerAnalyzer.h"
#include "lang/OutlineAnalyzer.h"
#include "lang/PairAnalyzer.h"

#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace {

using namespace BenchSource;

constexpr int Edits = 5;

// CPU time of every thread of the process, in seconds: the pool's work plus this thread's,
// which only waits while the pool runs.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int64_t middleOf(Document& document) { return document.LineStart(document.Lines() / 2) + 4; }

// Pool CPU time from a typed (or deleted) character in the middle line until the pool is idle.
void BM_KeystrokePoolTimeEveryAnalyzer(benchmark::State& state)
{
    auto document = openSource();
    document->SetLanguage(&cppLanguage());
    document->pool->waitForDone();
    const int64_t middle = middleOf(*document);
    std::vector<double> times;
    bool insert = true;
    for (auto _ : state) {
        const double start = processSeconds();
        typeOrDeleteOneCharacter(*document, middle, insert);
        document->pool->waitForDone();
        times.push_back(processSeconds() - start);
        state.SetIterationTime(times.back());
        insert = !insert;
    }
    state.counters["median_ms"] = median(times) * 1000;
}

// Times analyzer's step on this thread after the middle line's tokens were reopened.
template <class Analyzer>
void stepAfterReopen(benchmark::State& state, Analyzer& analyzer)
{
    Document& document = analysedSource();
    const int64_t middle = middleOf(document);
    const std::atomic<uint8_t> running{0};
    std::vector<double> times;
    for (auto _ : state) {
        analyzer.Invalidate(middle, middle + 1);
        const auto start = std::chrono::steady_clock::now();
        analyzer.run(running);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.SetIterationTime(times.back());
    }
    state.counters["median_ms"] = median(times) * 1000;
}

template <class Analyzer>
Analyzer& analyzerOf(DocumentAnalyzer* analyzer)
{
    return *static_cast<Analyzer*>(analyzer);
}

void BM_KeystrokeTokenizerShare(benchmark::State& state)
{
    stepAfterReopen(state, analyzerOf<Lang::LexerAnalyzer>(analysedSource().lexer.get()));
}
void BM_KeystrokeFoldShare(benchmark::State& state)
{
    stepAfterReopen(state, analyzerOf<Lang::FoldAnalyzer>(analysedSource().folder.get()));
}
void BM_KeystrokeOutlineShare(benchmark::State& state)
{
    stepAfterReopen(state, analyzerOf<Lang::OutlineAnalyzer>(analysedSource().outliner.get()));
}
void BM_KeystrokePairShare(benchmark::State& state)
{
    stepAfterReopen(state, analyzerOf<Lang::PairAnalyzer>(analysedSource().pairs.get()));
}
void BM_KeystrokeIndentShare(benchmark::State& state)
{
    stepAfterReopen(state, analyzerOf<Lang::IndentAnalyzer>(analysedSource().indenter.get()));
}
void BM_KeystrokeCompletionShare(benchmark::State& state)
{
    stepAfterReopen(state, analyzerOf<Lang::CompleteAnalyzer>(analysedSource().completer.get()));
}

} // namespace

BENCHMARK(BM_KeystrokePoolTimeEveryAnalyzer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Edits);
BENCHMARK(BM_KeystrokeTokenizerShare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Edits);
BENCHMARK(BM_KeystrokeFoldShare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Edits);
BENCHMARK(BM_KeystrokeOutlineShare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Edits);
BENCHMARK(BM_KeystrokePairShare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Edits);
BENCHMARK(BM_KeystrokeIndentShare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Edits);
BENCHMARK(BM_KeystrokeCompletionShare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Edits);
