// Line reordering and case changes through the engine over large documents: sort, reverse and
// unique of a million lines (about 50 MB), shuffle of 50,000 lines, upper-casing a 100 MB
// selection. Each runs as one command (one undo step). The peers do the same work on plain
// strings in the same binary: the floor the document's edits add to.
#include "../document/ProcessMemory.h"
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "support/HeadlessEngine.h"
#include "BenchApplication.h"

#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int TransformedLines = 1000000;

// Lines of about 50 bytes with many repeats, so unique has duplicates to remove.
std::vector<std::string> benchLines(int count)
{
    // The fixed seed gives every benchmark the same lines for the same count. A million draws from
    // 400,000 numbers leave about 367,000 distinct lines.
    std::mt19937 random(11);
    std::vector<std::string> lines(static_cast<size_t>(count));
    for (std::string& line : lines)
        line = "entry " + std::to_string(random() % 400000) + " of the long benchmark list";
    return lines;
}

// Every line gets a newline, the last one too, so the text ends with a line break.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Dividing by 2^20 makes the unit MiB. The engine benchmarks call this after their loop; the
// string peers report no memory.
void reportMemory(benchmark::State& state)
{
    state.counters["peak_MB"] = double(benchmem::peakResidentBytes()) / (1 << 20);
}

// Runs one sortLines command per iteration on a newly filled engine, since the command changes the
// document. Only the send lies between the clock readings; building, filling and destroying the
// engine stay out of the reported time.
void reorderThroughEngine(benchmark::State& state, const char* type, int count)
{
    ensureApplication();
    const std::string text = joined(benchLines(count));
    for (auto _ : state) {
        HeadlessEngine engine;
        engine.document()->InsertString(0, text);
        engine.document()->DeleteUndoHistory();
        // Set again for each new engine, so that every shuffle iteration starts from the same
        // seed.
        engine.SetShuffleSeed(5);
        const QVariantMap options{{"type", type}, {"case", 1}, {"punctuation", true}, {"numeric", false}};
        const auto start = std::chrono::steady_clock::now();
        engine.send(Message::sortLines, options);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        benchmark::DoNotOptimize(engine.document()->Length());
    }
    reportMemory(state);
}

// Peer: the same reordering of plain strings by byte order.
void reorderStrings(benchmark::State& state, const char* type, int count)
{
    const std::vector<std::string> original = benchLines(count);
    for (auto _ : state) {
        // A new copy for each iteration, taken before the clock starts, because the work below
        // reorders it in place.
        std::vector<std::string> lines = original;
        const auto start = std::chrono::steady_clock::now();
        // As a std::string, the name is compared by its characters; == on two const char pointers
        // would compare addresses.
        const std::string kind = type;
        if (kind == "sort") {
            // Compares bytes, not numbers: "entry 100000" comes before "entry 99999" because '1'
            // is less than '9'.
            std::stable_sort(lines.begin(), lines.end());
        } else if (kind == "reverse") {
            std::reverse(lines.begin(), lines.end());
        } else if (kind == "shuffle") {
            std::shuffle(lines.begin(), lines.end(), std::mt19937(5));
        } else {
            std::vector<std::string> sorted = lines;
            std::sort(sorted.begin(), sorted.end());
            sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        }
        // Joining is inside the timed part, so the peer also pays for producing one whole text.
        const std::string text = joined(lines);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        benchmark::DoNotOptimize(text.size());
    }
}

void BM_EngineSortMillionLines(benchmark::State& state) { reorderThroughEngine(state, "sort", TransformedLines); }
void BM_StringsSortMillionLines(benchmark::State& state) { reorderStrings(state, "sort", TransformedLines); }
void BM_EngineReverseMillionLines(benchmark::State& state) { reorderThroughEngine(state, "reverse", TransformedLines); }
void BM_StringsReverseMillionLines(benchmark::State& state) { reorderStrings(state, "reverse", TransformedLines); }
void BM_EngineUniqueMillionLines(benchmark::State& state) { reorderThroughEngine(state, "unique", TransformedLines); }
void BM_StringsUniqueMillionLines(benchmark::State& state) { reorderStrings(state, "unique", TransformedLines); }
void BM_EngineShuffle50000Lines(benchmark::State& state) { reorderThroughEngine(state, "shuffle", 50000); }
void BM_StringsShuffle50000Lines(benchmark::State& state) { reorderStrings(state, "shuffle", 50000); }
// A reversed block below the one-step size runs the line diff.
void BM_EngineReverse50000Lines(benchmark::State& state) { reorderThroughEngine(state, "reverse", 50000); }

constexpr int64_t HundredMB = int64_t(100) << 20;

// Upper-cases the whole document as one selection. Each iteration needs a new engine, because
// after one pass the letters are already upper case.
void BM_EngineUpperCase100MB(benchmark::State& state)
{
    ensureApplication();
    // The division gives 2,016,492 lines. The text is built once and inserted into each
    // iteration's engine.
    const std::string text = joined(benchLines(int(HundredMB / 52)));
    for (auto _ : state) {
        HeadlessEngine engine;
        engine.document()->InsertString(0, text);
        engine.document()->DeleteUndoHistory();
        engine.SetSelection(SelectionPosition(0), SelectionPosition(engine.document()->Length()));
        const auto start = std::chrono::steady_clock::now();
        engine.ChangeSelectionCase(1);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        benchmark::DoNotOptimize(engine.document()->Length());
    }
    reportMemory(state);
}

// The floor for the case change: one pass over a contiguous string, in place. The copy back to
// lower case is made before the clock starts.
void BM_StringUpperCase100MB(benchmark::State& state)
{
    const std::string original = joined(benchLines(int(HundredMB / 52)));
    for (auto _ : state) {
        std::string text = original;
        const auto start = std::chrono::steady_clock::now();
        std::transform(text.begin(), text.end(), text.begin(), [](char c) {
            // Only ASCII a to z change, by 32: 'e' (101) becomes 'E' (69). Digits, spaces and
            // newlines stay, so the length does too.
            return c >= 'a' && c <= 'z' ? char(c - 32) : c;
        });
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        benchmark::DoNotOptimize(text.data());
    }
}

} // namespace

// UseManualTime makes the library report the times given to SetIterationTime; without it the
// untimed setup inside the loops would count. Iterations(1) fixes one pass, so each figure is a
// single measurement and the costly setup is not repeated to reach a minimum time.
BENCHMARK(BM_EngineSortMillionLines)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringsSortMillionLines)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineReverseMillionLines)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringsReverseMillionLines)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineUniqueMillionLines)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringsUniqueMillionLines)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineShuffle50000Lines)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringsShuffle50000Lines)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineReverse50000Lines)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineUpperCase100MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringUpperCase100MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
