#pragma once
// The widget application the editor view benchmarks need, made once for the whole run.

namespace benchmark {
class State;
}

// False, and the benchmark skipped with `runAlone` as the reason, when another benchmark made a
// plain core application first.
bool haveGuiApplication(benchmark::State& state, const char* runAlone);
