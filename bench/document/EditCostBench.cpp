// What one edit costs on a large in-memory document. A character typed in the middle of 100 MiB,
// with and without a snapshot taken after every edit (the background language job holds one
// between its steps), as p50 and p99; and the first edit at the start of a 1 GiB text just
// loaded the way a file is read into memory. Beside them, the copies an edit cost when it moved
// or copied the whole text: memcpy of the 100 MiB, memmove of the 1 GiB.
// VELM_EDIT_MB (100) and VELM_FIRST_EDIT_MB (1024) size the texts.

#include "bench/kit/Percentiles.h"
#include "document/Document.h"
#include "document/LoadRoom.h"
#include "document/Snapshot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int64_t megabytes(const char* name, int64_t fallback)
{
    const char* v = std::getenv(name);
    const int64_t mb = v ? std::atoll(v) : fallback;
    return (mb > 0 ? mb : fallback) << 20;
}

// Lines of program-like text of varied length, about 1 MiB.
const std::string& textPiece()
{
    static std::string piece;
    if (piece.empty()) {
        for (int i = 0; piece.size() < (1u << 20); ++i)
            piece += std::string(size_t(4 * (i % 7)), ' ') + "value_" + std::to_string(i) + " = compute(value_"
                     + std::to_string(i * 13) + ", 42);" + std::string(size_t(i % 11), '/') + "\n";
    }
    return piece;
}

// bytes of text read into memory as a load does: into the room after the text, appended in
// 4 MiB parts where they lie.
std::shared_ptr<Document> loadedDocument(int64_t bytes)
{
    auto document = std::make_shared<Document>();
    document->SetCollectingUndo(false);
    LoadRoom room;
    char* bytesAt = room.open(*document, bytes);
    if (!bytesAt)
        return nullptr;
    const std::string& piece = textPiece();
    for (int64_t at = 0; at < bytes; at += int64_t(piece.size()))
        std::memcpy(bytesAt + at, piece.data(), size_t(std::min<int64_t>(int64_t(piece.size()), bytes - at)));
    constexpr int64_t Part = int64_t(4) << 20;
    for (int64_t at = 0; at < bytes; at += Part) {
        const int64_t n = std::min(Part, bytes - at);
        const bool appended = room.append(*document, bytesAt + at, n,
                                          [&] { document->InsertText(document->Length(), bytesAt + at, n); });
        if (!appended)
            return nullptr;
    }
    room.close(*document);
    document->SetCollectingUndo(true);
    return document;
}

void BM_OneCharacterInTheMiddle(benchmark::State& state)
{
    const bool snapshots = state.range(0) != 0;
    static std::shared_ptr<Document> document;
    if (!document)
        document = loadedDocument(megabytes("VELM_EDIT_MB", 100));
    if (!document) {
        state.SkipWithError("the text did not load");
        return;
    }
    std::unique_ptr<Snapshot> held = snapshots ? document->TakeSnapshot() : nullptr;
    int64_t position = document->Length() / 2;
    bool typed = false;
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Typing and deleting in turn keeps the text as long as it was.
        if (typed)
            document->ReplaceRange(position, 0, nullptr, 1);
        else
            document->ReplaceRange(position, 1, "x", 0);
        if (snapshots)
            held = document->TakeSnapshot();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        typed = !typed;
        position += typed ? 0 : 61;
    }
    reportPercentiles(state, micros);
    state.SetLabel(snapshots ? "a snapshot taken after each edit and held" : "no snapshot");
}
BENCHMARK(BM_OneCharacterInTheMiddle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The peer: copying the whole 100 MiB, what every edit cost while a snapshot shared one array.
void BM_CopyOfTheWholeText(benchmark::State& state)
{
    const int64_t bytes = megabytes("VELM_EDIT_MB", 100);
    std::vector<char> from(size_t(bytes), 'a');
    std::vector<char> to(size_t(bytes), 'b');
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size_t(bytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_CopyOfTheWholeText)->Unit(benchmark::kMicrosecond);

void BM_FirstEditAtTheStartOfALoadedText(benchmark::State& state)
{
    const int64_t bytes = megabytes("VELM_FIRST_EDIT_MB", 1024);
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<Document> document = loadedDocument(bytes);
        if (!document) {
            state.SkipWithError("the text did not load");
            return;
        }
        const auto start = Clock::now();
        document->ReplaceRange(0, 1, "x", 0);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        document.reset();
        state.ResumeTiming();
    }
    state.counters["text_MiB"] = double(bytes >> 20);
}
BENCHMARK(BM_FirstEditAtTheStartOfALoadedText)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The peer: moving the whole text by one byte, what the first edit cost when it moved the gap
// from the end of the text to its start.
void BM_MoveOfTheWholeText(benchmark::State& state)
{
    const int64_t bytes = megabytes("VELM_FIRST_EDIT_MB", 1024);
    std::unique_ptr<char[]> block(new char[size_t(bytes) + 1]);
    std::memset(block.get(), 'a', size_t(bytes) + 1);
    for (auto _ : state) {
        std::memmove(block.get() + 1, block.get(), size_t(bytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_MoveOfTheWholeText)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
