// Applying terminal screen snapshots to a terminal document with 10,000 lines of scrollback and
// a 200 x 60 screen whose last row changes between frames (the usual shape of a busy terminal:
// output appended, the cursor row retyped). The goal at 60 snapshots a second is at most 2 ms
// per snapshot. The peer, in the same binary, rewrites the whole screen text on every frame.
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "support/HeadlessEngine.h"
#include "editor/TerminalSnapshot.h"
#include "BenchApplication.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int ScreenRows = 60;
constexpr int ScreenColumns = 200;
constexpr int Scrollback = 10000;

std::string row(int number, int frame)
{
    std::string text = "row " + std::to_string(number) + " frame " + std::to_string(frame) + " ";
    text.resize(ScreenColumns, '.');
    return text;
}

// The screen of one frame: every row but the last fixed, the last one changing.
TerminalSnapshotRef frameSnapshot(int frame)
{
    auto snapshot = std::make_shared<TerminalSnapshot>();
    std::string text;
    for (int r = 0; r < ScreenRows - 1; ++r)
        text += row(r, 0) + "\n";
    text += row(ScreenRows - 1, frame);
    snapshot->screenText = QByteArray::fromStdString(text);
    snapshot->screenAttributes = std::make_shared<Uint64RunStyles>(int64_t(text.size()));
    snapshot->screenAttributes->FillRange(int64_t(text.size()) - ScreenColumns, 0x21, 16);
    snapshot->screenRows = ScreenRows;
    snapshot->cursorRow = ScreenRows - 1;
    snapshot->cursorColumn = ScreenColumns - 1;
    return snapshot;
}

// A terminal engine whose document holds the scrollback, with the screen-top line after it.
void setUp(HeadlessEngine& engine)
{
    std::string scrollback;
    for (int line = 0; line < Scrollback; ++line)
        scrollback += row(line, -1) + "\n";
    engine.document()->InsertText(0, scrollback.data(), int64_t(scrollback.size()));
    engine.send(Message::setViewMode, 2);
    engine.document()->screenTopLine = Scrollback;
}

void BM_ApplySnapshot(benchmark::State& state)
{
    ensureApplication();
    HeadlessEngine engine;
    setUp(engine);
    const TerminalSnapshotRef frames[2] = {frameSnapshot(1), frameSnapshot(2)};
    int frame = 0;
    for (auto _ : state) {
        engine.ApplyTerminalSnapshot(frames[frame].get());
        frame ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplySnapshot)->Unit(benchmark::kMicrosecond);

// The peer: the whole screen replaced and its attributes copied on every frame.
void BM_RewriteWholeScreen(benchmark::State& state)
{
    ensureApplication();
    HeadlessEngine engine;
    setUp(engine);
    Document& document = *engine.document();
    document.SetReadOnly(false);
    const TerminalSnapshotRef frames[2] = {frameSnapshot(1), frameSnapshot(2)};
    int frame = 0;
    for (auto _ : state) {
        const TerminalSnapshot& snapshot = *frames[frame];
        const int64_t start = document.LineStart(Scrollback);
        document.ReplaceRange(start, snapshot.screenText.size(), snapshot.screenText.constData(),
                              document.Length() - start);
        engine.CopyAttributeRuns(start, *snapshot.screenAttributes);
        frame ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RewriteWholeScreen)->Unit(benchmark::kMicrosecond);

} // namespace
