// Reordering the lines of a large document by line diff: sorting a million random lines must
// rewrite the block at once instead of running a quadratic diff; moving one line of a million
// must run the huge diff and edit only that line.

#include "document/Document.h"
#include "regex/RegexLibrary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Lines = 1000000;

std::vector<std::string> randomLines()
{
    std::mt19937 random(7);
    std::vector<std::string> lines(Lines);
    for (std::string& line : lines)
        line = "entry " + std::to_string(random() % 100000000) + " of the list";
    return lines;
}

std::shared_ptr<Document> documentOf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    auto document = std::make_shared<Document>();
    document->InsertString(0, text);
    return document;
}

void reorder(benchmark::State& state, bool sort)
{
    initializeRegexLibrary();
    const std::vector<std::string> lines = randomLines();
    std::vector<int32_t> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    if (sort)
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return lines[a] < lines[b]; });
    else
        std::rotate(order.begin() + Lines / 4, order.begin() + Lines / 4 + 1, order.begin() + 3 * Lines / 4);
    for (auto _ : state) {
        state.PauseTiming();
        auto document = documentOf(lines);
        state.ResumeTiming();
        document->ReplaceLinesByDiff(0, order);
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["lines"] = Lines;
}

void BM_SortMillionLines(benchmark::State& state) { reorder(state, true); }
void BM_MoveOneOfMillionLines(benchmark::State& state) { reorder(state, false); }

BENCHMARK(BM_SortMillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MoveOneOfMillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
