// How soon Stop ends a replace all in files: over a generated tree of 50,000 small files in 500
// folders (every file holds the find text a few times), each round starts a replace with all
// CPUs, waits until a share of the files (10 % to 90 %, round by round) has been rewritten,
// stops the run and measures until the run's end event (its trailer) reaches the GUI thread.
// The replacement equals the find text, so every round finds the tree as it was. Counters: the
// median and p99 of the stop latency in ms and the files changed per round; the peer figure in
// the same run is a whole replace of the tree, for scale. Made once under /tmp and removed at
// the end (set VELM_BENCH_KEEP_TREE to keep it).
//
//   bin/velm_editkit_bench --benchmark_filter=ReplaceStop

#include "editkit/FileGrep.h"
#include "editkit/SearchPane.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QString StopTreeRoot = QStringLiteral("/tmp/velm-bench-replace-stop-tree");
constexpr int StopFiles = 50000;
constexpr int StopFolders = 500;
constexpr int Rounds = 40;

bool makeStopTree()
{
    const QString done = StopTreeRoot + QStringLiteral("/.complete");
    if (QFileInfo::exists(done))
        return true;
    QDir(StopTreeRoot).removeRecursively();
    const QByteArray text = QByteArray("static int value = old_name(count);\nreturn old_name;\n").repeated(3);
    for (int i = 0; i < StopFiles; ++i) {
        const QString folder = StopTreeRoot + QStringLiteral("/d%1").arg(i % StopFolders);
        if (i < StopFolders && !QDir().mkpath(folder))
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
    Clock::time_point endedAt;
    QObject::connect(run, &FileGrep::found, [&](const QByteArray& chunk) {
        if (chunk.contains("[Elapsed: ")) {
            endedAt = Clock::now();
            ended = true;
            round.stopped = chunk.contains("[User Canceled]");
        }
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
    if (stopAsked)
        round.stopMs = std::chrono::duration<double, std::milli>(endedAt - stoppedAt).count();
    round.wholeMs = std::chrono::duration<double, std::milli>(endedAt - start).count();
    // The run deletes itself once its trailer is out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
        std::vector<double> changed;
        int notStopped = 0;
        for (int i = 0; i < Rounds; ++i) {
            const Round round = replaceRound(10 + (i * 80) / (Rounds - 1));
            if (!round.stopped) {
                ++notStopped;
                continue;
            }
            latencies.push_back(round.stopMs);
            changed.push_back(round.changed);
        }
        whole.push_back(replaceRound(-1).wholeMs);
        state.SetIterationTime(quantile(latencies, 0.99) / 1000.0);
        state.counters["stop_median_ms"] = quantile(latencies, 0.5);
        state.counters["stop_p99_ms"] = quantile(latencies, 0.99);
        state.counters["stop_max_ms"] = quantile(latencies, 1.0);
        state.counters["changed_at_stop_median"] = quantile(changed, 0.5);
        state.counters["whole_replace_ms"] = quantile(whole, 0.5);
        state.counters["rounds_not_stopped"] = notStopped;
    }
}

struct StopTreeCleanup
{
    ~StopTreeCleanup()
    {
        if (qEnvironmentVariableIsEmpty("VELM_BENCH_KEEP_TREE") && QFileInfo::exists(StopTreeRoot))
            QDir(StopTreeRoot).removeRecursively();
    }
} stopTreeCleanup;

} // namespace

BENCHMARK(BM_ReplaceStopLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
