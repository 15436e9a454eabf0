// Plain-text search over 1 GiB of prose-like text (VELM_SEARCH_MB sets the size), for needles
// whose bytes are rare and common, case-sensitive and not, beside memmem on the same bytes. The
// needles sit only in the text's last bytes, so every search scans the whole text; "the" is
// counted over the whole text instead. The stores: plain bytes through the window kernels and
// through the block search, the in-memory buffer (gap in the middle), its snapshot, and the
// large-file store over a temporary file of the same bytes.
#include "document/BufferHost.h"
#include "document/CSuperBuffer32.h"
#include "document/CSuperBuffer64.h"
#include "document/LiteralSearch.h"
#include "document/Snapshot.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

// The filler words of text() hold neither a capital Q nor "wombat", so none of the four
// single-match needles can occur before this tail. Adding such a word there would let a search
// stop early and break expectedAt().
const char* const Tail = " Qzxv e wombat Quixotic wombats the wombat tree";

// VELM_SEARCH_MB counts MiB, so 256 gives 268435456 bytes. Only text() calls this, and it does so
// once, so the size is fixed for the whole process.
int64_t textSize()
{
    const char* mb = std::getenv("VELM_SEARCH_MB");
    return int64_t(mb ? std::atoll(mb) : 1024) << 20;
}

// Built on the first call and shared by all stores and by the memmem peer, so every figure is over
// the same bytes. The fixed seed gives the same text in every run.
const std::string& text()
{
    static const std::string bytes = [] {
        static const char* const words[] = {"the", "of", "and", "to", "in", "is", "that", "for",
                                            "it", "as", "was", "with", "be", "by", "on", "not",
                                            "he", "this", "are", "or", "his", "from", "at",
                                            "which", "but", "have", "an", "had", "they", "you",
                                            "were", "their", "one", "all", "we", "can", "her",
                                            "has", "there", "been", "if", "more", "when", "will",
                                            "would", "who", "so", "no", "Search", "Buffer"};
        const size_t size = size_t(textSize());
        const size_t tail = std::strlen(Tail);
        std::string s;
        s.reserve(size + 64);
        std::mt19937 random(7);
        // One step adds at most 8 bytes (a six-letter word and ".\n"), so starting below the limit
        // the loop ends 57 to 64 bytes short of the place for the tail. The resize that follows
        // therefore only pads with spaces and never cuts a word, and the finished text is exactly
        // size bytes long.
        while (s.size() < size - tail - 64) {
            s += words[random() % (sizeof words / sizeof *words)];
            s += random() % 12 == 0 ? ".\n" : " ";
        }
        s.resize(size - tail, ' ');
        s += Tail;
        return s;
    }();
    return bytes;
}

// Kind 4 has no case here and would get the text of kind 3; callers replace it with "the" before
// they ask.
const char* needleOf(int kind)
{
    switch (kind) {
    case 0: return "Qzxv";             // rare bytes, short
    case 1: return "e wombat";         // common first byte, short
    case 2: return "Quixotic wombats"; // rare bytes, 16 bytes: the skipping kernel
    default: return "the wombat tree";  // common first byte, 15 bytes
    }
}

// The first occurrence within the tail, moved to the tail's place in the text. The tail is 47
// bytes and "e wombat" starts at its byte 6, so in a text of 1073741824 bytes the answer is
// 1073741783. The later "the wombat" holds the same needle, but a search from the front meets this
// one first.
int64_t expectedAt(const std::string& needle)
{
    return int64_t(text().size() - std::strlen(Tail) + std::string(Tail).find(needle));
}

AsisPatternHandle patternOf(const std::string& needle, bool caseSensitive)
{
    return AsisPattern::create(QTextCodec::codecForName("UTF-8"), QByteArray::fromStdString(needle), caseSensitive);
}

