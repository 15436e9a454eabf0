// Completion on a generated 10 MB C-like source with about 50,000 distinct words and the shipped
// C/C++ scheme: a query on the GUI thread, the background word-set refresh after one keystroke,
// and how long cancelling that refresh makes the next keystroke wait. Peers in the same binary:
// fuzzy-matching every distinct word once, and the same keystroke without a language.

#include "Keystroke.h"

#include "document/CompletionList.h"
#include "document/Document.h"
#include "lang/CompleteAnalyzer.h"
#include "lang/Language.h"
#include "regex/FuzzyMatcher.h"
#include "support/SourceTree.h"

#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace {

Lang::Language& cpp()
{
    static Lang::Language* language = [] {
        auto* made = new Lang::Language;
        made->directory = sourceTreePath(QStringLiteral("resources/Editor/Schemes/Cpp")).toUtf8();
        made->name = "C/C++";
        made->lexerName = "source.cpp";
        loadSchemeParts(made);
        return made;
    }();
    return *language;
}

// Functions calling each other by generated names, so that distinct words keep appearing.
const QByteArray& wordySource()
{
    static const QByteArray text = [] {
        std::mt19937 random(7);
        QByteArray out;
        out.reserve(11 << 20);
        for (int n = 0; out.size() < 10 << 20; ++n) {
            const QByteArray id = QByteArray::number(n);
            out += "// helper " + id + "\nint handler_" + id + "(struct state_" + id + "* self, int count_" + id + ")\n{\n";
            for (int s = 0, k = 3 + int(random() % 6); s < k; ++s)
                out += "    self->field_" + QByteArray::number(int(random() % 4000)) + " += handler_"
                    + QByteArray::number(int(random() % (n + 1))) + "(self, count_" + id + ");\n";
            out += "    return count_" + id + ";\n}\n\n";
        }
        out += "int main()\n{\n    hand\n}\n";
        return out;
    }();
    return text;
}

struct Loaded
{
    Loaded(bool withLanguage)
    {
        document = std::make_unique<Document>();
        document->InsertText(0, wordySource().constData(), wordySource().size());
        if (withLanguage)
            document->SetLanguage(&cpp());
        document->pool->waitForDone();
    }
    std::unique_ptr<Document> document;
};

Loaded& loaded()
{
    static Loaded instance(true);
    return instance;
}

void BM_CompleteAtOn10MB(benchmark::State& state)
{
    Document& document = *loaded().document;
    const int64_t at = wordySource().lastIndexOf("hand") + 4;
    size_t items = 0;
    for (auto _ : state) {
        auto list = document.CompletionsAt(at);
        items = list ? list->items.size() : 0;
        benchmark::DoNotOptimize(list);
    }
    state.counters["items"] = double(items);
    state.counters["words"] = double(static_cast<Lang::CompleteAnalyzer*>(document.completer.get())->words().size());
}

// Peer: the fuzzy matcher over every distinct word, the least a query must do.
void BM_FuzzyMatchEveryWord(benchmark::State& state)
{
    const auto words = static_cast<Lang::CompleteAnalyzer*>(loaded().document->completer.get())->words();
    FuzzyMatcher matcher("hand", FuzzyMatcher::Completion);
    for (auto _ : state) {
        int total = 0;
        for (const auto& key : words)
            total += matcher.match(key.word.toStdString());
        benchmark::DoNotOptimize(total);
    }
}

void keystroke(Document& document, int64_t at, bool insert)
{
    typeOrDeleteOneCharacter(document, at, insert);
    document.pool->waitForDone();
}

void oneKeystroke(benchmark::State& state, bool withLanguage)
{
    Loaded own(withLanguage);
    Document& document = *own.document;
    const int64_t at = document.LineStart(document.LineFromPosition(document.Length()) / 2) + 4;
    for (auto _ : state) {
        keystroke(document, at, true);
        keystroke(document, at, false);
    }
}

// Tokenizer, host and analyzers catching up after a character typed and deleted in the middle.
void BM_KeystrokeWithCompletion(benchmark::State& state) { oneKeystroke(state, true); }
void BM_KeystrokeWithoutLanguage(benchmark::State& state) { oneKeystroke(state, false); }

// A document whose completion job alone redoes the middle line after each keystroke.
struct RetypedLine
{
    RetypedLine()
        : own(true)
        , document(*own.document)
        , analyzer(*static_cast<Lang::CompleteAnalyzer*>(document.completer.get()))
        , line(document.LineFromPosition(document.Length()) / 2)
    {
    }
    // Types or deletes a character, stops the other jobs and leaves the line to the analyzer.
    void retype()
    {
        keystroke(document, document.LineStart(line) + 4, insert);
        insert = !insert;
        document.CancelTasks();
        analyzer.Invalidate(document.LineStart(line), document.LineStart(line + 1));
    }
    void resume()
    {
        document.RestartTasks();
        document.pool->waitForDone();
    }
    Loaded own;
    Document& document;
    Lang::CompleteAnalyzer& analyzer;
    const int64_t line;
    bool insert = true;
};

// The completion job's own share of a keystroke: indexing the typed line again and refreshing
// the word set, on this thread with the other jobs stopped.
void BM_WordSetRefreshAfterKeystroke(benchmark::State& state)
{
    RetypedLine retyped;
    auto& analyzer = retyped.analyzer;
    const std::atomic<uint8_t> running{0};
    for (auto _ : state) {
        retyped.retype();
        const auto start = std::chrono::steady_clock::now();
        analyzer.Step(running);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!analyzer.wordSetCurrent())
            state.SkipWithError("the word set was not refreshed");
        retyped.resume();
    }
}

// The wait of the next keystroke's cancel while the word set is being refreshed.
void BM_CancelDuringRefresh(benchmark::State& state)
{
    Loaded own(true);
    Document& document = *own.document;
    const int64_t at = document.LineStart(document.LineFromPosition(document.Length()) / 2) + 4;
    bool insert = true;
    for (auto _ : state) {
        typeOrDeleteOneCharacter(document, at, insert);
        insert = !insert;
        QThread::msleep(40); // the tokenizer has converged; the word set is being rebuilt
        const auto start = std::chrono::steady_clock::now();
        document.CancelTasks();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        document.RestartTasks();
        document.pool->waitForDone();
    }
}

// The completion job alone: from setting its cancel flag, delay ms into a word-set refresh after
// a keystroke, until the step has returned; the other jobs are stopped.
void BM_WordSetRefreshCancelLatency(benchmark::State& state)
{
    RetypedLine retyped;
    auto& analyzer = retyped.analyzer;
    int finishedFirst = 0;
    double longest = 0;
    for (auto _ : state) {
        retyped.retype();
        std::atomic<uint8_t> cancel{0};
        std::atomic<bool> done{false};
        std::thread step([&] {
            analyzer.Step(cancel);
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
        finishedFirst += done ? 1 : 0;
        const auto start = std::chrono::steady_clock::now();
        cancel = 1;
        step.join();
        const double latency = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        longest = std::max(longest, latency);
        state.SetIterationTime(latency);
        retyped.resume();
    }
    state.counters["max_ms"] = longest * 1000;
    state.counters["finished_before_cancel"] = finishedFirst;
}

} // namespace

BENCHMARK(BM_CompleteAtOn10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FuzzyMatchEveryWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeWithCompletion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeWithoutLanguage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordSetRefreshAfterKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelDuringRefresh)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordSetRefreshCancelLatency)->Arg(2)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
