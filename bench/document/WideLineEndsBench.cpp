// Line ends of UTF-16 text against the byte scanner over the same number of bytes, and the
// document work around them (a load in 1 MiB pieces, one typed character in the middle) against
// the same text in UTF-8. VELM_WIDE_MB (128) sizes the scanned text, a quarter of it the loaded one.

#include "document/Document.h"
#include "document/LineBreakScanner.h"
#include "document/WideLineEnds.h"
#include "regex/CallbackEncoding.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

int64_t wideTextBytes()
{
    const char* v = std::getenv("VELM_WIDE_MB");
    const int64_t mb = v ? std::atoll(v) : 128;
    return (mb > 0 ? mb : 128) << 20;
}

// Lines of lineBytes bytes: 'x' characters and an LF, one byte or one UTF-16LE unit each.
std::string lines(int64_t bytes, int64_t lineBytes, bool wide)
{
    std::string s(size_t(bytes), '\0');
    const int w = wide ? 2 : 1;
    for (int64_t i = 0; i < bytes; i += w)
        s[size_t(i)] = 'x';
    for (int64_t i = lineBytes - w; i + w <= bytes; i += lineBytes)
        s[size_t(i)] = '\n';
    return s;
}

const std::string& scanText(int64_t lineBytes, bool wide)
{
    static std::string texts[2][2];
    std::string& s = texts[lineBytes == 80][wide];
    if (s.empty())
        s = lines(wideTextBytes(), lineBytes, wide);
    return s;
}

// Arg: bytes per line (80: 40 characters of UTF-16).
void BM_WideScan(benchmark::State& state)
{
    const std::string& s = scanText(state.range(0), true);
    const WideLineEnds& ends = *WideLineEnds::For(&CallbackEncodingUTF16_LE);
    for (auto _ : state)
        benchmark::DoNotOptimize(ends.Scan(0, s.data(), int64_t(s.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}

void BM_ByteScanPeer(benchmark::State& state)
{
    const std::string& s = scanText(state.range(0), false);
    LineBreakScanner scanner;
    for (auto _ : state)
        benchmark::DoNotOptimize(scanner.Scan(0, s.data(), int64_t(s.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}

std::unique_ptr<Document> load(const std::string& text, bool wide)
{
    auto document = std::make_unique<Document>();
    document->SetEncoding(wide ? &CallbackEncodingUTF16_LE : &CallbackEncodingUTF8);
    document->SetCollectingUndo(false);
    const int64_t size = int64_t(text.size());
    for (int64_t at = 0; at < size; at += int64_t(1) << 20) {
        const int64_t len = std::min(int64_t(1) << 20, size - at);
        document->InsertText(document->Length(), text.data() + at, len);
    }
    return document;
}

const std::string& loadText(bool wide)
{
    static std::string texts[2];
    if (texts[wide].empty())
        texts[wide] = lines(wideTextBytes() / 4, wide ? 80 : 40, wide);
    return texts[wide];
}

// Arg: 0 UTF-8 (the peer), 1 UTF-16LE; the same characters and lines.
void BM_LoadDocument(benchmark::State& state)
{
    const bool wide = state.range(0) != 0;
    const std::string& text = loadText(wide);
    for (auto _ : state)
        benchmark::DoNotOptimize(load(text, wide));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetLabel(wide ? "UTF-16LE" : "UTF-8");
}

// Arg: 0 UTF-8 (the peer), 1 UTF-16LE.
void BM_TypeOneCharacter(benchmark::State& state)
{
    const bool wide = state.range(0) != 0;
    static std::unique_ptr<Document> documents[2];
    std::unique_ptr<Document>& document = documents[wide];
    if (!document) {
        document = load(loadText(wide), wide);
        document->SetCollectingUndo(true);
    }
    const char* typed = wide ? "y\0" : "y";
    const int w = wide ? 2 : 1;
    int64_t position = document->Length() / 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(document->ReplaceRange(position, w, typed, 0));
        position += w;
    }
    state.SetLabel(wide ? "UTF-16LE" : "UTF-8");
}

} // namespace

BENCHMARK(BM_WideScan)->Arg(80)->Arg(2 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteScanPeer)->Arg(80)->Arg(2 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeOneCharacter)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
