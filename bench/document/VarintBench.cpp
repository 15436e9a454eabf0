// Prefix varint and run-delta stream throughput on line-start-like data.
#include "document/Varint.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

// Mostly small values (line lengths), some large ones.
std::vector<uint64_t> sampleValues()
{
    // The fixed seed makes the encoder and the decoder work on the same 1048576 values. About one
    // in 16 is drawn from below 2^40, the rest lie in 0 to 199.
    std::mt19937_64 random(11);
    std::vector<uint64_t> values(1 << 20);
    for (uint64_t& v : values)
        v = random() % 16 == 0 ? random() % (uint64_t(1) << 40) : random() % 200;
    return values;
}

void PrefixVarintEncode(benchmark::State& state)
{
    const std::vector<uint64_t> values = sampleValues();
    QByteArray bytes;
    bytes.reserve(int(values.size()) * 2); // kept across iterations: measures the encoding
    for (auto _ : state) {
        // Each iteration writes the stream from the start, so after the loop bytes holds a single
        // pass and its size can be multiplied by the iteration count.
        bytes.resize(0);
        for (uint64_t v : values)
            writePrefixVarint(v, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["bytes/value"] = double(bytes.size()) / values.size();
}
BENCHMARK(PrefixVarintEncode)->Unit(benchmark::kMillisecond);

void PrefixVarintDecode(benchmark::State& state)
{
    QByteArray bytes;
    // Encoded once outside the timed loop, so only the reading is measured.
    for (uint64_t v : sampleValues())
        writePrefixVarint(v, bytes);
    for (auto _ : state) {
        // readPrefixVarint has to move offset past the value it read, since nothing else in the
        // loop advances it.
        int offset = 0;
        uint64_t sum = 0;
        while (offset < bytes.size())
            sum += uint64_t(readPrefixVarint(bytes, offset));
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(PrefixVarintDecode)->Unit(benchmark::kMillisecond);

void RunDeltaStreamRoundTrip(benchmark::State& state)
{
    // Line starts of a file whose lines have a few typical lengths.
    std::mt19937_64 random(5);
    std::vector<int64_t> starts(1 << 20);
    int64_t at = 0;
    for (int64_t& s : starts) {
        // The step is 41 about three times out of four and otherwise 0 to 119, so starts never
        // decrease but can repeat: steps of 41, 0 and 41 give 41, 41 and 82.
        at += random() % 4 == 0 ? int64_t(random() % 120) : 41;
        s = at;
    }
    int64_t encoded = 0;
    for (auto _ : state) {
        VarintRunWriter writer;
        writer.setUnsigned(true);
        for (int64_t s : starts)
            writer.addValue(s);
        writer.flush();
        const QByteArray bytes = writer.takeBytes();
        VarintRunReader reader(bytes);
        int64_t sum = 0;
        while (!reader.atEnd())
            sum += reader.nextDelta();
        benchmark::DoNotOptimize(sum);
        // Copied out because bytes ends with the iteration, while the counter after the loop needs
        // its size.
        encoded = bytes.size();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(starts.size()));
    state.counters["bytes/value"] = double(encoded) / starts.size();
}
BENCHMARK(RunDeltaStreamRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace
