// Undo history figures: the memory that typing costs per character, and undo and redo of one
// group that replaced a million matches. VELM_UNDO_MATCHES (1000000) sizes the replace-all.

#include "ProcessMemory.h"

#include "document/Document.h"
#include "document/UndoHistory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace {

// Heap bytes of the stored records: the deque element and each byte array's block.
int64_t historyBytes(const UndoHistory& history)
{
    // Counts capacity rather than size, so spare room reserved by a byte array is part of the
    // figure.
    int64_t total = 0;
    for (int i = 0; i < history.RecordCount(); ++i)
        total += int64_t(sizeof(UndoRecord)) + history.RecordAt(i).bytes.capacity() + 24;
    return total;
}

// Types prose key by key, one undo group per key, as an editor does.
void BM_UndoMemoryPerTypedCharacter(benchmark::State& state)
{
    const int64_t characters = state.range(0);
    int64_t records = 0;
    int64_t bytes = 0;
    int64_t heap = 0;
    for (auto _ : state) {
        auto document = std::make_shared<Document>();
        std::mt19937 random(7);
        // Taken after the empty document is made, so its initial allocations stay out of the
        // difference.
        const int64_t heapBefore = benchmem::heapBytes();
        int64_t column = 0;
        for (int64_t position = 0; position < characters; ++position) {
            char key = char('a' + random() % 26);
            // Breaks start only past column 70, then with a chance of one in four per key. The
            // increment below also counts the newline, so column is 1 after it and at least 70
            // other keys come before the next break.
            if (column > 70 && random() % 4 == 0) {
                key = '\n';
                column = 0;
            } else if (random() % 6 == 0) {
                key = ' ';
            }
            ++column;
            document->ReplaceRange(position, 1, &key, 0);
        }
        // One byte per typed character is taken off for the text itself. The rest is whatever else
        // the heap gained while typing, not undo records alone, so it can differ from the
        // historyBytes figure.
        heap = benchmem::heapBytes() - heapBefore - characters;
        records = document->undo->RecordCount();
        bytes = historyBytes(*document->undo);
    }
    state.counters["records"] = double(records);
    state.counters["history_bytes_per_char"] = double(bytes) / double(characters);
    state.counters["heap_bytes_per_char"] = double(heap) / double(characters);
}
BENCHMARK(BM_UndoMemoryPerTypedCharacter)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// One "Replace All" group replacing every "foo" of "foo bar\n" lines by "quux".
struct ReplaceAllFixture
{
    std::shared_ptr<Document> document = std::make_shared<Document>();
    int64_t matches = 0;
    double recordSeconds = 0;

    explicit ReplaceAllFixture(int64_t count) : matches(count)
    {
        std::string text;
        text.reserve(size_t(count) * 8);
        for (int64_t i = 0; i < count; ++i)
            text += "foo bar\n";
        // Collection is off for the load so that the history holds the replacements and not the
        // initial text.
        document->SetCollectingUndo(false);
        document->ReplaceRange(0, int64_t(text.size()), text.data(), 0);
        document->SetCollectingUndo(true);

        const auto start = std::chrono::steady_clock::now();
        document->BeginUndoGroup("Replace All");
        // Each line is 8 bytes and every earlier replacement has made the text one byte longer, so
        // match i now starts at 8 * i + i. For i = 2 that is 18 instead of 16. The offset is right
        // only when going from front to back.
        for (int64_t i = 0; i < count; ++i)
            document->ReplaceRange(i * 9, 4, "quux", 3);
        document->EndUndoGroup(false);
        recordSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

int64_t matchCount()
{
    const char* value = std::getenv("VELM_UNDO_MATCHES");
    return value ? std::atoll(value) : 1000000;
}

void BM_UndoRedoReplaceAllOfAMillionMatches(benchmark::State& state)
{
    // Static so that the costly load and replace-all run once, even if the library calls this
    // function again. The record_s counter therefore comes from that single construction.
    static ReplaceAllFixture fixture(matchCount());
    Document& document = *fixture.document;
    double undoSeconds = 0;
    double redoSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Undo has to come first, because the fixture is left with the group applied. The redo
        // then puts the replacements back, so the next iteration starts from the same state.
        document.UndoStep(false, nullptr, false);
        const auto middle = std::chrono::steady_clock::now();
        document.UndoStep(true, nullptr, false);
        const auto end = std::chrono::steady_clock::now();
        undoSeconds += std::chrono::duration<double>(middle - start).count();
        redoSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double iterations = double(state.iterations());
    state.counters["matches"] = double(fixture.matches);
    state.counters["record_s"] = fixture.recordSeconds;
    state.counters["undo_ms"] = undoSeconds * 1000 / iterations;
    state.counters["redo_ms"] = redoSeconds * 1000 / iterations;
    state.counters["record_bytes"] = double(historyBytes(*document.undo));
}
BENCHMARK(BM_UndoRedoReplaceAllOfAMillionMatches)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
