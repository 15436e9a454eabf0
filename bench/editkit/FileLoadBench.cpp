// Opening a large text file of lines of varied length (variedLinesFile: 0 to 99 bytes of words,
// about 45 on average) into a real Document through the file
// reader, beside the peers measured in the same binary on the same file: reading it in 1 MiB
// blocks (as cat does), counting its lines with memchr (as wc -l does), the real cat and wc -l
// processes, and reading its chunks with pread against mapping them.
//
// Run by hand. The files go to $VELM_BENCH_DIR (default: the temporary folder) and are removed
// at exit. The 1 GB file is always measured; the 10 GB one only with VELM_BENCH_10GB=1 and
// room for it on the disk. VELM_BENCH_ROUNDS sets the iterations (default 2).

#include "bench/document/ProcessMemory.h"
#include "bench/editkit/BenchTextFile.h"
#include "bench/document/LineCountPeers.h"
#include "tests/editkit/DocumentFeed.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QString>

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Reads the whole file in 1 MiB blocks, handing each to use.
template <class Use>
void readBlocks(const std::string& path, Use use)
{
    static std::vector<char> buffer(1u << 20);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
        use(buffer.data(), size_t(n));
    ::close(fd);
}

void setBytes(benchmark::State& state, int64_t size)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_CatBlocks(benchmark::State& state)
{
    const std::string& path = variedLinesFile(state.range(0));
    for (auto _ : state) {
        int64_t total = 0;
        readBlocks(path, [&total](const char*, size_t n) { total += int64_t(n); });
        benchmark::DoNotOptimize(total);
    }
    setBytes(state, state.range(0));
}

void BM_WcLinesMemchr(benchmark::State& state)
{
    const std::string& path = variedLinesFile(state.range(0));
    for (auto _ : state) {
        int64_t lines = 0;
        readBlocks(path, [&lines](const char* p, size_t n) { lines += memchrLineCount(p, n); });
        state.counters["lines"] = double(lines);
    }
    setBytes(state, state.range(0));
}

void runTool(benchmark::State& state, const char* command)
{
    const std::string line = std::string(command) + " '" + variedLinesFile(state.range(0)) + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(line.c_str()) != 0)
            state.SkipWithError(command);
    }
    setBytes(state, state.range(0));
}

void BM_CatProcess(benchmark::State& state)
{
    runTool(state, "cat");
}

void BM_WcLProcess(benchmark::State& state)
{
    const std::string& path = variedLinesFile(state.range(0));
    for (auto _ : state) {
        const int64_t lines = wcLineCount(path);
        if (lines < 0)
            state.SkipWithError("wc -l");
        state.counters["lines"] = double(lines);
    }
    setBytes(state, state.range(0));
}

// The reader's own way: pread 4 MiB chunks into one reused buffer and scan their lines.
void BM_ChunksPread(benchmark::State& state)
{
    const std::string& path = variedLinesFile(state.range(0));
    std::vector<char> buffer(FileReader::Chunk);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        int64_t lines = 0;
        for (int64_t offset = 0; offset < state.range(0); offset += FileReader::Chunk) {
            const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
            if (n <= 0)
                break;
            lines += memchrLineCount(buffer.data(), size_t(n));
        }
        ::close(fd);
        benchmark::DoNotOptimize(lines);
    }
    setBytes(state, state.range(0));
}

