// Loading, memory and editing figures of the two text buffers. Each benchmark reports seconds
// through its timer and memory through counters (MiB of resident memory, bytes per line).
// VELM_LOAD_MB (100) sizes the in-memory load, VELM_HUGE_GB (10) the large-file store's file.

#include "ProcessMemory.h"

#include "document/BufferHost.h"
#include "document/CSuperBuffer32.h"
#include "document/CSuperBuffer64.h"
#include "document/LineBreakScanner.h"
#include "document/LineChangeStates.h"
#include "document/LinePartition.h"
#include "document/PerLineData.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

class BenchHost : public BufferHost
{
public:
    BenchHost() { perLine.SetLines(1); }
    PerLineData* PerLine() override { return &perLine; }
    LineChangeStates* LineStates() override { return &states; }
    bool IsCollectingUndo() const override { return false; }
    bool IsSaving() const override { return false; }
    PerLineData perLine;
    LineChangeStates states;
};

int64_t envSize(const char* name, int64_t fallback, int shift)
{
    const char* v = std::getenv(name);
    return (v ? std::atoll(v) : fallback) << shift;
}

std::string lines(int64_t bytes, int lineLength)
{
    std::string s(size_t(bytes), 'x');
    for (size_t i = size_t(lineLength) - 1; i < s.size(); i += size_t(lineLength))
        s[i] = '\n';
    return s;
}

void append(CSuperBufferBase& buffer, const char* bytes, int64_t len)
{
    ModificationRecord r;
    r.position = buffer.Length();
    r.inserted = len;
    r.text = bytes;
    buffer.ApplyModification(r);
}

// Loads in 1 MiB chunks, the way a file arrives, and lets the buffer scan them.
void BM_LoadInMemory(benchmark::State& state)
{
    const std::string text = lines(envSize("VELM_LOAD_MB", 100, 20), 40);
    for (auto _ : state) {
        state.PauseTiming();
        benchmem::resetPeak();
        const int64_t before = benchmem::residentBytes();
        state.ResumeTiming();
        BenchHost host;
        CSuperBuffer32 buffer(&host);
        for (size_t at = 0; at < text.size(); at += 1 << 20)
            append(buffer, text.data() + at, std::min<int64_t>(1 << 20, int64_t(text.size() - at)));
        state.PauseTiming();
        state.counters["lines"] = double(buffer.Lines());
        state.counters["peak_MiB"] = benchmem::mib(benchmem::peakResidentBytes() - before);
        state.counters["text_MiB"] = benchmem::mib(int64_t(text.size()));
        state.ResumeTiming();
    }
}

// A sparse file of VELM_HUGE_GB gigabytes handed over in 16 MiB chunks with their line starts
// (one line every 40 bytes) found beforehand, as the file reader does.
void BM_LoadLargeFileStore(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.txt");
    const int64_t size = envSize("VELM_HUGE_GB", 10, 30);
    const int64_t chunk = int64_t(16) << 20;
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0 || ::ftruncate(fd, size) != 0) {
            state.SkipWithError("cannot make the sparse file");
            return;
        }
        ::close(fd);
    }
    const std::string first = lines(chunk, 40);
    LineBreakScanner scanner(true);
    const QByteArray starts = scanner.Scan(0, first.data(), chunk);
    for (auto _ : state) {
        state.PauseTiming();
        benchmem::resetPeak();
        const int64_t before = benchmem::residentBytes();
        state.ResumeTiming();
        BenchHost host;
        CSuperBuffer64 buffer(&host);
        buffer.SetFile(path);
        for (int64_t offset = 0; offset < size; offset += chunk) {
            const int64_t n = std::min(chunk, size - offset);
            PreScannedChunk pre;
            pre.fileOffset = offset;
            pre.firstByte = first[0];
            pre.lastByte = first[size_t(n - 1)];
            pre.lineStarts = starts;
            buffer.SetPreScannedChunk(pre);
            ModificationRecord r;
            r.position = buffer.Length();
            r.inserted = n;
            r.text = first.data();
            buffer.ApplyModification(r);
            buffer.ClearPreScannedChunk();
        }
        // Read across the file the way a view and a search do.
        int64_t sum = 0;
        for (int64_t pos = 0; pos < size; pos += size / 64)
            sum += buffer.CharAt(pos);
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        state.counters["lines"] = double(buffer.Lines());
        state.counters["index_entries"] = double(buffer.LineIndex().Entries());
        state.counters["pieces"] = double(buffer.Data().Runs());
        state.counters["peak_MiB"] = benchmem::mib(benchmem::peakResidentBytes() - before);
        state.counters["resident_MiB"] = benchmem::mib(benchmem::residentBytes() - before);
        state.ResumeTiming();
    }
}

// Overhead beyond the text bytes, per line: line index, change states and per-line data.
void BM_MemoryPerLine(benchmark::State& state)
{
    const int64_t count = state.range(0);
    const std::string text = lines(count * 10, 10);
    for (auto _ : state) {
        state.PauseTiming();
        const int64_t before = benchmem::heapBytes();
        state.ResumeTiming();
        BenchHost host;
        CSuperBuffer32 buffer(&host);
        append(buffer, text.data(), int64_t(text.size()));
        state.PauseTiming();
        // The gap array holds exactly the text after one insertion into an empty buffer.
        const int64_t overhead = benchmem::heapBytes() - before - int64_t(text.size());
        state.counters["lines"] = double(buffer.Lines());
        state.counters["index_entries"] = double(buffer.LineIndex().Entries());
        state.counters["overhead_bytes_per_line"] = double(overhead) / double(buffer.Lines());
        state.ResumeTiming();
    }
}

// Typing one byte in the middle of a 100 MB text and taking it back.
void BM_OneByteEditAtMiddle(benchmark::State& state)
{
    const std::string text = lines(int64_t(100) << 20, 40);
    BenchHost host;
    CSuperBuffer32 buffer(&host);
    append(buffer, text.data(), int64_t(text.size()));
    const int64_t middle = buffer.Length() / 2 + 3;
    // The first edit moves the gap to the middle; typing goes on from there.
    const auto start = std::chrono::steady_clock::now();
    ModificationRecord first;
    first.position = middle;
    first.inserted = 1;
    first.text = "k";
    buffer.ApplyModification(first);
    state.counters["first_edit_us"] =
        double(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    bool inserted = true;
    for (auto _ : state) {
        ModificationRecord r;
        r.position = middle;
        if (inserted) {
            r.deleted = 1;
        } else {
            r.inserted = 1;
            r.text = "k";
        }
        buffer.ApplyModification(r);
        inserted = !inserted;
    }
}

} // namespace

BENCHMARK(BM_LoadInMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadLargeFileStore)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemoryPerLine)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OneByteEditAtMiddle)->Unit(benchmark::kMicrosecond);
