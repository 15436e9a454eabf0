// Line-break scanning against a plain memchr count of LF over the same bytes; the ratio of the two
// rates is the figure (memory bandwidth bounds both). VELM_SCAN_MB sets the buffer size (1024).
// Arguments: 0, lines of varied length as the tests make them (0 to 99 bytes, about 45 on
// average, tests/support/VariedLines.h), the honest case; 40, lines all 40 bytes long, whose
// equal line starts the scanner takes a block at a time; 1 MiB, lines that long.

#include "LineCountPeers.h"
#include "tests/support/VariedLines.h"

#include "document/LineBreakScanner.h"
#include "document/LinePartition.h"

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
    static std::string variedLines;
    static std::string shortLines;
    static std::string longLines;
    if (lineLength == 0) {
        if (variedLines.empty())
            variedLines = VariedLines::text(scanBytes());
        return variedLines;
    }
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

// Counting line ends only, no positions kept.
void BM_CountLineEnds(benchmark::State& state)
{
    const std::string& s = text(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(LineBreakScanner::CountLineEnds(s.data(), int64_t(s.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}

// Scanned as the file reader scans a file: chunk by chunk (4 MiB, read in pieces), each into a
// stream of its own; range(1) set, compressed with the sample a sparse index keeps, as the
// reader hands them over. One stream for a whole gigabyte (BM_Scan) spends much of its time
// faulting in the fresh pages its output grows into; a chunk's stream reuses freed memory.
void BM_ScanInChunks(benchmark::State& state)
{
    const std::string& s = text(int(state.range(0)));
    const bool asReader = state.range(1) != 0;
    const int64_t size = int64_t(s.size());
    const int64_t chunk = LineBreakScanner::DefaultChunkBytes;
    for (auto _ : state) {
        for (int64_t at = 0; at < size; at += chunk) {
            LineStartsInPieces starts(0, asReader, asReader ? LinePartition::BlockSize : 0);
            for (int64_t piece = at; piece < std::min(at + chunk, size); piece += LineStartsInPieces::PieceBytes)
                starts.Add(s.data() + piece, std::min(LineStartsInPieces::PieceBytes, std::min(at + chunk, size) - piece));
            benchmark::DoNotOptimize(starts.Finish());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.SetLabel(asReader ? "compressed and sampled" : "stream only");
}

void BM_MemchrCount(benchmark::State& state)
{
    const std::string& s = text(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(memchrLineCount(s.data(), s.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}

} // namespace

BENCHMARK(BM_Scan)->Arg(0)->Arg(40)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanInPieces)->Arg(0)->Arg(40)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountLineEnds)->Arg(0)->Arg(40)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanInChunks)->Args({0, 0})->Args({0, 1})->Args({40, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrCount)->Arg(0)->Arg(40)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
