// Engine time of one typed character at the end of a large document: the guard pair, the
// document change, the watcher calls and the outermost close. The peer is the document's own
// insertion with no editor watching, in the same binary.
#include "document/Document.h"
#include "editor/EditGuard.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "support/HeadlessEngine.h"
#include "BenchApplication.h"
#include "LargeFileStoreDocument.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string linesOf(int64_t size)
{
    static const std::string line = "The quick brown fox jumps over the lazy dog, again and again.\n"; // 63 bytes
    std::string text;
    text.reserve(size_t(size));
    while (int64_t(text.size()) + int64_t(line.size()) <= size)
        text += line;
    text.append(size_t(size - int64_t(text.size())), 'x');
    return text;
}

// A document of size bytes held in memory.
std::shared_ptr<Document> memoryDocument(int64_t size)
{
    auto document = std::make_shared<Document>();
    const std::string text = linesOf(size);
    document->InsertText(0, text.data(), int64_t(text.size()));
    document->DeleteUndoHistory();
    return document;
}

// A document of size bytes in large-file mode, its text left in a file on disk and read on demand.
std::shared_ptr<Document> largeFileDocument(int64_t size, const QString& path)
{
    return largeFileStoreDocument(size, path, linesOf(16 << 20));
}

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(p * double(samples.size())))];
}

// Types one character per iteration at the end; p50 and p99 in microseconds, and the first key
// after the load on its own.
template <class TypeOne>
void runTyping(benchmark::State& state, Document& document, TypeOne typeOne)
{
    std::vector<double> samples;
    bool first = true;
    for (auto _ : state) {
        const auto start = Clock::now();
        typeOne(document.Length());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (first)
            state.counters["first_key_us"] = seconds * 1e6;
        else
            samples.push_back(seconds * 1e6);
        first = false;
    }
    state.counters["p50_us"] = percentile(samples, 0.50);
    state.counters["p99_us"] = percentile(samples, 0.99);
    state.counters["max_us"] = percentile(samples, 1.0);
    state.counters["MB"] = double(document.Length()) / 1e6;
}

void typeThroughEngine(benchmark::State& state, const std::shared_ptr<Document>& document)
{
    if (!document) {
        state.SkipWithError("cannot make the document");
        return;
    }
    HeadlessEngine engine;
    engine.send(Message::shareDocument, QVariant::fromValue(document));
    runTyping(state, *document, [&](int64_t end) {
        EditGuard guard(&engine, "Insert Text", 12, 2);
        engine.selection().Main().caret.position = end;
        engine.selection().Main().anchor.position = end;
        document->InsertText(end, "x", 1);
        engine.selection().Main().caret.position = end + 1;
        engine.selection().Main().anchor.position = end + 1;
    });
}

void typeIntoDocument(benchmark::State& state, const std::shared_ptr<Document>& document)
{
    if (!document) {
        state.SkipWithError("cannot make the document");
        return;
    }
    runTyping(state, *document, [&](int64_t end) { document->InsertText(end, "x", 1); });
}

constexpr int64_t MemorySize = 100 * 1000 * 1000;
constexpr int64_t LargeFileSize = int64_t(1000) * 1000 * 1000;

void BM_EngineTypesAtEndOf100MB(benchmark::State& state)
{
    ensureApplication();
    typeThroughEngine(state, memoryDocument(MemorySize));
}

void BM_DocumentTypesAtEndOf100MB(benchmark::State& state)
{
    ensureApplication();
    typeIntoDocument(state, memoryDocument(MemorySize));
}

void BM_EngineTypesAtEndOf1GBLargeFile(benchmark::State& state)
{
    ensureApplication();
    QTemporaryDir dir;
    typeThroughEngine(state, largeFileDocument(LargeFileSize, dir.filePath(QStringLiteral("large.txt"))));
}

void BM_DocumentTypesAtEndOf1GBLargeFile(benchmark::State& state)
{
    ensureApplication();
    QTemporaryDir dir;
    typeIntoDocument(state, largeFileDocument(LargeFileSize, dir.filePath(QStringLiteral("large.txt"))));
}

} // namespace

BENCHMARK(BM_EngineTypesAtEndOf100MB)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DocumentTypesAtEndOf100MB)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineTypesAtEndOf1GBLargeFile)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DocumentTypesAtEndOf1GBLargeFile)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
