// Codec detection on samples of 1 KiB, 64 KiB and 1 MiB per encoding, and the binary test and
// line-end detection against a memchr count of LF over the same bytes (the peer: memory
// bandwidth bounds all three).

#include "editkit/Encodings.h"
#include "editkit/TextFormatDetection.h"
#include "bench/document/LineCountPeers.h"
#include "tests/editkit/Iconv.h"

#include <QByteArray>
#include <QTextCodec>
#include <benchmark/benchmark.h>
#include <map>
#include <string>

namespace {

struct Encoding
{
    const char* name;
    const char* text;
};

// The position in this table is the benchmark's first argument, so reordering the rows changes
// which encoding a run name such as BM_DetectCodec/0/1024 stands for.
const Encoding encodings[] = {
    {"SHIFT_JIS", "日本語のテキストです。これは文字コードの検出のためのサンプルです。東京都の天気は晴れです。\n"},
    {"EUC-JP", "日本語のテキストです。これは文字コードの検出のためのサンプルです。東京都の天気は晴れです。\n"},
    {"GB18030", "这是一个用于检测字符编码的中文示例文本。北京的天气很好，我们去公园散步吧。\n"},
    {"WINDOWS-1251", "Это пример русского текста для определения кодировки. Москва, столица России.\n"},
    {"KOI8-R", "Это пример русского текста для определения кодировки. Москва, столица России.\n"},
    {"ISO-8859-1", "Le café était très agréable. Où êtes-vous allé cet été? Noël approche, déjà.\n"},
    {"UTF-8", "Le café était très agréable. 日本語のテキストです。Это пример текста.\n"},
};

// The sample of an encoding cut to size bytes.
const QByteArray& sample(int encoding, int64_t size)
{
    // Samples are kept per encoding and size. Adding to a std::map moves no other element, so
    // references handed out earlier stay valid.
    static std::map<std::pair<int, int64_t>, QByteArray> samples;
    QByteArray& s = samples[{encoding, size}];
    if (s.isEmpty()) {
        const Encoding& e = encodings[encoding];
        const QByteArray unit = convertWithIconv(e.name, QByteArray(e.text));
        // The extra copy makes up for the rounded-down division: a 100-byte unit for 1024 bytes is
        // repeated 11 times and cut from 1100. The cut goes by bytes and may split the last
        // multi-byte character.
        s = unit.repeated(int(size / unit.size()) + 1).left(int(size));
    }
    return s;
}

void BM_DetectCodec(benchmark::State& state)
{
    const int encoding = int(state.range(0));
    const QByteArray& s = sample(encoding, state.range(1));
    QTextCodec* found = nullptr;
    for (auto _ : state) {
        found = detectCodec(s, nullptr);
        benchmark::DoNotOptimize(found);
    }
    // The label sets the expected encoding beside the codec found, or "?" when there is none, so a
    // wrong guess shows in the results but does not fail the run.
    state.SetLabel(std::string(encodings[encoding].name) + " -> " + (found ? found->name().constData() : "?"));
    state.SetBytesProcessed(int64_t(state.iterations()) * s.size());
}

void detectArgs(benchmark::internal::Benchmark* b)
{
    // Seven encodings by three sizes make 21 runs. This is called at registration and only needs
    // the table's length; the samples are made when a benchmark runs.
    for (int e = 0; e < int(sizeof(encodings) / sizeof(encodings[0])); ++e)
        for (const int64_t size : {int64_t(1) << 10, int64_t(64) << 10, int64_t(1) << 20})
            b->Args({e, size});
}

// 64 MiB of 80-byte lines, some ending CR LF.
const QByteArray& text()
{
    static QByteArray t;
    if (t.isEmpty()) {
        QByteArray line(79, 'x');
        line += '\n';
        QByteArray crlf(78, 'y');
        crlf += "\r\n";
        // Seven LF lines and one CR LF line, 80 bytes each, make a 640-byte block. 64 MiB holds
        // 104857 whole blocks, so the text ends 384 bytes short of it.
        t = (line.repeated(7) + crlf).repeated((64 << 20) / 640);
    }
    return t;
}

void BM_DetectEol(benchmark::State& state)
{
    const QByteArray& t = text();
    for (auto _ : state)
        benchmark::DoNotOptimize(detectEol(t));
    state.SetBytesProcessed(int64_t(state.iterations()) * t.size());
}

void BM_IsBinaryData(benchmark::State& state)
{
    // The text holds only x, y, CR and LF, so this times the test on data without a NUL byte.
    const QByteArray& t = text();
    for (auto _ : state)
        benchmark::DoNotOptimize(isBinaryData(t.constData(), t.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * t.size());
}

void BM_MemchrCountPeer(benchmark::State& state)
{
    // The same buffer as the two benchmarks above, fetched before the loop so that building it is
    // not timed.
    const QByteArray& t = text();
    for (auto _ : state)
        benchmark::DoNotOptimize(memchrLineCount(t.constData(), size_t(t.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * t.size());
}

} // namespace

BENCHMARK(BM_DetectCodec)->Apply(detectArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectEol)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsBinaryData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrCountPeer)->Unit(benchmark::kMillisecond);
