// Costs of the thread utilities on their fast paths, and the 7-bit prefix scan against a
// byte-at-a-time loop.
#include "base/AsciiPrefix.h"
#include "base/SpinLock.h"
#include "base/ThreadLocal.h"

#include <benchmark/benchmark.h>
#include <mutex>
#include <string>

namespace {

void SpinLockUncontended(benchmark::State& state)
{
    SpinLock lock;
    for (auto _ : state) {
        // The guard is released at the end of each iteration, so one iteration times a lock and
        // unlock pair.
        std::lock_guard<SpinLock> guard(lock);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SpinLockUncontended);

void ThreadLocalLookup(benchmark::State& state)
{
    ThreadLocal<int> storage;
    for (auto _ : state)
        benchmark::DoNotOptimize(storage.local([] { return new int(0); }));
}
BENCHMARK(ThreadLocalLookup)->Threads(1)->Threads(4)->Threads(8);

const std::string& asciiText()
{
    // Built once and used by both scans: 1048576 ASCII bytes, then 0xC3 0xA9, so a scan crosses
    // the full 1 MiB and stops at index 1048576 of 1048578.
    static const std::string text = std::string(1 << 20, 'a') + "\xC3\xA9";
    return text;
}

void AsciiPrefixLength(benchmark::State& state)
{
    // Fetched before the loop so that building the text is not timed.
    const std::string& text = asciiText();
    for (auto _ : state)
        benchmark::DoNotOptimize(asciiPrefixLength(text.data(), int(text.size())));
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(AsciiPrefixLength);

void AsciiPrefixBytewisePeer(benchmark::State& state)
{
    const std::string& text = asciiText();
    for (auto _ : state) {
        int i = 0;
        const int n = int(text.size());
        // Where char is signed, 0xC3 would compare as -61 and pass as ASCII without the cast.
        while (i < n && static_cast<unsigned char>(text[i]) < 0x80)
            ++i;
        // Keeps the compiler from dropping the scan as unused.
        benchmark::DoNotOptimize(i);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(AsciiPrefixBytewisePeer);

} // namespace
