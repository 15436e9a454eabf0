#pragma once
// The median and the 99th percentile of per-key times, as counters of the benchmark.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

inline void reportPercentiles(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
