// The selection with many carets: its state bytes for a million carets (saved, then restored
// with every check), and typing one character at each of 10,000 carets inside one update, where
// the ranges behind an edit move as one pending shift. The peers, in the same binary: copying
// the ranges, and the same typing with every edit moving every range at once.
#include "BenchApplication.h"
#include "document/Document.h"
#include "editor/EditorUpdateGuard.h"
#include "support/HeadlessEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int64_t MillionLines = 1000000;
constexpr int64_t TypingCarets = 10000;

// An engine over lines of "line\n" with an empty caret at the start of every line.
std::unique_ptr<HeadlessEngine> caretPerLine(int64_t lines)
{
    ensureApplication();
    auto engine = std::make_unique<HeadlessEngine>();
    std::string text;
    text.reserve(size_t(lines) * 5);
    for (int64_t i = 0; i < lines; ++i)
        text += "line\n";
    engine->document()->SetCollectingUndo(false);
    engine->document()->InsertText(0, text.data(), int64_t(text.size()));
    Selection& selection = engine->selection();
    selection.SetSelection(SelectionRange(int64_t(0)));
    selection.ranges.reserve(size_t(lines));
    for (int64_t i = 1; i < lines; ++i)
        selection.AddSelection(SelectionRange(i * 5));
    return engine;
}

HeadlessEngine& millionCarets()
{
    static std::unique_ptr<HeadlessEngine> engine = caretPerLine(MillionLines);
    return *engine;
}

void BM_SaveStateMillionCarets(benchmark::State& state)
{
    HeadlessEngine& engine = millionCarets();
    QByteArray bytes;
    for (auto _ : state) {
        bytes = engine.SaveSelectionState();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(bytes.size());
}

void BM_RestoreStateMillionCarets(benchmark::State& state)
{
    HeadlessEngine& engine = millionCarets();
    const QByteArray bytes = engine.SaveSelectionState();
    for (auto _ : state) {
        const bool taken = engine.RestoreSelectionState(bytes);
        benchmark::DoNotOptimize(taken);
    }
    state.counters["bytes"] = double(bytes.size());
}

void BM_CopyRangesMillionCarets(benchmark::State& state)
{
    HeadlessEngine& engine = millionCarets();
    std::vector<SelectionRange> copy;
    for (auto _ : state) {
        engine.selection().CopyRanges(copy);
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["bytes"] = double(copy.size() * sizeof(SelectionRange));
}

// One character typed at every caret, in order, as a multi-caret command does.
void typeAtEveryCaret(HeadlessEngine& engine)
{
    Selection& selection = engine.selection();
    for (int32_t i = 0; i < selection.Count(); ++i) {
        const int64_t at = selection.Range(i).caret.position;
        engine.document()->InsertText(at, "a", 1);
    }
}

void BM_TypeAt10000CaretsLazily(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = caretPerLine(TypingCarets);
        state.ResumeTiming();
        EditorUpdateGuard guard(engine.get(), EditorUpdateGuard::Normalise | EditorUpdateGuard::NoViewWork);
        engine->selection().Normalise(true);
        typeAtEveryCaret(*engine);
    }
}

void BM_TypeAt10000CaretsDirectly(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = caretPerLine(TypingCarets);
        engine->selection().stateFlags = 0;
        state.ResumeTiming();
        typeAtEveryCaret(*engine);
    }
}

} // namespace

BENCHMARK(BM_SaveStateMillionCarets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreStateMillionCarets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyRangesMillionCarets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAt10000CaretsLazily)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAt10000CaretsDirectly)->Unit(benchmark::kMillisecond);
