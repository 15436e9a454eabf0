// Line-break scanning against a plain memchr count of LF over the same bytes; the ratio of the two
// rates is the figure (memory bandwidth bounds both). VELM_SCAN_MB sets the buffer size (1024).

#include "LineCountPeers.h"

#include "document/LineBreakScanner.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

namespace {

int64_t scanBytes()
{
    const char* mb = std::getenv("VELM_SCAN_MB");
    return int64_t(mb ? std::atoi(mb) : 1024) << 20;
}

const std::string& text(int lineLength)
{
    static std::string shortLines;
    static std::string longLines;
    std::string& s = lineLength == 40 ? shortLines : longLines;
    if (s.empty()) {
        s.assign(size_t(scanBytes()), 'x');
        for (size_t i = size_t(lineLength) - 1; i < s.size(); i += size_t(lineLength))
            s[i] = '\n';
    }
    return s;
}

void BM_Scan(benchmark::State& state)
{
    const std::string& s = text(int(state.range(0)));
    LineBreakScanner scanner;
    for (auto _ : state)
        benchmark::DoNotOptimize(scanner.Scan(0, s.data(), int64_t(s.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}

// The same bytes handed over in the pieces a file is read in.
void BM_ScanInPieces(benchmark::State& state)
{
    const std::string& s = text(int(state.range(0)));
    const int64_t size = int64_t(s.size());
    for (auto _ : state) {
        LineStartsInPieces starts;
        for (int64_t at = 0; at < size; at += LineStartsInPieces::PieceBytes)
            starts.Add(s.data() + at, std::min(LineStartsInPieces::PieceBytes, size - at));
        benchmark::DoNotOptimize(starts.Finish());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_MemchrCount(benchmark::State& state)
{
    const std::string& s = text(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(memchrLineCount(s.data(), s.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}

} // namespace

// 40-byte lines and lines of 1 MiB.
BENCHMARK(BM_Scan)->Arg(40)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanInPieces)->Arg(40)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrCount)->Arg(40)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
