// Caret moves with 10,000 carets, one per line of a 10 MB document: char right, word right,
// line down and page down, each undone by the opposite key so that every iteration starts from
// the same carets. Time per iteration is two keys. The peer, in the same binary: the same keys
// with a single caret, the cost a key has apart from the number of carets.
#include "BenchApplication.h"
#include "document/Document.h"
#include "editor/CaretMover.h"
#include "support/HeadlessEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int64_t Lines = 10000;
constexpr int64_t LineBytes = 1000;

std::unique_ptr<HeadlessEngine> makeEngine(bool caretPerLine)
{
    ensureApplication();
    auto engine = std::make_unique<HeadlessEngine>();
    std::string line;
    static const char* const words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "consectetur ", "elit; "};
    for (int i = 0; int64_t(line.size()) < LineBytes - 1; ++i)
        line += words[i % 7];
    line.resize(size_t(LineBytes - 1));
    line += '\n';
    std::string text;
    text.reserve(size_t(Lines * LineBytes));
    for (int64_t i = 0; i < Lines; ++i)
        text += line;
    engine->document()->SetCollectingUndo(false);
    engine->document()->InsertText(0, text.data(), int64_t(text.size()));
    Selection& selection = engine->selection();
    selection.SetSelection(SelectionRange(int64_t(100)));
    if (caretPerLine) {
        selection.ranges.reserve(size_t(Lines));
        for (int64_t i = 1; i < Lines; ++i)
            selection.AddSelection(SelectionRange(i * LineBytes + 100));
    }
    return engine;
}

HeadlessEngine& engineFor(bool many)
{
    static std::unique_ptr<HeadlessEngine> manyCarets = makeEngine(true);
    static std::unique_ptr<HeadlessEngine> oneCaret = makeEngine(false);
    return many ? *manyCarets : *oneCaret;
}

void moveBackAndForth(benchmark::State& state, int unit)
{
    HeadlessEngine& engine = engineFor(state.range(0) != 0);
    for (auto _ : state) {
        engine.caretMover().Move(unit, 1);
        engine.caretMover().Move(unit, -1);
    }
    state.counters["carets"] = double(engine.selection().Count());
    state.counters["ms_per_key"] =
        benchmark::Counter(2.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CharRight(benchmark::State& state) { moveBackAndForth(state, CaretMover::Char); }
void BM_WordRight(benchmark::State& state) { moveBackAndForth(state, CaretMover::WordStart); }
void BM_LineDown(benchmark::State& state) { moveBackAndForth(state, CaretMover::Line); }
void BM_PageDown(benchmark::State& state) { moveBackAndForth(state, CaretMover::Page); }

} // namespace

// Argument 1: a caret on every line; 0: the single-caret peer.
BENCHMARK(BM_CharRight)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordRight)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineDown)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDown)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