class NoHost : public BufferHost
{
public:
    PerLineData* PerLine() override { return nullptr; }
    LineChangeStates* LineStates() override { return nullptr; }
    bool IsCollectingUndo() const override { return false; }
    bool IsSaving() const override { return false; }
};

// The in-memory buffer with its gap in the middle of the text.
CSuperBuffer32& memoryBuffer()
{
    // Declared before the buffer that keeps its address, so it is destroyed after it; statics go
    // in reverse order of construction.
    static NoHost host;
    static const std::unique_ptr<CSuperBuffer32> buffer = [] {
        auto b = std::make_unique<CSuperBuffer32>(&host);
        b->SetTrackLines(false);
        const std::string& s = text();
        const int64_t half = int64_t(s.size() / 2);
        // The second half goes in first and the first half is then inserted in front of it. A gap
        // buffer's gap stays where the last insertion ended, which is here the middle of the text.
        ModificationRecord tail;
        tail.inserted = int64_t(s.size()) - half;
        tail.text = s.data() + half;
        b->ApplyModification(tail);
        ModificationRecord head;
        head.inserted = half;
        head.text = s.data();
        b->ApplyModification(head);
        return b;
    }();
    return *buffer;
}

// The large-file store over a temporary file holding the text.
CSuperBuffer64& fileStore()
{
    static QTemporaryDir dir;
    static NoHost host;
    static const std::unique_ptr<CSuperBuffer64> buffer = [] {
        const QString path = dir.filePath("search.txt");
        const std::string& s = text();
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(s.data(), qint64(s.size()));
        // Closing writes out what QFile still buffers, so the file is complete before the store is
        // pointed at it.
        out.close();
        auto b = std::make_unique<CSuperBuffer64>(&host);
        b->SetTrackLines(false);
        b->SetFile(path);
        const int64_t chunk = int64_t(16) << 20;
        // Chunks of 16 MiB are appended in file order, so each one's file offset equals its
        // position in the document. The description of a chunk must be set before the modification
        // it belongs to and is cleared straight after, so that it cannot apply to the next. The
        // last chunk may be shorter.
        for (int64_t at = 0; at < int64_t(s.size()); at += chunk) {
            PreScannedChunk pre;
            pre.fileOffset = at;
            const int64_t n = std::min<int64_t>(chunk, int64_t(s.size()) - at);
            pre.firstByte = s[size_t(at)];
            pre.lastByte = s[size_t(at + n - 1)];
            b->SetPreScannedChunk(pre);
            ModificationRecord r;
            r.position = at;
            r.inserted = n;
            r.text = s.data() + at;
            b->ApplyModification(r);
            b->ClearPreScannedChunk();
        }
        return b;
    }();
    return *buffer;
}

// The values are passed as benchmark arguments and index StoreNames, so both lists must keep the
// same order.
enum Store { WindowKernels, Bytes, Memory, MemorySnapshot, LargeFile, LargeFileSnapshot };
const char* const StoreNames[] = {"bytes, window kernels", "bytes", "in-memory buffer", "in-memory snapshot",
                                  "large-file store", "large-file snapshot"};

template <class Source>
int64_t find(Source& source, const AsisPattern& pattern, int64_t from, int64_t end, bool blocks)
{
    return blocks ? LiteralSearch::findLiteralInBlocks(source, pattern, from, end)
                  : LiteralSearch::findLiteral(source, pattern, from, end);
}

// Runs search(from) -> position until it finds nothing; counts the matches (or takes the one).
template <class Search>
int64_t searchAll(bool countAll, Search&& search, int64_t& last)
{
    int64_t count = 0;
    last = -1;
    for (int64_t from = 0;;) {
        const int64_t at = search(from);
        if (at < 0)
            break;
        ++count;
        last = at;
        if (!countAll)
            break;
        // Going on one byte after the match's start, not after its end, would also count
        // overlapping matches. "the" is counted inside longer words too, such as "they" and
        // "there".
        from = at + 1;
    }
    return count;
}

