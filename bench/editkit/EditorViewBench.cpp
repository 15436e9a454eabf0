// An editor view on a real display (run under Xvfb): from load to the first painted screen of a
// large file, beside reading that first chunk with pread; saving a large-file document after one
// edit, beside cp of the same file; and one file watcher pass over polled paths.
//
// Run by hand, alone or filtered to these benchmarks (they need the widget application object,
// which the plain-core benchmarks of this binary would otherwise make first):
//   xvfb-run -a bin/velm_editkit_bench --benchmark_filter='EditorView|Watcher'
// VELM_BENCH_10GB=1 adds the 10 GB file when the disk has room for it.

#include "bench/editkit/BenchTextFile.h"
#include "bench/editkit/GuiBenchApplication.h"
#include "editkit/EditorView.h"
#include "editkit/FileWatcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <sys/statvfs.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t OneGB = int64_t(1) << 30;
constexpr int64_t TenGB = int64_t(10) << 30;

// Why an editor view benchmark is skipped after another made a plain core application.
constexpr const char* RunAlone = "run the editor view benchmarks on their own (--benchmark_filter)";

// The file of size bytes, and copies times its size more, fit on the disk.
bool roomFor(benchmark::State& state, int64_t size, int copies = 0)
{
    if (size > OneGB && qEnvironmentVariableIntValue("VELM_BENCH_10GB") != 1) {
        state.SkipWithError("set VELM_BENCH_10GB=1 for the 10 GB file");
        return false;
    }
    struct statvfs disk = {};
    if (::statvfs(benchFolder().c_str(), &disk) == 0 && int64_t(disk.f_bavail) * int64_t(disk.f_frsize) < size * (copies + 1) + size / 2) {
        state.SkipWithError("not enough room on the disk");
        return false;
    }
    return true;
}

std::unique_ptr<EditorView> shownView()
{
    auto view = std::make_unique<EditorView>();
    view->resize(900, 600);
    view->show();
    spinUntil([&] { return view->isVisible(); });
    return view;
}

// From load to the first screen painted with the file's text.
void BM_EditorViewOpenToFirstPaint(benchmark::State& state)
{
    if (!haveGuiApplication(state, RunAlone) || !roomFor(state, state.range(0)))
        return;
    const QString path = QString::fromStdString(textFile(state.range(0)));
    std::unique_ptr<EditorView> view = shownView();
    bool painted = false;
    QObject::connect(view.get(), &TextView::painted, view.get(), [&] { painted = view->lineCount() > 1; });
    for (auto _ : state) {
        painted = false;
        const auto start = Clock::now();
        view->load(path);
        if (!spinUntil([&] { return painted; })) {
            state.SkipWithError("the first screen was never painted");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // The rest of the file goes on loading; the next load stops it.
    }
    view->load(QString());
}

// The peer: the first chunk read from the file.
void BM_FirstChunkPread(benchmark::State& state)
{
    const std::string& path = textFile(state.range(0));
    std::vector<char> buffer(1u << 20);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::pread(fd, buffer.data(), buffer.size(), 0));
        ::close(fd);
    }
}

// A large-file document saved after one edit, beside cp of the same file.
void BM_EditorViewSaveAfterOneEdit(benchmark::State& state)
{
    if (!haveGuiApplication(state, RunAlone) || !roomFor(state, state.range(0), 1))
        return;
    const QString path = QString::fromStdString(textFile(state.range(0)));
    const QString target = QString::fromStdString(benchFolder()) + "/velm-save-target.txt";
    std::unique_ptr<EditorView> view = shownView();
    view->load(path);
    if (!spinUntil([&] { return view->isLoaded(); }) || !view->isHugeFile()) {
        state.SkipWithError("the file did not load into the large-file store");
        return;
    }
    view->insert(0, QStringLiteral("x"));
    for (auto _ : state) {
        const auto start = Clock::now();
        const QString written = view->saveCopyAs(target);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (written.isEmpty()) {
            state.SkipWithError("saving failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    view->load(QString());
    QFile::remove(target);
}

// cp alone leaves the copy in the page cache; saving also waits until the new file is on the
// disk (it syncs before it renames), which cp followed by sync of the copy does too.
void BM_CpFile(benchmark::State& state, bool synced)
{
    if (!roomFor(state, state.range(0), 1))
        return;
    const QString path = QString::fromStdString(textFile(state.range(0)));
    const QString target = QString::fromStdString(benchFolder()) + "/velm-cp-target.txt";
    const QString line = QStringLiteral("cp '%1' '%2'").arg(path, target) + (synced ? QStringLiteral(" && sync '%1'").arg(target) : QString());
    for (auto _ : state) {
        const auto start = Clock::now();
        QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), line});
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    QFile::remove(target);
}

// One polling pass over paths the system watcher refused (files that do not exist yet).
void BM_WatcherPassOverPolledPaths(benchmark::State& state)
{
    if (!haveGuiApplication(state, RunAlone))
        return;
    QTemporaryDir dir;
    FileWatcher watcher; // not started: the benchmark runs the passes
    for (int i = 0; i < state.range(0); ++i)
        watcher.addPath(dir.filePath(QStringLiteral("missing-%1.txt").arg(i)));
    watcher.pollOnce(); // baselines
    for (auto _ : state)
        benchmark::DoNotOptimize(watcher.pollOnce());
    state.counters["paths"] = double(watcher.entryCount());
}

} // namespace

BENCHMARK(BM_EditorViewOpenToFirstPaint)->Arg(OneGB)->Arg(TenGB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstChunkPread)->Arg(OneGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorViewSaveAfterOneEdit)->Arg(OneGB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_CpFile, plain, false)->Arg(OneGB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_CpFile, synced, true)->Arg(OneGB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WatcherPassOverPolledPaths)->Arg(1000)->Unit(benchmark::kMillisecond);
