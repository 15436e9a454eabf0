// Caret character steps over 1 MiB of text, to the end and back as the caret takes them one at a
// time: ISO-8859-1 (every byte a character, the peer), UTF-8 with accented letters and CJK,
// Shift_JIS Japanese, and Shift_JIS read over a run of bytes that may each be lead or trail
// bytes (binary data), where a step back must stay cheap however long the run is. Likewise EUC-JP
// Japanese, and EUC-JP and GB18030 over one run of bytes that each continue a two-byte character
// (0xA1 and 0xB6: a line of text without a single ASCII byte, or binary data), where only the
// run's start tells where characters begin.
#include "document/Document.h"
#include "regex/CallbackEncoding.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int64_t TextBytes = 1 << 20;
// The runs also at a sixteenth of the size: per step, a walk that reads a bounded number of
// bytes costs the same at both sizes, one that rescans the run sixteen times more at the larger.
constexpr int64_t ShortTextBytes = TextBytes / 16;

struct StepCase {
    const char* name;
    const CallbackEncoding* encoding;
    const char* piece; // repeated to fill the text
};

const StepCase Cases[] = {
    {"latin1", &CallbackEncodingISO_8859_1, "plain words, one line after another\n"},
    {"utf8", &CallbackEncodingUTF8, "caf\xC3\xA9 na\xC3\xAFve \xE4\xB8\xAD\xE6\x96\x87 text\n"},
    {"shiftJis", &CallbackEncodingSJIS, "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\n"},
    {"shiftJisLeadRun", &CallbackEncodingSJIS, "\x9C"},
    {"eucJp", &CallbackEncodingEUC_JP, "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xC6\xA5\xAD\xA5\xB9\xA5\xC8\n"},
    {"eucJpRun", &CallbackEncodingEUC_JP, "\xA1"},
    {"gb18030Run", &CallbackEncodingGB18030, "\xB6"},
};

void characterSteps(benchmark::State& state)
{
    const StepCase& c = Cases[state.range(0)];
    const int64_t textBytes = state.range(1);
    std::string text;
    while (int64_t(text.size()) < textBytes)
        text += c.piece;
    Document document;
    document.SetEncoding(c.encoding);
    document.InsertString(0, text);
    const int64_t length = document.Length();
    int64_t steps = 0;
    for (auto _ : state) {
        int64_t p = 0;
        while (p < length) {
            p = document.MoveByCharacters(p, 1);
            ++steps;
        }
        while (p > 0) {
            p = document.MoveByCharacters(p, -1);
            ++steps;
        }
        benchmark::DoNotOptimize(p);
    }
    state.SetLabel(std::string(c.name) + (textBytes < TextBytes ? " 64KiB" : ""));
    state.SetItemsProcessed(steps);
}

} // namespace

BENCHMARK(characterSteps)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {TextBytes}})
    ->Args({5, ShortTextBytes})
    ->Args({6, ShortTextBytes})
    ->Unit(benchmark::kMillisecond);
