// Posting editor events from two threads while the GUI thread drains them into a watcher:
// 1,000,000 posts a run, half from each thread, the drain counting what it receives. Time per
// iteration is one run; the post rate is reported per post. The peer, in the same binary: the
// same producers and drain over a std::mutex and a std::vector, the plain queue this one is
// measured against.
#include "../editor/BenchApplication.h"
#include "document/DocumentEvents.h"
#include "editor/EngineEvents.h"
#include "view/EngineEditBase.h"
#include "view/EngineEditWatcher.h"
#include "view/EngineEventQueue.h"
#include "view/EngineQt.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int Posts = 1000000;

struct CountingWatcher : QWidget, EngineEditWatcher
{
    CountingWatcher() { editor = new EngineEditBase(this); }
    void onTextChanged(qlonglong, qlonglong, qlonglong, int) override { ++received; }
    EngineEditBase* editor;
    int64_t received = 0;
};

SharedEvent makeRecord(int64_t i) { return std::make_shared<SciTextChangeEvent>(i, 0, 0, 1, 0); }

// Records are made by the producers, as the document makes them.
template <typename Post, typename Drain>
void runProducers(Post post, Drain drain)
{
    std::atomic<int> running{2};
    auto producer = [&](int64_t base) {
        for (int64_t i = 0; i < Posts / 2; ++i)
            post(makeRecord(base + i));
        --running;
    };
    std::thread first(producer, 0);
    std::thread second(producer, Posts / 2);
    while (running.load(std::memory_order_relaxed) > 0)
        drain();
    first.join();
    second.join();
    drain();
}

// The time per record posted, over every round of Posts records.
void countPerPost(benchmark::State& state)
{
    state.counters["ns_per_post"] = benchmark::Counter(double(Posts) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EngineQueue_TwoThreadsPostGuiDrains(benchmark::State& state)
{
    ensureApplication();
    CountingWatcher watcher;
    EngineQt* engine = watcher.editor->engine();
    for (auto _ : state) {
        watcher.received = 0;
        runProducers([&](const SharedEvent& event) { engine->PostEvent(event); },
                     [&] { QCoreApplication::sendPostedEvents(watcher.editor, QEvent::MetaCall); });
        if (watcher.received != Posts)
            state.SkipWithError("records were lost");
    }
    countPerPost(state);
}
BENCHMARK(BM_EngineQueue_TwoThreadsPostGuiDrains)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutexVectorPeer_TwoThreadsPostGuiDrains(benchmark::State& state)
{
    std::mutex mutex;
    std::vector<SharedEvent> queue;
    int64_t received = 0;
    for (auto _ : state) {
        received = 0;
        runProducers(
            [&](const SharedEvent& event) {
                std::lock_guard<std::mutex> guard(mutex);
                queue.push_back(event);
            },
            [&] {
                std::vector<SharedEvent> taken;
                {
                    std::lock_guard<std::mutex> guard(mutex);
                    taken.swap(queue);
                }
                for (const SharedEvent& event : taken)
                    received += event->type() == QEvent::Type(DocEvent::TextChanged);
            });
        if (received != Posts)
            state.SkipWithError("records were lost");
    }
    countPerPost(state);
}
BENCHMARK(BM_MutexVectorPeer_TwoThreadsPostGuiDrains)->Unit(benchmark::kMillisecond)->UseRealTime();

// The drain alone: one list of n records taken and dispatched, to show it grows linearly
// (a burst of coalesced focus records among text changes).
void BM_EngineQueue_DrainOfN(benchmark::State& state)
{
    ensureApplication();
    CountingWatcher watcher;
    EngineQt* engine = watcher.editor->engine();
    const int64_t n = state.range(0);
    std::vector<SharedEvent> records;
    for (int64_t i = 0; i < n; ++i)
        records.push_back(i % 4 == 0 ? SharedEvent(std::make_shared<SciFocusEvent>(false)) : makeRecord(i));
    for (auto _ : state) {
        state.PauseTiming();
        for (const SharedEvent& record : records)
            engine->eventQueue().post(record);
        state.ResumeTiming();
        watcher.editor->onSciEventAdded();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_EngineQueue_DrainOfN)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

} // namespace
