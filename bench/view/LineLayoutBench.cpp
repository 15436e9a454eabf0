// Bulk measuring of one long line with the line layout, for ASCII in a fixed-width font, CJK text
// and text with combining marks. The peer, in the same binary: Qt's own measure of the same text
// decoded once (QFontMetrics::horizontalAdvance), which is what the layout's width caches save.
#include "LayoutBenchSetup.h"
#include "theme/CharMetrics.h"
#include "theme/TextStyle.h"
#include "view/LineLayout.h"

#include <benchmark/benchmark.h>

namespace {

constexpr size_t Bytes = 1 << 20;

std::string textOf(int kind)
{
    switch (kind) {
    case 0:
        return repeated("the quick brown fox jumps over the lazy dog; ", Bytes);
    case 1:
        return repeated("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87\xe7\xab\xa0", Bytes / 18 * 18);
    default:
        return repeated("e\xcc\x81 a\xcc\x88o\xcc\x82 ", Bytes / 11 * 11);
    }
}

void LayoutAdvance(benchmark::State& state)
{
    const std::string text = textOf(int(state.range(0)));
    LayoutBenchEngine fixture(text);
    for (auto _ : state) {
        LineLayout layout(fixture.engine.get(), 0);
        benchmark::DoNotOptimize(layout.advance(0, int64_t(text.size()), 0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(LayoutAdvance)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"ascii0_cjk1_marks2"})->Unit(benchmark::kMillisecond);

void QtHorizontalAdvance(benchmark::State& state)
{
    const std::string text = textOf(int(state.range(0)));
    LayoutBenchEngine fixture(text);
    const QString decoded = QString::fromUtf8(text.data(), int(text.size()));
    const QFontMetrics& metrics = fixture.theme.defaultStyle()->metrics()->fontMetrics();
    for (auto _ : state)
        benchmark::DoNotOptimize(metrics.horizontalAdvance(decoded));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(QtHorizontalAdvance)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"ascii0_cjk1_marks2"})->Unit(benchmark::kMillisecond);

} // namespace
