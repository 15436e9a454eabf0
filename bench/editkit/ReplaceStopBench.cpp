// How soon Stop ends a replace all in files: over a generated tree of 50,000 small files in 500
// folders (every file holds the find text a few times), each round starts a replace with all
// CPUs, waits until a share of the files (10 % to 90 %, round by round) has been rewritten,
// stops the run and measures until the run's end event (its trailer) reaches the GUI thread.
// The replacement equals the find text, so every round finds the tree as it was. Counters: the
// median, p99 and largest stop latency in ms and the files changed per round; the peer figure in
// the same run is a whole replace of the tree, for scale.
//
// The tree is made in a folder of its own under the temporary folder and removed at the end, so
// two runs at once do not meet. VELM_BENCH_KEEP_TREE keeps it instead, at a fixed path named
// after its file count, where the next run with that setting finds it made.
// VELM_BENCH_STOP_FILES sets the file count (default 50,000).
//
//   bin/velm_editkit_bench --benchmark_filter=ReplaceStop

#include "editkit/FileGrep.h"
#include "editkit/SearchPane.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int DefaultStopFiles = 50000;
constexpr int FilesPerFolder = 100;
constexpr int Rounds = 40;

int stopFiles()
{
    bool ok = false;
    const int files = qEnvironmentVariableIntValue("VELM_BENCH_STOP_FILES", &ok);
    return ok && files > 0 ? files : DefaultStopFiles;
}

const int StopFiles = stopFiles();

bool keepTree()
{
    return !qEnvironmentVariableIsEmpty("VELM_BENCH_KEEP_TREE");
}

// Where the tree is: a folder of this run, or the kept one.
QString stopTreeRoot()
{
    static QTemporaryDir* const own = keepTree() ? nullptr
        : new QTemporaryDir(QDir::tempPath() + QStringLiteral("/velm-bench-replace-stop-XXXXXX"));
    if (own)
        return own->isValid() ? own->path() : QString();
    return QDir::tempPath() + QStringLiteral("/velm-bench-replace-stop-tree-%1").arg(StopFiles);
}

const QString StopTreeRoot = stopTreeRoot();

bool makeStopTree()
{
    if (StopTreeRoot.isEmpty())
        return false;
    const QString done = StopTreeRoot + QStringLiteral("/.complete");
    if (QFileInfo::exists(done))
        return true;
    if (keepTree())
        QDir(StopTreeRoot).removeRecursively();
    const QByteArray text = QByteArray("static int value = old_name(count);\nreturn old_name;\n").repeated(3);
    const int folders = std::max(1, StopFiles / FilesPerFolder);
    for (int i = 0; i < StopFiles; ++i) {
        const QString folder = StopTreeRoot + QStringLiteral("/d%1").arg(i % folders);
        if (i < folders && !QDir().mkpath(folder))
            return false;
        QFile out(folder + QStringLiteral("/f%1.c").arg(i));
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
            return false;
    }
    QFile mark(done);
    return mark.open(QIODevice::WriteOnly);
}

struct Round
{
    double stopMs = 0; // from stop() to the trailer on the GUI thread
    double joinedMs = 0; // from stop() to the run's deletion, once every worker returned
    double wholeMs = 0; // a round that ran to its end: from start to the trailer
    int changed = 0;
    bool stopped = false;
};

// One replace; stopAtPercent < 0 lets it run to its end.
Round replaceRound(int stopAtPercent)
{
    Grep request;
    request.text = QStringLiteral("old_name");
    request.replacement = QStringLiteral("old_name");
    request.paths = StopTreeRoot;
    request.baseFolder = StopTreeRoot;
    request.action = SearchPane::ReplaceAll;
    request.options = Grep::CaseSensitive;
    request.state = Grep::InFiles;
    auto* run = new FileGrep(request, {}, nullptr);
    Round round;
    bool ended = false;
    bool deleted = false;
    Clock::time_point endedAt;
    Clock::time_point deletedAt;
    // Received on this (the GUI) thread, as the window receives the run's text.
    QObject gui;
    QObject::connect(run, &FileGrep::found, &gui, [&](const QByteArray& chunk) {
        if (chunk.contains("[Elapsed: ")) {
            endedAt = Clock::now();
            ended = true;
            round.stopped = chunk.contains("[User Canceled]");
        }
    });
    QObject::connect(run, &QObject::destroyed, &gui, [&] {
        deletedAt = Clock::now();
        deleted = true;
    });
    const auto start = Clock::now();
    run->start();
    Clock::time_point stoppedAt;
    bool stopAsked = false;
    const int mark = stopAtPercent < 0 ? -1 : StopFiles * stopAtPercent / 100;
    while (!ended) {
        if (!stopAsked && mark >= 0 && run->filesChanged() >= mark) {
            round.changed = run->filesChanged();
            stoppedAt = Clock::now();
            run->stop();
            stopAsked = true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!stopAsked)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The run deletes itself once its workers returned; the next round starts after that.
    while (!deleted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (stopAsked) {
        round.stopMs = std::chrono::duration<double, std::milli>(endedAt - stoppedAt).count();
        round.joinedMs = std::chrono::duration<double, std::milli>(deletedAt - stoppedAt).count();
    }
    round.wholeMs = std::chrono::duration<double, std::milli>(endedAt - start).count();
    return round;
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size() - 1) + 0.5))];
}

void BM_ReplaceStopLatency(benchmark::State& state)
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "velm_editkit_bench";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    if (!makeStopTree()) {
        state.SkipWithError("cannot make the tree");
        return;
    }
    for (auto _ : state) {
        // The peer: the same replace run to its end, once before and once after the rounds.
        std::vector<double> whole{replaceRound(-1).wholeMs};
        std::vector<double> latencies;
        std::vector<double> joined;
        std::vector<double> changed;
        int notStopped = 0;
        for (int i = 0; i < Rounds; ++i) {
            const Round round = replaceRound(10 + (i * 80) / (Rounds - 1));
            if (!round.stopped) {
                ++notStopped;
                continue;
            }
            latencies.push_back(round.stopMs);
            joined.push_back(round.joinedMs);
            changed.push_back(round.changed);
        }
        whole.push_back(replaceRound(-1).wholeMs);
        state.SetIterationTime(quantile(latencies, 0.99) / 1000.0);
        state.counters["stop_median_ms"] = quantile(latencies, 0.5);
        state.counters["stop_p99_ms"] = quantile(latencies, 0.99);
        state.counters["stop_max_ms"] = quantile(latencies, 1.0);
        // Until every worker returned (their dropped writes may wait for the disk): not the
        // goal, shown to say where the rest of the time goes.
        state.counters["workers_returned_p99_ms"] = quantile(joined, 0.99);
        state.counters["changed_at_stop_median"] = quantile(changed, 0.5);
        state.counters["whole_replace_ms"] = quantile(whole, 0.5);
        state.counters["rounds_not_stopped"] = notStopped;
    }
}

// The run's own folder goes at the end; a kept tree stays.
struct StopTreeCleanup
{
    ~StopTreeCleanup()
    {
        if (!keepTree() && !StopTreeRoot.isEmpty())
            QDir(StopTreeRoot).removeRecursively();
    }
} stopTreeCleanup;

} // namespace

BENCHMARK(BM_ReplaceStopLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
