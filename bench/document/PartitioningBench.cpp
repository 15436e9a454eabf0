// Lookups and one-byte edits on a partitioning of 10 million partitions (about the line index
// of a 400 MB file), with a plain binary search over a sorted vector as the peer.
#include "document/Partitioning.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int64_t PartitionCount = 10000000;

struct Lines
{
    std::unique_ptr<Partitioning> partitioning;
    std::vector<int64_t> starts; // the peer: every start and the total
};

// Partitions of 1..80 positions, like text lines.
const Lines& tenMillionLines()
{
    static const Lines lines = [] {
        Lines made;
        std::mt19937_64 random(42);
        made.starts.reserve(PartitionCount + 1);
        int64_t total = 0;
        for (int64_t i = 0; i < PartitionCount; ++i) {
            made.starts.push_back(total);
            total += 1 + int64_t(random() % 80);
        }
        made.starts.push_back(total);
        made.partitioning = std::make_unique<Partitioning>(total);
        for (int64_t i = 1; i < PartitionCount; ++i)
            made.partitioning->InsertPartition(i, made.starts[i]);
        return made;
    }();
    return lines;
}

std::vector<int64_t> randomPositions(int64_t total)
{
    std::mt19937_64 random(7);
    std::vector<int64_t> positions(1 << 16);
    for (int64_t& pos : positions)
        pos = int64_t(random() % uint64_t(total));
    return positions;
}

void SequentialPartitionFromPosition(benchmark::State& state)
{
    const Lines& lines = tenMillionLines();
    const int64_t total = lines.starts.back();
    int64_t pos = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lines.partitioning->PartitionFromPosition(pos));
        if (++pos == total)
            pos = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SequentialPartitionFromPosition);

void RandomPartitionFromPosition(benchmark::State& state)
{
    const Lines& lines = tenMillionLines();
    const std::vector<int64_t> positions = randomPositions(lines.starts.back());
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lines.partitioning->PartitionFromPosition(positions[i]));
        i = (i + 1) & (positions.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RandomPartitionFromPosition);

void RandomBinarySearchPeer(benchmark::State& state)
{
    const Lines& lines = tenMillionLines();
    const std::vector<int64_t> positions = randomPositions(lines.starts.back());
    size_t i = 0;
    for (auto _ : state) {
        const auto it = std::upper_bound(lines.starts.begin(), lines.starts.end(), positions[i]);
        benchmark::DoNotOptimize(it);
        i = (i + 1) & (positions.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RandomBinarySearchPeer);

void SequentialPositionFromPartition(benchmark::State& state)
{
    const Lines& lines = tenMillionLines();
    int64_t p = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lines.partitioning->PositionFromPartition(p));
        if (++p == PartitionCount)
            p = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SequentialPositionFromPartition);

// Typing and deleting one byte at a time in the middle partition: the deferred shift makes
// each edit O(1) although five million starts follow.
void OneByteEditsInTheMiddle(benchmark::State& state)
{
    Partitioning& p = *tenMillionLines().partitioning;
    const int64_t middle = PartitionCount / 2;
    int64_t delta = 1;
    for (auto _ : state) {
        p.InsertText(middle, delta);
        delta = -delta;
    }
    if (delta < 0)
        p.InsertText(middle, -1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OneByteEditsInTheMiddle);

// Typing that moves between two places far apart pays for applying the shift in between.
void OneByteEditsAlternatingBetweenTwoPlaces(benchmark::State& state)
{
    Partitioning& p = *tenMillionLines().partitioning;
    const int64_t places[2] = {PartitionCount / 2, PartitionCount / 2 + state.range(0)};
    int64_t i = 0;
    for (auto _ : state) {
        p.InsertText(places[i & 1], 1);
        ++i;
    }
    p.InsertText(places[0], -(i + 1) / 2);
    p.InsertText(places[1], -i / 2);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OneByteEditsAlternatingBetweenTwoPlaces)->Arg(100)->Arg(10000);

} // namespace
