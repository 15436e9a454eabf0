// Level-1 zstd stream throughput on text-like data (undo records, line data).
#include "document/ZstdStream.h"

#include <benchmark/benchmark.h>
#include <random>

namespace {

// Built on the first call, which both benchmarks make ahead of their timed loop. The fixed seed
// gives the same bytes on each run, so ratios stay comparable.
const QByteArray& sampleText()
{
    static const QByteArray text = [] {
        std::mt19937_64 random(1);
        QByteArray made;
        while (made.size() < (8 << 20))
            made += "    value = compute(" + QByteArray::number(qulonglong(random() % 100000)) + ", line);\n";
        return made;
    }();
    return text;
}

void ZstdCompressLevel1(benchmark::State& state)
{
    const QByteArray& text = sampleText();
    int64_t packedSize = 0;
    for (auto _ : state) {
        // A new stream per iteration, so its setup and teardown count in the measured time.
        ZstdStream stream(ZstdStream::Compress);
        stream.compress(text);
        packedSize = stream.finish().size();
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    // Raw size over packed size: 8 MiB packed to 2 MiB would show as 4.
    state.counters["ratio"] = double(text.size()) / double(packedSize);
}
BENCHMARK(ZstdCompressLevel1)->Unit(benchmark::kMillisecond);

void ZstdDecompress(benchmark::State& state)
{
    const QByteArray& text = sampleText();
    ZstdStream pack(ZstdStream::Compress);
    pack.compress(text);
    const QByteArray packed = pack.finish();
    for (auto _ : state) {
        ZstdStream stream(ZstdStream::Decompress);
        benchmark::DoNotOptimize(stream.decompress(packed).size());
    }
    // Counts unpacked bytes, not packed ones, so the rate compares directly with the compression
    // benchmark's.
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(ZstdDecompress)->Unit(benchmark::kMillisecond);

} // namespace
