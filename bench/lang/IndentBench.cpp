// Indenting the generated 10 MB C-like source with the shipped C/C++ indent rules: the new
// indentation of a 5,000-line selection, the indentation of a new line after Enter, and the
// indent token scan behind a finished tokenizer. Peers in the same binary: reading the current
// indentation of the same lines, and the fold analyzer's token scan and build (FoldBench).

#include "CSource.h"

#include "document/Document.h"
#include "lang/IndentAnalyzer.h"

#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <mutex>

namespace {

using namespace BenchSource;


Lang::IndentAnalyzer& indenterOf(Document& document)
{
    return *static_cast<Lang::IndentAnalyzer*>(document.indenter.get());
}

void BM_IndentComputeSelection5000(benchmark::State& state)
{
    Document& document = analysedSource();
    Lang::IndentAnalyzer& indenter = indenterOf(document);
    const int64_t first = document.Lines() / 2;
    for (auto _ : state) {
        std::lock_guard<SpinLock> guard(indenter.lock);
        benchmark::DoNotOptimize(indenter.computeIndents(first, first + 4999));
    }
    state.counters["lines"] = 5000;
}

// Peer: only reading the current indentation of the same lines.
void BM_IndentReadCurrent5000(benchmark::State& state)
{
    Document& document = analysedSource();
    const int32_t first = int32_t(document.Lines() / 2);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t line = first; line < first + 5000; ++line)
            sum += document.GetLineIndentation(line);
        benchmark::DoNotOptimize(sum);
    }
}

// The indentation the Enter key gives a new line, through the document's query.
void BM_IndentOfNewLine(benchmark::State& state)
{
    Document& document = analysedSource();
    int64_t line = document.Lines() / 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(document.IndentOfLine(line));
        line = line % 100000 + document.Lines() / 3;
    }
}

void BM_IndentScan10MB(benchmark::State& state)
{
    Document& document = analysedSource();
    Lang::IndentAnalyzer& indenter = indenterOf(document);
    timeFullScans(state, document, indenter);
}

} // namespace

BENCHMARK(BM_IndentComputeSelection5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndentReadCurrent5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndentOfNewLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndentScan10MB)->Unit(benchmark::kMillisecond);
