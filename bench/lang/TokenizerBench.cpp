// Grammar tokenizing of a generated 10 MB C-like source with the shipped C/C++ grammar: the full
// run, a one-character edit that converges, a comment opened at the top and closed again, the
// first screen after setting the language, and how soon cancelling stops the language job.
// Peers in the same binary: reading every byte through the same text access, and the same
// edits on a document without a language.

#include "CSource.h"

#include "document/Document.h"
#include "document/LexerAnalyzerInterface.h"
#include "document/UndoGroupGuard.h"
#include "lang/Language.h"
#include "lang/LexerAnalyzer.h"
#include "regex/MatchSubject.h"

#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>

namespace {

using namespace BenchSource;

int64_t lineCount(const Document& document) { return document.LineFromPosition(document.Length()) + 1; }

void BM_TokenizeWhole10MB(benchmark::State& state)
{
    int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = openSource();
        lines = lineCount(*document);
        state.ResumeTiming();
        document->SetLanguage(&cppLanguage());
        document->pool->waitForDone();
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * cSource().size());
}

// Peer: every byte read once through a document subject, the tokenizer's text access.
void BM_ReadEveryByte10MB(benchmark::State& state)
{
    auto document = openSource();
    for (auto _ : state) {
        auto subject = document->NewMatchSubject(true, false);
        uint32_t sum = 0;
        for (int64_t p = 0, end = document->Length(); p < end; ++p)
            sum += subject->byteAt(p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * lineCount(*document));
    state.SetBytesProcessed(state.iterations() * cSource().size());
}

void edit(Document& document, int64_t position, int64_t length, const char* text)
{
    UndoGroupGuard group(document, "edit");
    document.ReplaceRange(position, -1, text, length);
}

// A character typed in the middle and deleted again, each waited for.
void oneCharEdit(benchmark::State& state, bool withLanguage)
{
    static std::unique_ptr<Document> document;
    document = openSource();
    if (withLanguage)
        document->SetLanguage(&cppLanguage());
    document->pool->waitForDone();
    const int64_t middle = document->LineStart(lineCount(*document) / 2) + 4;
    for (auto _ : state) {
        edit(*document, middle, 0, "x");
        document->pool->waitForDone();
        edit(*document, middle, 1, "");
        document->pool->waitForDone();
    }
    document.reset();
}

void BM_OneCharEditInTheMiddle(benchmark::State& state) { oneCharEdit(state, true); }
void BM_OneCharEditInTheMiddleWithoutLanguage(benchmark::State& state) { oneCharEdit(state, false); }

// Text typed at the top and deleted again. "/*" closes at the source's first "*/", so the
// tokenizer converges there; an unterminated raw string "R\"(" re-tokenises the whole rest of
// the text as string, and its deletion restores it.
void BM_TypedAtTheTopAndBack(benchmark::State& state, const char* typed)
{
    auto document = openSource();
    document->SetLanguage(&cppLanguage());
    document->pool->waitForDone();
    const int64_t length = int64_t(strlen(typed));
    for (auto _ : state) {
        edit(*document, 0, 0, typed);
        document->pool->waitForDone();
        edit(*document, 0, length, "");
        document->pool->waitForDone();
    }
}
BENCHMARK_CAPTURE(BM_TypedAtTheTopAndBack, comment, "/*")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(BM_TypedAtTheTopAndBack, rawString, "R\"(")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// From setting the language to the first 60 lines tokenised.
void BM_FirstScreen(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto document = openSource();
        const int64_t screenEnd = document->LineStart(60);
        state.ResumeTiming();
        document->SetLanguage(&cppLanguage());
        while (document->lexer->ValidUpTo() < screenEnd)
            QThread::usleep(50);
        state.PauseTiming();
        document->CancelTasks();
        document.reset();
        state.ResumeTiming();
    }
}

// CancelTasks while the language job tokenises the whole text, until the pool is idle; the
// argument is the size in units of 10 MB.
void BM_CancelLatency(benchmark::State& state)
{
    auto document = std::make_unique<Document>();
    for (int64_t i = 0; i < state.range(0); ++i)
        document->InsertText(document->Length(), cSource().constData(), cSource().size());
    std::vector<double> latencies;
    for (auto _ : state) {
        document->SetLanguage(nullptr);
        document->SetLanguage(&cppLanguage());
        QThread::msleep(20);
        const auto start = std::chrono::steady_clock::now();
        document->CancelTasks();
        const auto stop = std::chrono::steady_clock::now();
        latencies.push_back(std::chrono::duration<double>(stop - start).count());
        state.SetIterationTime(latencies.back());
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["p99_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)] * 1000;
    state.counters["max_ms"] = latencies.back() * 1000;
}

// The tokenizer alone on this thread, with the other jobs idle: a full run over the 10 MB source,
// and the pass after one character in the middle line was reopened, which converges.
struct TokenizerAlone
{
    TokenizerAlone() : document(openSource())
    {
        document->SetLanguage(&cppLanguage());
        document->pool->waitForDone();
    }
    Lang::LexerAnalyzer& lexer() { return *static_cast<Lang::LexerAnalyzer*>(document->lexer.get()); }
    std::unique_ptr<Document> document;
};

void BM_TokenizerAloneWhole10MB(benchmark::State& state)
{
    TokenizerAlone alone;
    timeFullScans(state, *alone.document, alone.lexer());
    state.SetItemsProcessed(state.iterations() * lineCount(*alone.document));
}

void BM_TokenizerAloneOneCharEdit(benchmark::State& state)
{
    TokenizerAlone alone;
    timeKeystrokeSteps(state, *alone.document, alone.lexer());
}

} // namespace

BENCHMARK(BM_TokenizeWhole10MB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_TokenizerAloneWhole10MB)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TokenizerAloneOneCharEdit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadEveryByte10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneCharEditInTheMiddle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OneCharEditInTheMiddleWithoutLanguage)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CancelLatency)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
