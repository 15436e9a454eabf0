// The cost of the line change states' lock on the paths that run per line or per keystroke: a
// change-mark read of one line, the per-keystroke state update, and the analysis pass's search
// for marked stretches, in the byte form and in the run form.
#include "document/LineChangeStates.h"

#include "document/SplitVector.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

LineChangeStates& statesOf(int64_t lines)
{
    static std::unique_ptr<LineChangeStates> small;
    static std::unique_ptr<LineChangeStates> large;
    std::unique_ptr<LineChangeStates>& states = lines < LineChangeStates::RunFormThreshold ? small : large;
    if (!states) {
        states = std::make_unique<LineChangeStates>();
        states->InsertLines(1, lines - 1, LineChangeStates::Saved);
        for (int64_t line = 0; line < lines; line += 97)
            states->SetStates(line, LineChangeStates::NeedsAnalysis, 0, 3);
    }
    return *states;
}

void BM_ValueAt(benchmark::State& state)
{
    LineChangeStates& states = statesOf(state.range(0));
    const int64_t lines = states.Count();
    int64_t line = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(states.ValueAt(line));
        line = (line + 7919) % lines;
    }
}
BENCHMARK(BM_ValueAt)->Arg(100000)->Arg(2000000);

// The peer: the same read from a bare gap array of bytes, without the lock.
void BM_BareByteValueAt(benchmark::State& state)
{
    const int lines = int(state.range(0));
    SplitVector<uint8_t> bytes;
    bytes.InsertValue(0, lines, LineChangeStates::Saved);
    int line = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes.ValueAt(line));
        line = (line + 7919) % lines;
    }
}
BENCHMARK(BM_BareByteValueAt)->Arg(100000);

void BM_SetStatesOneLine(benchmark::State& state)
{
    LineChangeStates& states = statesOf(state.range(0));
    const int64_t lines = states.Count();
    int64_t line = 0;
    for (auto _ : state) {
        states.SetStates(line, LineChangeStates::ChangedSinceLoad, 0, 1);
        states.SetStates(line, 0, LineChangeStates::ChangedSinceLoad, 1);
        line = (line + 7919) % lines;
    }
}
BENCHMARK(BM_SetStatesOneLine)->Arg(100000)->Arg(2000000);

void BM_NextStretchWith(benchmark::State& state)
{
    LineChangeStates& states = statesOf(state.range(0));
    for (auto _ : state) {
        int64_t end = 0;
        int64_t stretches = 0;
        for (int64_t first = states.NextStretchWith(0, LineChangeStates::NeedsAnalysis, &end); first >= 0;
             first = states.NextStretchWith(end, LineChangeStates::NeedsAnalysis, &end))
            ++stretches;
        benchmark::DoNotOptimize(stretches);
    }
}
BENCHMARK(BM_NextStretchWith)->Arg(100000)->Arg(2000000)->Unit(benchmark::kMillisecond);

} // namespace
