// Typing, backspacing and undoing at 10,000 carets, one on each of 10,000 lines spread over a
// 10 MB document: the time of one key through the engine (undo group, every range replaced, the
// selection following, the outermost close) and of its undo. The peer is the document alone
// making the same 10,000 insertions in one undo group, in the same binary.
#include "document/Document.h"
#include "document/UndoGroupGuard.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "support/HeadlessEngine.h"
#include "BenchApplication.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t DocumentSize = 10 * 1000 * 1000;
constexpr int TypedCarets = 10000;

std::shared_ptr<Document> tenMegabytes()
{
    static const std::string line = "The quick brown fox jumps over the lazy dog, again and again.\n";
    std::string text;
    text.reserve(size_t(DocumentSize));
    while (int64_t(text.size()) + int64_t(line.size()) <= DocumentSize)
        text += line;
    auto document = std::make_shared<Document>();
    document->InsertText(0, text.data(), int64_t(text.size()));
    document->DeleteUndoHistory();
    return document;
}

// One caret in the middle of every (lines / TypedCarets)-th line.
std::vector<int64_t> caretPositions(const Document& document)
{
    std::vector<int64_t> positions;
    const int64_t step = document.Lines() / TypedCarets;
    for (int i = 0; i < TypedCarets; ++i)
        positions.push_back(document.LineStart(int64_t(i) * step) + 20);
    return positions;
}

struct ManyCarets
{
    ManyCarets()
    {
        ensureApplication();
        engine.send(Message::shareDocument, QVariant::fromValue(document));
        const std::vector<int64_t> positions = caretPositions(*document);
        engine.SetEmptySelection(SelectionPosition(positions[0]));
        for (size_t i = 1; i < positions.size(); ++i)
            engine.AddSelection(SelectionPosition(positions[i]), SelectionPosition(positions[i]));
    }
    std::shared_ptr<Document> document = tenMegabytes();
    HeadlessEngine engine;
};

using Clock = std::chrono::steady_clock;

template <class Timed>
void timeIt(benchmark::State& state, Timed timed)
{
    const auto start = Clock::now();
    timed();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
}

void BM_TypeAt10000Carets(benchmark::State& state)
{
    ManyCarets setup;
    for (auto _ : state)
        timeIt(state, [&] { setup.engine.InsertTypedText("x", 1); });
    state.counters["carets"] = setup.engine.selection().Count();
}

void BM_BackspaceAt10000Carets(benchmark::State& state)
{
    ManyCarets setup;
    for (auto _ : state) {
        setup.engine.InsertTypedText("x", 1);
        timeIt(state, [&] { setup.engine.DeleteBack(true); });
    }
    state.counters["carets"] = setup.engine.selection().Count();
}

void BM_UndoTypingAt10000Carets(benchmark::State& state)
{
    ManyCarets setup;
    for (auto _ : state) {
        setup.engine.InsertTypedText("x", 1);
        timeIt(state, [&] { setup.engine.Undo(1); });
    }
    state.counters["carets"] = setup.engine.selection().Count();
}

// The peer: the same insertions made by the document with no editor, back to front in one group.
void BM_DocumentInsertsAt10000Positions(benchmark::State& state)
{
    ensureApplication();
    std::shared_ptr<Document> document = tenMegabytes();
    const std::vector<int64_t> positions = caretPositions(*document);
    for (auto _ : state) {
        timeIt(state, [&] {
            UndoGroupGuard group(*document, "Insert Text");
            for (auto it = positions.rbegin(); it != positions.rend(); ++it)
                document->InsertText(*it, "x", 1);
        });
    }
}

} // namespace

BENCHMARK(BM_TypeAt10000Carets)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackspaceAt10000Carets)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoTypingAt10000Carets)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentInsertsAt10000Positions)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
