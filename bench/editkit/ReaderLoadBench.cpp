// The program's own load path measured end to end: an editor view opens a file of lines of
// varied length (bench/document/LineFile.h: VELM_FILE_MB, 1024 MiB, in a temporary folder, lines
// of 0 to 99 bytes of words, about 45 on average) through its file reader, appending every chunk
// to its document, until the document holds every line. Once with the huge-file threshold
// option above the file's size (the in-memory buffer), once below it (the large-file store).
// Beside it, in the same binary and on the same file: `wc -l`, and the buffer-level load pipeline
// of the document benchmarks (wcLines, loadFileInMemory*, openFileInLargeFileStore, compiled in
// from bench/document/FileLoadBench.cpp).
//
// Counters: gui_gap_ms, the longest the GUI thread went without running its event loop during
// the load (a 1 ms timer measures it; on a busy machine that includes time the thread waited for
// a processor); gui_busy_ms, the most processor time the GUI thread spent between two of those
// ticks (its longest stretch of work); peak_MiB, the peak resident size during a load above the
// process's size before any file was loaded, so the loaded document's own memory counts (emptying
// the document between loads leaves its memory with the process for the next load to reuse, so a
// growth over each load alone would miss it); lines, the document's line count.
//
// Run by hand, filtered to these (the view needs the widget application object):
//   bin/velm_editkit_bench --benchmark_filter='ReaderLoad|wcLines|memchrLines|loadFile|openFile'

#include "bench/document/LineFile.h"
#include "bench/document/ProcessMemory.h"
#include "bench/editkit/GuiBenchApplication.h"

#include "services/CGlobalConfig.h"
#include "services/JsonSettings.h"
#include "editkit/EditorView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <memory>

namespace {

// The processor time of the calling thread in nanoseconds.
int64_t threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The widget application and a configuration whose options the benchmark sets; false (and the
// benchmark skipped) when another benchmark made a plain core application first.
bool haveProgram(benchmark::State& state)
{
    if (!QCoreApplication::instance() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!haveGuiApplication(state, "run the reader load benchmarks on their own (--benchmark_filter)"))
        return false;
    if (!CGlobalConfig::instance()) {
        static QTemporaryDir folder;
        CGlobalConfig::setApplicationFolder(folder.path());
        CGlobalConfig::createInstance();
    }
    return CGlobalConfig::instance() != nullptr;
}

// range(0) 0: the in-memory buffer (threshold above the size); 1: the large-file store.
void ReaderLoadIntoEditorView(benchmark::State& state)
{
    if (!haveProgram(state))
        return;
    const LineFile& f = lineFile();
    const bool huge = state.range(0) != 0;
    const int64_t fileMiB = f.size >> 20;
    CGlobalConfig::instance()->settings()->setValue("editor.hugeFileThreshold",
                                                    huge ? qlonglong(std::max<int64_t>(20, fileMiB / 2))
                                                         : qlonglong(fileMiB + 64));
    auto view = std::make_unique<EditorView>();
    const int64_t beforeAnyLoad = benchmem::residentBytes();
    // One load before the timed ones: the first gigabyte the process faults in costs the system
    // more (finding and zeroing fresh huge pages) than the later ones, which reuse what the last
    // load gave back. The buffer-level pipeline runs after other loads too.
    view->load(f.path);
    while (!view->isLoaded())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    double gapMs = 0;
    double busyMs = 0;
    double peakMiB = 0;
    int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view->load(QString());
        QCoreApplication::processEvents();
        benchmem::resetPeak();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        QElapsedTimer sinceTick;
        sinceTick.start();
        qint64 longest = 0;
        int64_t busiest = 0;
        int64_t cpuAtTick = threadCpuNs();
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.nsecsElapsed());
            sinceTick.restart();
            const int64_t cpu = threadCpuNs();
            busiest = std::max(busiest, cpu - cpuAtTick);
            cpuAtTick = cpu;
        });
        tick.start();
        view->load(f.path);
        while (!view->isLoaded())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        tick.stop();

        state.PauseTiming();
        gapMs = std::max(gapMs, double(longest) / 1e6);
        busyMs = std::max(busyMs, double(busiest) / 1e6);
        peakMiB = std::max(peakMiB, benchmem::mib(benchmem::peakResidentBytes() - beforeAnyLoad));
        lines = view->lineCount();
        if (lines != f.lines || view->isHugeFile() != huge || view->length() != f.size)
            state.SkipWithError("the document does not hold the file");
        state.ResumeTiming();
        benchmark::DoNotOptimize(seconds);
    }
    view->load(QString());
    state.counters["gui_gap_ms"] = gapMs;
    state.counters["gui_busy_ms"] = busyMs;
    state.counters["peak_MiB"] = peakMiB;
    state.counters["lines"] = double(lines);
    state.SetBytesProcessed(int64_t(state.iterations()) * f.size);
    state.SetLabel(huge ? "large-file store" : "in memory");
}
BENCHMARK(ReaderLoadIntoEditorView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
