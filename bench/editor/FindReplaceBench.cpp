// Find next through a large document for a literal and a regular expression, and Replace All of a
// million literal matches with its undo, all through the engine's messages. The peers run in the
// same binary: the C library's memmem over the same bytes held contiguously, and a plain
// std::string rebuild doing the same replacements.
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "regex/Grep.h"
#include "regex/RegexLibrary.h"
#include "support/HeadlessEngine.h"
#include "BenchApplication.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// 64 bytes without the searched texts; the literal cases differ by how often their first byte
// occurs here ('e' often, 'Z' never).
const std::string Line = "The quick brown fox jumps over the lazy dog, again and again...\n";

// Repeats Line while a whole one still fits and fills the rest with dots, so the result is exactly
// size bytes: 100 gives one line and 36 dots. The sizes used here are multiples of 64 and get no
// dots.
std::string textOf(int64_t size)
{
    std::string text;
    text.reserve(size_t(size));
    while (int64_t(text.size()) + int64_t(Line.size()) <= size)
        text += Line;
    text.append(size_t(size - int64_t(text.size())), '.');
    return text;
}

// An engine over a document of size bytes, filled in 64 MiB chunks.
std::unique_ptr<HeadlessEngine> engineOf(int64_t size)
{
    ensureApplication();
    initializeRegexLibrary();
    auto engine = std::make_unique<HeadlessEngine>();
    const int64_t chunk = 64 << 20;
    // One block serves every chunk. 64 MiB is a multiple of the 64-byte line, so chunks meet at a
    // line boundary and the document holds the same bytes as textOf(size), which the memmem peer
    // searches.
    const std::string block = textOf(std::min(chunk, size));
    engine->document()->SetCollectingUndo(false);
    for (int64_t filled = 0; filled < size; filled += chunk) {
        const int64_t length = std::min(chunk, size - filled);
        engine->document()->InsertText(filled, block.data(), length);
    }
    engine->document()->SetCollectingUndo(true);
    engine->document()->DeleteUndoHistory();
    return engine;
}

// Times a search that has to fail: with the pattern absent, each iteration must cover the whole
// document, which is what the byte rate assumes. The request holds a pointer to the local grep, so
// grep must outlive every send.
void findNext(benchmark::State& state, const char* pattern, uint32_t options, int64_t size)
{
    auto engine = engineOf(size);
    Grep grep;
    grep.text = QString::fromLatin1(pattern);
    grep.options = options | Grep::CaseSensitive;
    grep.action = 1;
    for (auto _ : state) {
        // Back to the start before each search, so that no iteration depends on where an earlier
        // one left the selection.
        engine->send(Message::selectRange, 0, 0);
        const qlonglong found
            = engine->send(Message::replaceText, QVariant::fromValue(SearchRequestRef{&grep})).toLongLong();
        // -1 means no match. Any other answer means the search stopped early and the byte rate
        // would be too high, so the run is marked as failed.
        if (found != -1)
            state.SkipWithError("the text holds the pattern");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void memmemPeer(benchmark::State& state, const char* pattern, int64_t size)
{
    const std::string text = textOf(size);
    const size_t length = std::strlen(pattern);
    for (auto _ : state) {
        const void* found = memmem(text.data(), text.size(), pattern, length);
        // Nothing else uses the result; without this the compiler could drop the search.
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

constexpr int64_t GiB = int64_t(1) << 30;
constexpr int64_t RegexSize = int64_t(256) << 20;

void BM_FindNextLiteralRareFirstByte(benchmark::State& state) { findNext(state, "Zebra!", 0, GiB); }
// Each line has three 'e' (The, over, the), none followed by '!', so a search led by the first
// byte meets three false starts in every 64 bytes.
void BM_FindNextLiteralCommonFirstByte(benchmark::State& state) { findNext(state, "e!x", 0, GiB); }
// Every line has "fox" followed by a space, a near miss that fails only at the digit: 4,194,304 of
// them in 256 MiB.
void BM_FindNextRegex(benchmark::State& state) { findNext(state, "fo+x[0-9]", Grep::Regex, RegexSize); }
void BM_PeerMemmemRareFirstByte(benchmark::State& state) { memmemPeer(state, "Zebra!", GiB); }
void BM_PeerMemmemCommonFirstByte(benchmark::State& state) { memmemPeer(state, "e!x", GiB); }

// 100 MiB holding 1,048,576 "fox" matches: the line padded to 100 bytes, 2^20 lines.
std::string replaceText()
{
    // 63 bytes of text without the newline, 36 dots and a new newline make 100.
    const std::string line = Line.substr(0, Line.size() - 1) + std::string(100 - Line.size(), '.') + "\n";
    std::string text;
    text.reserve(size_t(100) << 20);
    for (int i = 0; i < (1 << 20); ++i)
        text += line;
    return text;
}

// Argument 0 times the replacement, 1 times its undo. Either way the other half runs with the
// clock paused, and the undo gives the next iteration the original text back.
void BM_ReplaceAllThenUndo(benchmark::State& state)
{
    ensureApplication();
    initializeRegexLibrary();
    const std::string text = replaceText();
    HeadlessEngine engine;
    engine.document()->InsertText(0, text.data(), int64_t(text.size()));
    // Forgets the loading insertion, so the undo below has only the replacement to take back.
    engine.document()->DeleteUndoHistory();
    Grep grep;
    grep.text = "fox";
    grep.replacement = "cat!";
    grep.options = Grep::CaseSensitive;
    grep.action = 4;
    const bool undo = state.range(0) != 0;
    for (auto _ : state) {
        if (!undo) {
            const int count = engine.send(Message::replaceAll, QVariant::fromValue(SearchRequestRef{&grep})).toInt();
            state.PauseTiming();
            if (count != (1 << 20))
                state.SkipWithError("wrong count");
            engine.document()->UndoStep(false, &engine, true);
            state.ResumeTiming();
        } else {
            state.PauseTiming();
            engine.send(Message::replaceAll, QVariant::fromValue(SearchRequestRef{&grep}));
            state.ResumeTiming();
            engine.document()->UndoStep(false, &engine, true);
        }
    }
    state.counters["matches"] = double(1 << 20);
}

void BM_PeerStringReplaceAll(benchmark::State& state)
{
    const std::string text = replaceText();
    for (auto _ : state) {
        std::string out;
        // Each replacement adds one byte, so 2^20 extra bytes fit the result exactly and the
        // string never regrows.
        out.reserve(text.size() + (size_t(1) << 20));
        size_t from = 0;
        for (size_t at = text.find("fox"); at != std::string::npos; at = text.find("fox", from)) {
            // Copies the stretch since the last match, then the new word. In the first line "fox"
            // is at 16: bytes 0 to 15 are copied and from becomes 19.
            out.append(text, from, at - from).append("cat!");
            from = at + 3;
        }
        out.append(text, from, std::string::npos);
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

BENCHMARK(BM_FindNextLiteralRareFirstByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerMemmemRareFirstByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNextLiteralCommonFirstByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerMemmemCommonFirstByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNextRegex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAllThenUndo)->Arg(0)->ArgName("undo")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PeerStringReplaceAll)->Unit(benchmark::kMillisecond);