// range(0): needle kind, 4 meaning "the" counted; range(1): case-sensitive; range(2): the store.
void literalSearch(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const bool countAll = kind == 4;
    const std::string needle = countAll ? "the" : needleOf(kind);
    const bool caseSensitive = state.range(1) != 0;
    const Store store = Store(state.range(2));
    const AsisPatternHandle pattern = patternOf(needle, caseSensitive);
    const std::string& bytes = text();
    const int64_t size = int64_t(bytes.size());
    LiteralSearch::ByteRangeSource plain(bytes.data(), size);
    // Built before the clock runs.
    if (store == Memory || store == MemorySnapshot)
        memoryBuffer();
    if (store == LargeFile || store == LargeFileSnapshot)
        fileStore();
    // Taken once before the timed loop, so its cost is not in the figure. It stays null for the
    // other stores; the default branch of the switch below is reached only by the two snapshot
    // stores, which set it.
    std::unique_ptr<Snapshot> snapshot;
    if (store == MemorySnapshot)
        snapshot = memoryBuffer().TakeSnapshot();
    if (store == LargeFileSnapshot)
        snapshot = fileStore().TakeSnapshot();
    auto search = [&](int64_t from) -> int64_t {
        switch (store) {
        case WindowKernels: return find(plain, *pattern, from, size, false);
        case Bytes: return find(plain, *pattern, from, size, true);
        case Memory: return find(memoryBuffer(), *pattern, from, size, true);
        case LargeFile: return find(fileStore(), *pattern, from, size, true);
        default: return find(*snapshot, *pattern, from, size, true);
        }
    };
    int64_t count = 0;
    int64_t last = -1;
    for (auto _ : state) {
        count = searchAll(countAll, search, last);
        benchmark::DoNotOptimize(count);
    }
    // Without any match last stays -1, so a missed needle fails here as well as a wrong position.
    // Counting runs have no single expected position.
    if (!countAll && caseSensitive && last != expectedAt(needle))
        state.SkipWithError("needle not found at the end");
    state.counters["matches"] = double(count);
    // The whole text is charged to each iteration although a single match ends the search slightly
    // early; "Qzxv", the earliest, starts 46 bytes before the end.
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.SetLabel(needle + (caseSensitive ? "" : " (ignoring case)") + ", " + StoreNames[store]);
}
// The two products add up: 30 case-sensitive runs over all six stores and 12 ignoring case over
// three of them, where "the" is not counted.
BENCHMARK(literalSearch)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1}, {WindowKernels, Bytes, Memory, MemorySnapshot, LargeFile, LargeFileSnapshot}})
    ->ArgsProduct({{0, 1, 2, 3}, {0}, {WindowKernels, Bytes, LargeFile}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Uses the same needles and the same searchAll() as literalSearch, so the matches counters can be
// compared. memmem compares bytes exactly, so there is no form that ignores case.
void memmemPeer(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const bool countAll = kind == 4;
    const std::string needle = countAll ? "the" : needleOf(kind);
    const std::string& bytes = text();
    const char* begin = bytes.data();
    const size_t size = bytes.size();
    int64_t count = 0;
    int64_t last = -1;
    for (auto _ : state) {
        count = searchAll(
            countAll,
            [&](int64_t from) -> int64_t {
                // memmem gives a pointer or null; the lambda turns that into an offset from the
                // start of the text, or -1, as searchAll() expects. from is at most one past a
                // match's start, so the remaining length cannot go below zero.
                const void* at = memmem(begin + from, size - size_t(from), needle.data(), needle.size());
                return at ? static_cast<const char*>(at) - begin : -1;
            },
            last);
        benchmark::DoNotOptimize(count);
    }
    if (!countAll && last != expectedAt(needle))
        state.SkipWithError("needle not found at the end");
    state.counters["matches"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.SetLabel(needle);
}
BENCHMARK(memmemPeer)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
