// Memory per run of the compact skip form against the plain partitioning, and lookups in
// the compact form.
#include "document/RunStyles.h"
#include "document/SkipRunStyles.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <random>

namespace {

constexpr int RunCount = 2000000;

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Runs of 1..60 positions with alternating values, as a mark or highlight layer holds.
template <class Container>
void fill(Container& runs)
{
    // The fixed seed gives each container type the same run lengths, so the two MemoryPerRun
    // figures describe the same data.
    std::mt19937_64 random(3);
    int64_t at = 0;
    for (int r = 0; r < RunCount; ++r) {
        const int64_t length = 1 + int64_t(random() % 60);
        // Each run is appended: space is made at the current end and then given its value, 1 for
        // even r and 2 for odd r, so neighbouring fills never share a value. With lengths 5 and 9
        // the second run starts at 5 and at becomes 14.
        runs.InsertOrDeleteSpace(at, length);
        runs.FillRange(at, typename Container::Value(1 + r % 2), length);
        at += length;
    }
}

template <class Container>
void MemoryPerRun(benchmark::State& state)
{
    for (auto _ : state) {
        // Read before the container exists, so the object itself counts along with its runs. The
        // second reading has to come while runs is still alive.
        const size_t before = heapInUse();
        auto runs = std::make_unique<Container>(0);
        fill(*runs);
        const size_t after = heapInUse();
        state.counters["bytes/run"] = double(after - before) / runs->Runs();
        state.counters["runs"] = runs->Runs();
    }
}
BENCHMARK_TEMPLATE(MemoryPerRun, Uint8SkipRunStyles)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(MemoryPerRun, Uint8RunStyles)->Iterations(1)->Unit(benchmark::kMillisecond);

const Uint8SkipRunStyles& compactRuns()
{
    // Built on the first call and then shared by the lookup benchmarks, which call this ahead of
    // their timed loops so that filling is not measured.
    static const std::unique_ptr<Uint8SkipRunStyles> runs = [] {
        auto made = std::make_unique<Uint8SkipRunStyles>(0);
        fill(*made);
        return made;
    }();
    return *runs;
}

void SkipSequentialValueAt(benchmark::State& state)
{
    const Uint8SkipRunStyles& runs = compactRuns();
    const int64_t length = runs.Length();
    int64_t pos = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(runs.ValueAt(pos));
        if (++pos == length)
            pos = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SkipSequentialValueAt);

void SkipRandomValueAt(benchmark::State& state)
{
    const Uint8SkipRunStyles& runs = compactRuns();
    std::mt19937_64 random(9);
    std::vector<int64_t> positions(1 << 16);
    for (int64_t& pos : positions)
        pos = int64_t(random() % uint64_t(runs.Length()));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(runs.ValueAt(positions[i]));
        // There are 65536 positions, a power of two, so the mask wraps the index without a
        // division: 65535 + 1 gives 0.
        i = (i + 1) & (positions.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SkipRandomValueAt);

void SkipSequentialRunBounds(benchmark::State& state)
{
    const Uint8SkipRunStyles& runs = compactRuns();
    int run = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(runs.RunStart(run));
        benchmark::DoNotOptimize(runs.RunEnd(run));
        if (++run == runs.Runs())
            run = 0;
    }
    // One item is a pair of lookups, the start and the end of the same run.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SkipSequentialRunBounds);

} // namespace