// The same chunks mapped one at a time.
void BM_ChunksMmap(benchmark::State& state)
{
    const std::string& path = variedLinesFile(state.range(0));
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        int64_t lines = 0;
        for (int64_t offset = 0; offset < state.range(0); offset += FileReader::Chunk) {
            const size_t n = size_t(std::min<int64_t>(FileReader::Chunk, state.range(0) - offset));
            void* map = ::mmap(nullptr, n, PROT_READ, MAP_PRIVATE, fd, offset);
            if (map == MAP_FAILED)
                break;
            lines += memchrLineCount(static_cast<const char*>(map), n);
            ::munmap(map, n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(lines);
    }
    setBytes(state, state.range(0));
}

// The file opened into a document: first screen (the first chunk in the document), the whole
// load, the peak resident size during it and the anonymous memory the loaded document keeps.
// Threaded: the reader on its own thread, the document filled from this thread's event loop
// (as the editor does); otherwise everything on this thread, one after the other.
void openIntoDocument(benchmark::State& state, bool threaded)
{
    static int argc = 1;
    static char name[] = "velm_editkit_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(app);

    const QString path = QString::fromStdString(variedLinesFile(state.range(0)));
    double firstChunkMs = 0;
    double peakMb = 0;
    double settledAnonMb = 0;
    double baselineAnonMb = 0;
    int64_t lines = 0;
    for (auto _ : state) {
        baselineAnonMb = benchmem::mib(benchmem::statusBytes("RssAnon"));
        benchmem::resetPeak();
        const auto start = Clock::now();
        {
            FileReader reader(path, nullptr, false, FileReader::DetectEol | FileReader::DetectIndentation);
            DocumentFeed feed;
            feed.chunkAppended = [&](qint64 position) {
                if (position == 0)
                    firstChunkMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            };
            if (threaded) {
                feed.attach(reader, Qt::QueuedConnection);
                QEventLoop loop;
                QObject::connect(&reader, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
                reader.start();
                loop.exec();
                reader.wait();
            } else {
                feed.attach(reader);
                reader.run();
            }
            if (!feed.error.isEmpty())
                state.SkipWithError(feed.error.toUtf8().constData());
            lines = feed.document->Lines();
            state.PauseTiming();
            peakMb = benchmem::mib(benchmem::peakResidentBytes());
            settledAnonMb = benchmem::mib(benchmem::statusBytes("RssAnon"));
        }
        state.ResumeTiming();
    }
    state.counters["first_chunk_ms"] = firstChunkMs;
    state.counters["peak_rss_MB"] = peakMb;
    state.counters["settled_anon_MB"] = settledAnonMb;
    state.counters["anon_before_MB"] = baselineAnonMb;
    state.counters["lines"] = double(lines);
    setBytes(state, state.range(0));
}

void BM_OpenIntoDocument(benchmark::State& state)
{
    openIntoDocument(state, false);
}

void BM_OpenIntoDocumentThreaded(benchmark::State& state)
{
    openIntoDocument(state, true);
}

// The reader alone, its chunks dropped: what the load costs before the document takes over.
void BM_ReaderOnly(benchmark::State& state)
{
    const QString path = QString::fromStdString(variedLinesFile(state.range(0)));
    for (auto _ : state) {
        FileReader reader(path, nullptr, false, FileReader::DetectEol | FileReader::DetectIndentation);
        int64_t chunks = 0;
        QObject::connect(&reader, &FileReader::mapped, [&chunks] { ++chunks; });
        reader.run();
        benchmark::DoNotOptimize(chunks);
    }
    setBytes(state, state.range(0));
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000000000);
    const char* tenGb = std::getenv("VELM_BENCH_10GB");
    if (tenGb && std::strcmp(tenGb, "1") == 0) {
        struct statvfs fs;
        const std::string folder = benchFolder();
        if (::statvfs(folder.c_str(), &fs) == 0 && double(fs.f_bavail) * double(fs.f_frsize) > 12e9)
            b->Arg(10000000000);
        else
            std::fprintf(stderr, "Not enough room in %s for the 10 GB file; measuring 1 GB only.\n", folder.c_str());
    }
    b->Iterations(rounds())->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_CatBlocks)->Apply(sizes);
BENCHMARK(BM_CatProcess)->Apply(sizes);
BENCHMARK(BM_WcLinesMemchr)->Apply(sizes);
BENCHMARK(BM_WcLProcess)->Apply(sizes);
BENCHMARK(BM_ChunksPread)->Apply(sizes);
BENCHMARK(BM_ChunksMmap)->Apply(sizes);
BENCHMARK(BM_ReaderOnly)->Apply(sizes);
BENCHMARK(BM_OpenIntoDocument)->Apply(sizes);
BENCHMARK(BM_OpenIntoDocumentThreaded)->Apply(sizes);
