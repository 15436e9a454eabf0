// Loading a real file of lines of varied length (LineFile.h: VELM_FILE_MB, 1024 MiB, in a
// temporary file, lines of 0 to 99 bytes, about 45 on average): into the
// in-memory buffer and into the large-file store, each with the line scan on a pool, beside
// `wc -l` run on the same file in a child process and a one-thread memchr line count of the
// file's bytes. The file is read once before the runs, so all of them read from the page cache.
// The folded loads read every chunk in pieces small enough to stay in the core's cache and scan
// each piece right after reading it. readIntoFreshMemory is the floor of any in-memory load:
// only reading the file into new memory, on the same pool.

#include "LineCountPeers.h"
#include "LineFile.h"
#include "ProcessMemory.h"

#include "document/BufferHost.h"
#include "document/CSuperBuffer32.h"
#include "document/CSuperBuffer64.h"
#include "document/LineBreakScanner.h"
#include "document/LineChangeStates.h"
#include "document/LinePartition.h"
#include "document/PerLineData.h"
#include "document/PoolWork.h"
#include "platform/ReadOnlyFile.h"

#include <algorithm>
#include <chrono>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <memory>
#include <string>
#include <vector>

namespace {

class PoolHost : public BufferHost
{
public:
    PoolHost()
    {
        perLine.SetLines(1);
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    }
    PerLineData* PerLine() override { return &perLine; }
    LineChangeStates* LineStates() override { return &states; }
    bool IsCollectingUndo() const override { return false; }
    bool IsSaving() const override { return false; }
    QThreadPool* ScanPool() override { return &pool; }
    PerLineData perLine;
    LineChangeStates states;
    QThreadPool pool;
};

using TestFile = LineFile;

const TestFile& testFile()
{
    return lineFile();
}

// The processor time of the calling thread.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The processor time (user and system) of this process (RUSAGE_SELF) or of its waited-for
// children (RUSAGE_CHILDREN). On a busy machine whose scheduler shares the processors between
// sessions rather than threads, a pool gains little wall time, so the processor time each run
// costs is shown beside it (cpu_ms per iteration, every thread counted).
double usageMs(int who)
{
    rusage r{};
    getrusage(who, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

// Sets the cpu_ms counter from the usage at the start of the runs.
void setCpu(benchmark::State& state, int who, double before)
{
    state.counters["cpu_ms"] = (usageMs(who) - before) / double(std::max<int64_t>(1, int64_t(state.iterations())));
}

// The process's processor time over the timed parts of the runs only (freeing the last run's
// buffer is not timed).
struct TimedCpu
{
    double total = 0;
    double started = 0;
    void start() { started = usageMs(RUSAGE_SELF); }
    void stop() { total += usageMs(RUSAGE_SELF) - started; }
    void report(benchmark::State& state) const
    {
        state.counters["cpu_ms"] = total / double(std::max<int64_t>(1, int64_t(state.iterations())));
    }
};

constexpr int64_t ChunkBytes = int64_t(16) << 20;

// Appends n bytes the way the document hands a loaded chunk to its buffer.
void appendChunk(CSuperBufferBase& buffer, const char* bytes, int64_t n)
{
    ModificationRecord r;
    r.position = buffer.Length();
    r.inserted = n;
    r.text = bytes;
    buffer.ApplyModification(r);
}

// The line count of a loaded buffer as a counter, and an error when it is wrong.
void checkLines(benchmark::State& state, const CSuperBufferBase& buffer, const TestFile& f)
{
    state.PauseTiming();
    state.counters["lines"] = double(buffer.Lines());
    if (buffer.Lines() != f.lines)
        state.SkipWithError("wrong line count");
    state.ResumeTiming();
}

// The buffer of the last run, freed while the clock stands at the start of the next one: a
// load's figure does not include giving a gigabyte back to the system.
struct Retired
{
    std::unique_ptr<PoolHost> host;
    std::unique_ptr<CSuperBufferBase> buffer;

    void drop(benchmark::State& state)
    {
        state.PauseTiming();
        buffer.reset();
        host.reset();
        state.ResumeTiming();
    }
};

void wcLines(benchmark::State& state)
{
    const TestFile& f = testFile();
    const std::string path = QFile::encodeName(f.path).toStdString();
    int64_t count = 0;
    const double cpu = usageMs(RUSAGE_CHILDREN);
    for (auto _ : state) {
        count = wcLineCount(path);
        if (count < 0) {
            state.SkipWithError("wc failed");
            return;
        }
    }
    setCpu(state, RUSAGE_CHILDREN, cpu);
    state.counters["lines"] = double(count + 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * f.size);
}
BENCHMARK(wcLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void memchrLinesOfFile(benchmark::State& state)
{
    const TestFile& f = testFile();
    ReadOnlyFile file(f.path);
    std::unique_ptr<char[]> chunk(new char[size_t(ChunkBytes)]);
    int64_t count = 0;
    const double cpu = usageMs(RUSAGE_SELF);
    for (auto _ : state) {
        count = 0;
        for (int64_t at = 0; at < f.size; at += ChunkBytes) {
            const int64_t n = file.readAt(at, chunk.get(), std::min(ChunkBytes, f.size - at));
            count += memchrLineCount(chunk.get(), size_t(n));
        }
    }
    setCpu(state, RUSAGE_SELF, cpu);
    state.counters["lines"] = double(count + 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * f.size);
}
BENCHMARK(memchrLinesOfFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least any in-memory load does: the file read on the pool into a gigabyte of memory fresh
// from the system (each page faulted in and zeroed by the system first), and nothing else.
void readIntoFreshMemory(benchmark::State& state)
{
    const TestFile& f = testFile();
    ReadOnlyFile file(f.path);
    PoolHost host;
    std::unique_ptr<char[]> last;
    TimedCpu cpu;
    for (auto _ : state) {
        state.PauseTiming();
        last.reset();
        state.ResumeTiming();
        cpu.start();
        std::unique_ptr<char[]> room(new char[size_t(f.size)]);
        const int64_t chunks = (f.size + ChunkBytes - 1) / ChunkBytes;
        PoolWork::run(&host.pool, chunks, [&](int64_t k) {
            const int64_t at = k * ChunkBytes;
            for (int64_t done = 0, n = std::min(ChunkBytes, f.size - at); done < n;) {
                const int64_t got = file.readAt(at + done, room.get() + at + done,
                                                std::min(LineStartsInPieces::PieceBytes, n - done));
                if (got <= 0)
                    break;
                done += got;
            }
        });
        cpu.stop();
        last = std::move(room);
    }
    cpu.report(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * f.size);
}
BENCHMARK(readIntoFreshMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Chunks read into one buffer and appended, the way a file arrives; large chunks are scanned on
// the pool.
void loadFileInMemory(benchmark::State& state)
{
    const TestFile& f = testFile();
    ReadOnlyFile file(f.path);
    std::unique_ptr<char[]> chunk(new char[size_t(ChunkBytes)]);
    Retired retired;
    TimedCpu cpu;
    for (auto _ : state) {
        retired.drop(state);
        cpu.start();
        auto host = std::make_unique<PoolHost>();
        auto buffer = std::make_unique<CSuperBuffer32>(host.get());
        for (int64_t at = 0; at < f.size; at += ChunkBytes) {
            appendChunk(*buffer, chunk.get(), file.readAt(at, chunk.get(), std::min(ChunkBytes, f.size - at)));
        }
        cpu.stop();
        checkLines(state, *buffer, f);
        retired.host = std::move(host);
        retired.buffer = std::move(buffer);
    }
    cpu.report(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * f.size);
}
BENCHMARK(loadFileInMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The whole file read straight into the buffer's room on the pool (one copy, by the system),
// then appended as one insertion. range(0) 0: the insertion's line starts are found on the pool
// afterwards (a second pass over the bytes); 1: each chunk is scanned piece by piece as it is
// read (one pass), and the insertion takes the line starts found.
void loadFileInMemoryInPlace(benchmark::State& state)
{
    const TestFile& f = testFile();
    const bool folded = state.range(0) != 0;
    ReadOnlyFile file(f.path);
    Retired retired;
    TimedCpu cpu;
    for (auto _ : state) {
        retired.drop(state);
        cpu.start();
        auto host = std::make_unique<PoolHost>();
        auto owned = std::make_unique<CSuperBuffer32>(host.get());
        CSuperBuffer32& buffer = *owned;
        char* room = buffer.AppendRoom(f.size);
        const int64_t chunks = (f.size + ChunkBytes - 1) / ChunkBytes;
        std::vector<LineStartsInPieces> starts;
        starts.reserve(size_t(chunks));
        for (int64_t k = 0; folded && k < chunks; ++k)
            starts.emplace_back(k * ChunkBytes);
        PoolWork::run(&host->pool, chunks, [&](int64_t k) {
            const int64_t at = k * ChunkBytes;
            const int64_t n = std::min(ChunkBytes, f.size - at);
            if (folded)
                starts[size_t(k)].AddRead(file, at, room + at, n);
            else
                file.readAt(at, room + at, n);
        });
        PreScannedChunk scanned;
        for (int64_t k = 0; folded && k < chunks; ++k) {
            // A CR that ends a chunk pairs with an LF that starts the next one.
            const int64_t next = (k + 1) * ChunkBytes;
            scanned.textStreams.push_back(starts[size_t(k)].Finish(next < f.size && room[next] == '\n'));
        }
        if (folded)
            buffer.SetPreScannedChunk(std::move(scanned));
        appendChunk(buffer, room, f.size);
        buffer.ClearPreScannedChunk();
        cpu.stop();
        checkLines(state, buffer, f);
        retired.host = std::move(host);
        retired.buffer = std::move(owned);
    }
    cpu.report(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * f.size);
    state.SetLabel(folded ? "scanned while read" : "scanned after reading");
}
BENCHMARK(loadFileInMemoryInPlace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Opening in the large-file store: the chunks are read and scanned (compressed line starts) on
// the pool, then handed over in order as pre-scanned file chunks; only the first one stays in
// memory.
void openFileInLargeFileStore(benchmark::State& state)
{
    const TestFile& f = testFile();
    const int64_t chunkBytes = int64_t(4) << 20;
    const int64_t chunks = (f.size + chunkBytes - 1) / chunkBytes;
    double appendMs = 0;
    double appendCpu = 0;
    TimedCpu cpu;
    for (auto _ : state) {
        state.PauseTiming();
        benchmem::resetPeak();
        const int64_t before = benchmem::residentBytes();
        state.ResumeTiming();
        cpu.start();
        PoolHost host;
        ReadOnlyFile file(f.path);
        std::vector<PreScannedChunk> scanned{size_t(chunks)};
        std::string first;
        PoolWork::run(&host.pool, chunks, [&](int64_t k) {
            // Pieces read into one cache-sized buffer per thread, each scanned at once; only
            // the first chunk is kept.
            thread_local std::unique_ptr<char[]> piece(new char[size_t(LineStartsInPieces::PieceBytes)]);
            const int64_t at = k * chunkBytes;
            const int64_t n = std::min(chunkBytes, f.size - at);
            if (k == 0)
                first.resize(size_t(n));
            // Sampled as the file reader samples its chunks, so that a sparse index takes blocks.
            LineStartsInPieces starts(0, true, LinePartition::BlockSize);
            PreScannedChunk& c = scanned[size_t(k)];
            c.fileOffset = at;
            for (int64_t done = 0; done < n;) {
                char* dst = k == 0 ? &first[size_t(done)] : piece.get();
                const int64_t got = file.readAt(at + done, dst, std::min(LineStartsInPieces::PieceBytes, n - done));
                if (got <= 0)
                    break;
                if (done == 0)
                    c.firstByte = dst[0];
                c.lastByte = dst[got - 1];
                starts.Add(dst, got);
                done += got;
            }
            // The store reads a chunk's last byte as its own, so the chunk's line starts are
            // those of its bytes as they stand; a CR LF across the edge is joined on insertion.
            c.lineStarts = starts.Finish();
        });
        const auto scannedAt = std::chrono::steady_clock::now();
        const double cpuBefore = threadCpuMs();
        CSuperBuffer64 buffer(&host);
        buffer.SetFile(f.path);
        for (int64_t k = 0; k < chunks; ++k) {
            const int64_t n = std::min(chunkBytes, f.size - k * chunkBytes);
            buffer.SetPreScannedChunk(std::move(scanned[size_t(k)]));
            appendChunk(buffer, first.data(), n);
            buffer.ClearPreScannedChunk();
        }
        appendMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - scannedAt).count();
        appendCpu += threadCpuMs() - cpuBefore;
        cpu.stop();
        checkLines(state, buffer, f);
        state.PauseTiming();
        state.counters["peak_MiB"] = benchmem::mib(benchmem::peakResidentBytes() - before);
        state.ResumeTiming();
    }
    // The part of the time spent handing the scanned chunks to the store, one after the other
    // (on a busy machine the wall time of that serial part can be well above its processor time).
    state.counters["append_ms"] = appendMs / double(state.iterations());
    state.counters["append_cpu_ms"] = appendCpu / double(state.iterations());
    cpu.report(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * f.size);
}
BENCHMARK(openFileInLargeFileStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
