// x and positions at the end of a 10 MB single line (first call, repeated calls, after an edit
// in the middle), wrapping a 100 MB document in idle steps, and re-wrapping the screen after a
// keystroke. The peer of the x lookups: measuring the whole line with the line layout, which is
// what a first lookup would cost without chunks.
#include "LayoutBenchSetup.h"
#include "view/DisplayLines.h"
#include "view/LineLayout.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int64_t LongLine = 10 * 1000 * 1000;

LayoutBenchEngine& longLine()
{
    static LayoutBenchEngine fixture(repeated("lorem ipsum dolor sit amet\t", size_t(LongLine)));
    return fixture;
}

void XAtEndFirstCall(benchmark::State& state)
{
    LayoutBenchEngine& fixture = longLine();
    DisplayLines& lines = fixture.engine->displayLines();
    for (auto _ : state) {
        lines.stylesChanged(); // forget every measured chunk
        benchmark::DoNotOptimize(lines.xFromPosition(SelectionPosition(LongLine)));
    }
}
BENCHMARK(XAtEndFirstCall)->Unit(benchmark::kMillisecond);

void XAtEndRepeated(benchmark::State& state)
{
    LayoutBenchEngine& fixture = longLine();
    DisplayLines& lines = fixture.engine->displayLines();
    lines.xFromPosition(SelectionPosition(LongLine));
    int64_t i = 0;
    for (auto _ : state) {
        // Different targets near the end, so the one-entry cache does not answer.
        benchmark::DoNotOptimize(lines.xFromPosition(SelectionPosition(LongLine - 1 - (i++ % 9000))));
        double x = double(LongLine) * 2.0;
        benchmark::DoNotOptimize(lines.positionFromX(0, x, 2));
    }
}
BENCHMARK(XAtEndRepeated)->Unit(benchmark::kMicrosecond);

void XAtEndAfterEditInTheMiddle(benchmark::State& state)
{
    LayoutBenchEngine& fixture = longLine();
    Document* document = fixture.engine->document();
    DisplayLines& lines = fixture.engine->displayLines();
    lines.xFromPosition(SelectionPosition(LongLine));
    int64_t length = document->Length();
    for (auto _ : state) {
        state.PauseTiming();
        document->InsertText(LongLine / 2, "x", 1);
        ++length;
        state.ResumeTiming();
        benchmark::DoNotOptimize(lines.xFromPosition(SelectionPosition(length)));
    }
}
BENCHMARK(XAtEndAfterEditInTheMiddle)->Unit(benchmark::kMicrosecond);

void WholeLineMeasure(benchmark::State& state)
{
    LayoutBenchEngine& fixture = longLine();
    for (auto _ : state) {
        LineLayout layout(fixture.engine.get(), 0);
        benchmark::DoNotOptimize(layout.advance(0, LongLine, 0));
    }
}
BENCHMARK(WholeLineMeasure)->Unit(benchmark::kMillisecond);

// The whole 100 MB document wrapped in idle steps; reports the longest step.
void WrapHundredMegabytesInIdleSteps(benchmark::State& state)
{
    const std::string text = repeated("The quick brown fox jumps over the lazy dog, again and again and "
                                      "again until the line is long enough to wrap twice.\n",
                                      size_t(100) * 1000 * 1000);
    LayoutBenchEngine fixture(text);
    DisplayLines& lines = fixture.engine->displayLines();
    double longest = 0;
    int steps = 0;
    for (auto _ : state) {
        lines.setWrapMode(DisplayLines::WordWrap);
        lines.setWrapWidth(60.0 * fixture.engine->viewStyle().spaceWidth);
        lines.unwrapAll();
        lines.invalidateWrap(-1, -1);
        while (!lines.rewrapDone()) {
            const auto start = std::chrono::steady_clock::now();
            int64_t first = -1;
            int64_t count = -1;
            lines.rewrapLinesReporting(first, count);
            longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            ++steps;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["longest_step_ms"] = longest;
    state.counters["steps"] = steps;
}
BENCHMARK(WrapHundredMegabytesInIdleSteps)->Iterations(1)->Unit(benchmark::kMillisecond);

// A keystroke on screen in a wrapped document: the edit, then the screen's lines wrapped again.
void RewrapScreenAfterKeystroke(benchmark::State& state)
{
    LayoutBenchEngine fixture(repeated("lorem ipsum dolor sit amet, consectetur adipiscing elit sed do\n", 1 << 20));
    HeadlessEngine& engine = *fixture.engine;
    DisplayLines& lines = engine.displayLines();
    lines.setWrapMode(DisplayLines::WordWrap);
    lines.setWrapWidth(30.0 * engine.viewStyle().spaceWidth);
    lines.invalidateWrap(-1, -1);
    lines.rewrapLines(0, 0);
    const int64_t page = 60;
    int64_t at = 1000;
    for (auto _ : state) {
        engine.document()->InsertText(at, "x", 1);
        const int64_t line = lines.lineFromPosition(at);
        lines.rewrapLines(std::max<int64_t>(0, line - 1), page);
        at += 7;
    }
}
BENCHMARK(RewrapScreenAfterKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace
