// Outlining and matching pairs in the generated 10 MB C-like source with the shipped C/C++
// outline and pair rules: the token scans behind a finished tokenizer, the outline rebuild and
// model after one keystroke, how soon a cancelled rebuild stops, and the pair query at a caret.
// Peers in the same binary: the fold scan and rebuild (FoldBench) over the same text.

#include "CSource.h"

#include "document/Document.h"
#include "document/PairAnalyzerInterface.h"
#include "lang/OutlineAnalyzer.h"
#include "lang/PairAnalyzer.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace BenchSource;

// The models are handed to the application's thread.
QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* made = new QCoreApplication(argc, argv);
    return *made;
}

Document& analysedSource()
{
    static std::unique_ptr<Document> document = [] {
        application();
        auto made = openSource();
        made->SetLanguage(&cppLanguage());
        made->pool->waitForDone();
        return made;
    }();
    return *document;
}

Lang::OutlineAnalyzer& outlinerOf(Document& document)
{
    return *static_cast<Lang::OutlineAnalyzer*>(document.outliner.get());
}

Lang::PairAnalyzer& pairsOf(Document& document) { return *static_cast<Lang::PairAnalyzer*>(document.pairs.get()); }

int countItems(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex())
{
    int count = model.rowCount(parent);
    for (int row = 0; row < model.rowCount(parent); ++row)
        count += countItems(model, model.index(row, 0, parent));
    return count;
}

void BM_OutlineScanAndBuild10MB(benchmark::State& state)
{
    Document& document = analysedSource();
    Lang::OutlineAnalyzer& outliner = outlinerOf(document);
    timeFullScans(state, document, outliner);
}

// A keystroke reopens a few tokens; the step rescans them, rebuilds every item and the model.
void BM_OutlineRebuildAfterKeystroke(benchmark::State& state)
{
    Document& document = analysedSource();
    Lang::OutlineAnalyzer& outliner = outlinerOf(document);
    timeKeystrokeSteps(state, document, outliner);
    const std::shared_ptr<QAbstractItemModel> model = document.OutlineModel();
    state.counters["items"] = model ? countItems(*model) : 0;
}

// From setting the cancel flag 20 ms into a rebuild until the step has returned.
void BM_OutlineCancelLatency(benchmark::State& state)
{
    Document& document = analysedSource();
    Lang::OutlineAnalyzer& outliner = outlinerOf(document);
    std::vector<double> latencies;
    for (auto _ : state) {
        std::atomic<uint8_t> cancel{0};
        outliner.Invalidate(document.Length() / 2, document.Length() / 2 + 1);
        std::thread step([&] { outliner.run(cancel); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto start = std::chrono::steady_clock::now();
        cancel = 1;
        step.join();
        latencies.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.SetIterationTime(latencies.back());
    }
    std::atomic<uint8_t> none{0};
    outliner.run(none);
    state.counters["max_ms"] = *std::max_element(latencies.begin(), latencies.end()) * 1000;
}

void BM_PairScan10MB(benchmark::State& state)
{
    Document& document = analysedSource();
    Lang::PairAnalyzer& pairs = pairsOf(document);
    timeFullScans(state, document, pairs);
}

// The pair at a function's opening brace and inside its body, alternately, so that the query
// cache never answers.
void BM_FindPairAtCaret(benchmark::State& state)
{
    Document& document = analysedSource();
    const QByteArray& text = cSource();
    const int64_t brace = text.indexOf("\n{\n", text.size() / 2) + 1;
    const int64_t inside = brace + 8;
    PairQueryResult result;
    int64_t parts = 0;
    bool flip = false;
    for (auto _ : state) {
        document.FindPair(flip ? brace : inside, result);
        parts += int64_t(result.parts.size());
        flip = !flip;
    }
    benchmark::DoNotOptimize(parts);
    state.counters["status"] = result.status;
}

} // namespace

BENCHMARK(BM_OutlineScanAndBuild10MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OutlineRebuildAfterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OutlineCancelLatency)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_PairScan10MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindPairAtCaret)->Unit(benchmark::kMicrosecond);
