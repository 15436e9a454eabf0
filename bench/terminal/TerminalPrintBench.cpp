// Printing text through the emulator beside libvterm's screen fed the same bytes, in one run:
// 100 MB (VELM_TERMINAL_MB) of log lines with CR LF, and of CJK text with combining marks.
// Both run on an 80x24 screen with scrollback; the emulator's history text is dropped every
// chunk, as publishing a snapshot would. Throughput is the bytes-per-second counter.
// The line-feed benchmarks report seconds per line feed at the bottom margin ("n" is ns).

#include "BenchPayloads.h"
#include "VtermPeer.h"
#include "terminal/TerminalEmulator.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void emulatorPrint(benchmark::State& state, const std::string& text)
{
    TerminalEmulator emulator(nullptr);
    emulator.resize(24, 80);
    ScreenSnapshot& snapshot = emulator.snapshot();
    feedPayload(state, text, [&](const char* bytes, size_t n) {
        emulator.print(QByteArray::fromRawData(bytes, int(n)));
        snapshot.historyText.clear();
        snapshot.historyRuns.reset();
    });
    benchmark::DoNotOptimize(emulator.screen().cursorRow);
}

void vtermPrint(benchmark::State& state, const std::string& text)
{
    VtermPeer peer;
    feedPayload(state, text, [&](const char* bytes, size_t n) { peer.write(bytes, n); });
    benchmark::DoNotOptimize(peer.pushed);
}

void BM_EmulatorLightText(benchmark::State& state) { emulatorPrint(state, lightText()); }
void BM_LibvtermLightText(benchmark::State& state) { vtermPrint(state, lightText()); }
void BM_EmulatorUnicodeText(benchmark::State& state) { emulatorPrint(state, unicodeText()); }
void BM_LibvtermUnicodeText(benchmark::State& state) { vtermPrint(state, unicodeText()); }

constexpr int kLineFeeds = 1000000;

void BM_EmulatorLineFeedAtBottom(benchmark::State& state)
{
    TerminalEmulator emulator(nullptr);
    emulator.resize(24, 80);
    for (int r = 0; r < 24; ++r)
        emulator.print("a line of text that fills part of the row\r\n");
    ScreenSnapshot& snapshot = emulator.snapshot();
    for (auto _ : state) {
        for (int i = 0; i < kLineFeeds; ++i) {
            emulator.lineFeed();
            if (i % 4096 == 0) {
                snapshot.historyText.clear();
                snapshot.historyRuns.reset();
            }
        }
    }
    state.counters["seconds_per_line"] =
        benchmark::Counter(double(state.iterations()) * kLineFeeds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LibvtermLineFeedAtBottom(benchmark::State& state)
{
    VtermPeer peer;
    const std::string feeds(kChunk, '\n');
    for (auto _ : state) {
        for (int done = 0; done < kLineFeeds; done += kChunk)
            vterm_input_write(peer.vt, feeds.data(), size_t(std::min(kChunk, kLineFeeds - done)));
    }
    state.counters["seconds_per_line"] =
        benchmark::Counter(double(state.iterations()) * kLineFeeds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_EmulatorLightText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LibvtermLightText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EmulatorUnicodeText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LibvtermUnicodeText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EmulatorLineFeedAtBottom)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibvtermLineFeedAtBottom)->Unit(benchmark::kMillisecond)->Iterations(3);
